#pragma once
// What a plot draws, as data: commands in drawing order with their colours
// (0x00BBGGRR) and their places in surface pixels. The plot models build it
// without a window system; one paint routine (plots/ui/Plotpainter.h) draws
// it on the screen picture, a preview page or a printer page.
#include "common/Graphicsutils.h"
#include "common/Unsetvectors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlotPoint {
    float x = 0;
    float y = 0;
};

enum class PlotOp : uint8_t {
    Fill,       // fill rect (x, y, w, h) with colour
    Lines,      // count/2 separate segments from points[first..], pen colour
    Polyline,   // count points joined in turn, pen colour
    Rectangle,  // outline of rect (x, y) to (x + w, y + h), pen colour, no fill
    Text,       // texts[text] with its top-left corner at (x, y), colour, fontSize
    Logo,       // the maker's mark stretched into rect (x, y, w, h), in colour
    Clip,       // drawing after it is clipped to rect (x, y, w, h)
    NoClip,     // clipping off
    DashedRect, // outline like Rectangle, dashed pen
};

struct PlotCommand {
    PlotOp op = PlotOp::Fill;
    TColor colour = 0;
    int32_t first = 0; // first point (Lines, Polyline)
    int32_t count = 0; // number of points
    float x = 0, y = 0, w = 0, h = 0;
    int32_t fontSize = -8;
    int32_t text = -1; // index into texts
};

class DisplayList {
public:
    std::vector<PlotCommand> commands;
    // Grown without being set: a network drawing sizes them for millions of
    // lines and its parts write every point it keeps.
    UnsetVector<PlotPoint> points;
    std::vector<std::string> texts;

    void Clear() {
        commands.clear();
        points.clear();
        texts.clear();
    }
    void Fill(TColor colour, float x, float y, float w, float h);
    void Rect(TColor colour, float x, float y, float w, float h, bool dashed = false);
    void Text(TColor colour, float x, float y, int32_t fontSize, std::string text);
    void Logo(TColor colour, float x, float y, float w, float h);
    void Clip(float x, float y, float w, float h);
    void NoClip();
    // Segments join the previous Lines command of the same colour when it
    // is the last command, so a run of lines in one colour is one command.
    void Line(TColor colour, float x1, float y1, float x2, float y2) {
        if (commands.empty() || commands.back().op != PlotOp::Lines ||
            commands.back().colour != colour)
            StartLines(colour, points.size());
        points.push_back({x1, y1});
        points.push_back({x2, y2});
        commands.back().count += 2;
    }
    // The points from `from` to `to`, already in points and following those
    // of every command, are segments in this colour: they join the last
    // command as Line joins them.
    void AddedLines(TColor colour, std::size_t from, std::size_t to) {
        if (commands.empty() || commands.back().op != PlotOp::Lines ||
            commands.back().colour != colour)
            StartLines(colour, from);
        commands.back().count += static_cast<int32_t>(to - from);
    }
    // A closed or open polyline of the given points.
    void Polyline(TColor colour, const std::vector<PlotPoint>& pts);

    // Segments of Lines commands in this colour (tests and read-outs).
    int64_t SegmentCount(TColor colour) const;
    int64_t SegmentCount() const;

private:
    void StartLines(TColor colour, std::size_t first);
};
