#pragma once
// The one drawing of the pick plot, on any painter: the screen picture, a
// preview page or the printer. The model decides what goes where; the shared
// display-list painter paints the page, axes and texts, and the picks go
// straight into the picture's pixels where there is one.
#include "plots/Pickplotmodel.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QImage;
class QPainter;

struct PickPaintJob {
    PickPlotSurface surface;
    bool screen = false;   // the screen picture: the drawn picks can be hit
    bool records = true;   // false while inputs are read: nothing from the survey
    bool followed = false; // the screen picture of a run's followed picks alone
    std::string title;     // the page's caption
};

// The marks straight into an RGB32 image's pixels: a 3 x 3 ring in the status
// colour around a background pixel, later marks over earlier ones.
void StampPickMarks(QImage& image, const std::vector<PickMark>& marks, TColor background);
void StampPickMarks(QImage& image, const PickMark* first, std::size_t count, TColor background);

// The parts of PaintPickPlot, for a drawing spread over several turns of the
// event loop: the background (it sets the model's ranges and scales for the
// surface) before the marks, the axes after them.
void PaintPickBackground(QPainter& painter, PickPlotModel& model, const PickPaintJob& job);
void PaintPickAxes(QPainter& painter, const PickPlotModel& model);

// Paints the whole plot. pixels, when not null, is the image the painter draws
// on: the picks are then written to it directly (a million picks in a few
// milliseconds), else they go on the paper as PaintPrintedMarks puts them.
void PaintPickPlot(QPainter& painter, QImage* pixels, PickPlotModel& model,
                   const PickPaintJob& job);

// ---- The printed page
// A printed mark keeps its screen size: a ring of radius r and pen width r,
// r a pixel of 96 per inch at the page's resolution (at least 1).
int32_t PrintedMarkRadius(int32_t pixelsPerInch);
// True when the marks outnumber what a data area of this size can show
// apart (marks side by side, one outer diameter apart): they are then
// drawn as one picture.
bool PrintedMarksAsImage(std::size_t count, int32_t drawWidth, int32_t drawHeight,
                         int32_t pixelsPerInch);
// The resolution step of that picture: one of its pixels is step x step
// page pixels, for about 300 per inch (never finer than the page), coarser
// when the marks' box would take more than kPrintedMarksMaxPixels. At that
// cap the picture's bytes, even uncompressed, keep a page under 20 MB.
inline constexpr int64_t kPrintedMarksMaxPixels = 5'500'000;
int32_t PrintedMarksStep(int32_t pixelsPerInch, int64_t boxWidth, int64_t boxHeight);
// Paints the marks of a printed page (white paper) in their order, later
// over earlier: each as a ring through the painter, or, with asImage, all
// stamped into one picture at PrintedMarksStep's resolution and drawn
// losslessly. progress(marks done) is asked now and then; false from it
// stops the painting (false returned).
bool PaintPrintedMarks(QPainter& painter, const std::vector<PickMark>& marks, TColor background,
                       int32_t pixelsPerInch, bool asImage,
                       const std::function<bool(std::size_t)>& progress = {});
