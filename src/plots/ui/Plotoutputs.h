#pragma once
// What the plot windows share around their outputs: the busy count that
// holds back redraws while a dialog, preview or print is under way, the
// Options menu's Save and Print entries, the page title question, the
// bitmap file (dialog and safe writing), the modal preview and the page
// sizes and resolutions of a preview or printed page.
#include "plots/Plotpage.h"

#include <QImage>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QPainter;
class QPrinter;
class QWidget;
class TPreview;

// Counts a plot window busy (drawing, printing, a dialog of its own open).
class PlotBusy {
public:
    // Runs each time the last scope ends (a redraw asked meanwhile).
    std::function<void()> when_free;
    bool Active() const { return count_ > 0; }

    class Scope {
    public:
        explicit Scope(PlotBusy& busy) : busy_(busy) { ++busy_.count_; }
        ~Scope() {
            if (--busy_.count_ == 0 && busy_.when_free)
                busy_.when_free();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PlotBusy& busy_;
    };

private:
    int count_ = 0;
};

// Options > Save (Preview, Save) and Options > Print (Preview, Print,
// Printer Setup); Save starts disabled, Save > Preview is a check item.
struct PlotOutputActions {
    QAction* save_preview = nullptr;
    QAction* save = nullptr;
    QAction* print_preview = nullptr;
    QAction* print = nullptr;
    QAction* printer_setup = nullptr;
};
PlotOutputActions AddPlotOutputMenus(QMenu* options);

// Keeps window's outer rectangle (frame included) in placement; nothing
// when placement is null.
void StoreWindowPlacement(const QWidget& window, window_placement_struct* placement);

// The caption a page carries, asked for in a modal input box.
std::string AskPlotTitle(PlotBusy& busy, const char* caption);
// The Save Network Bitmap dialog; nothing when the user cancels.
std::optional<std::string> AskBitmapPath(PlotBusy& busy, QWidget* parent);
// Writes picture as a Windows bitmap through the safe writer (a failed write
// leaves the old file whole). False on failure, after the file-error box.
bool SavePlotBitmap(const QImage& picture, const std::string& path);
// Shows page in the modal preview; preview points at it while it is open.
void ShowPreviewDialog(QWidget* parent, const QImage& page, QPointer<TPreview>& preview);
// The printer's page set-up dialog.
void PlotPrinterSetup(PlotBusy& busy, QPrinter& printer, QWidget* parent);
// The print dialog; with no printer set up, a save dialog for the PDF file
// instead, starting at defaultPdfPath. True when the user chose to print.
bool ChoosePlotPrinter(PlotBusy& busy, QPrinter& printer, QWidget* parent,
                       const std::string& defaultPdfPath);
// Print > Print of a plot window: ChoosePlotPrinter, then print; a PDF file
// written is named to the user, so it is never left where nobody looks.
void PrintPlotToChosen(PlotBusy& busy, QPrinter& printer, QWidget* parent,
                       const std::string& defaultPdfPath,
                       const std::function<bool(QPrinter&)>& print);

// A preview page on this screen for the printer's page, the plot keeping the
// last screen picture's proportions. Its resolution is the printer's in the
// page's scale, so texts keep their sizes on paper.
struct PreviewPage {
    PageSizes sizes;
    int32_t pixels_per_inch = 8;
};
PreviewPage PlotPreviewPage(const QPrinter& printer, const QRect& screen, int32_t lastPlotWidth,
                            int32_t lastPlotHeight);
// Prints one page titled after title; paint draws it at the page's sizes
// and resolution. False when nothing was printed.
bool PrintPlotPage(QPrinter& printer, const std::string& title, int32_t lastPlotWidth,
                   int32_t lastPlotHeight,
                   const std::function<void(QPainter&, const PageSizes&, int32_t)>& paint);
