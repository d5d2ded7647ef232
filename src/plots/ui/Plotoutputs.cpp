/*
 * Gives the plots their shared outputs: the Save and Print menus, the caption and bitmap-path
 * prompts, BMP writing, the preview dialog, page setup, choosing a printer or PDF file, sizing a
 * preview page, and printing one page. Each modal dialog runs under a PlotBusy::Scope that is held
 * until the dialog closes. Printing hands the caller's paint function a painter, the page sizes
 * and the device resolution inside Gui::PrintPages.
 */
#include "plots/ui/Plotoutputs.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Printing.h"
#include "common/ui/Qtstrings.h"
#include "common/ui/Windowframe.h"
#include "plots/ui/Preview.h"

#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

PlotOutputActions AddPlotOutputMenus(QMenu* options) {
    PlotOutputActions a;
    QMenu* save = options->addMenu(QStringLiteral("Save"));
    // Preview under Save is a checkable toggle, while Save itself starts disabled.
    a.save_preview = save->addAction(QStringLiteral("Preview"));
    a.save_preview->setCheckable(true);
    a.save = save->addAction(QStringLiteral("Save"));
    a.save->setEnabled(false);
    QMenu* print = options->addMenu(QStringLiteral("Print"));
    a.print_preview = print->addAction(QStringLiteral("Preview"));
    a.print = print->addAction(QStringLiteral("Print"));
    a.printer_setup = print->addAction(QStringLiteral("Printer Setup"));
    return a;
}

std::string AskPlotTitle(PlotBusy& busy, const char* caption) {
    PlotBusy::Scope scope(busy);
    return ShowInputDialog(caption, "Caption:", "", false);
}

std::optional<std::string> AskBitmapPath(PlotBusy& busy, QWidget* parent) {
    PlotBusy::Scope scope(busy);
    QFileDialog dialog(parent, QStringLiteral("Save Network Bitmap"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Bitmap (*.bmp)"));
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A cancelled dialog, or one with no file selected, gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return Ui::QStringToPath(dialog.selectedFiles().front());
}

// The image is encoded into memory first, so nothing is written to the path unless encoding
// succeeded.
bool SavePlotBitmap(const QImage& picture, const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP")) {
        ReportFileAccessError(path, 0);
        return false;
    }
    return WriteFileSafely(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void ShowPreviewDialog(QWidget* parent, const QImage& page, QPointer<TPreview>& preview) {
    auto* dialog = new TPreview(parent);
    // The QPointer lets others reach the dialog while exec runs, and it becomes null once the
    // dialog is deleted.
    preview = dialog;
    dialog->SetPage(page);
    dialog->exec();
    delete dialog;
}

void PlotPrinterSetup(PlotBusy& busy, QPrinter& printer, QWidget* parent) {
    PlotBusy::Scope scope(busy);
    QPageSetupDialog dialog(&printer, parent);
    dialog.exec();
}

bool ChoosePlotPrinter(PlotBusy& busy, QPrinter& printer, QWidget* parent,
                       const std::string& defaultPdfPath) {
    PlotBusy::Scope scope(busy);
    // With a printer set up, the native output and the printer dialog are used. Otherwise a PDF
    // file name is asked for, and an empty name from cancelling returns false.
    if (!Gui::NoPrinterSetUp()) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        return Gui::ChoosePrinter(printer, parent, defaultPdfPath);
    }
    const QString name = QFileDialog::getSaveFileName(parent, QStringLiteral("Print to PDF"),
                                                      Ui::PathToQString(defaultPdfPath),
                                                      QStringLiteral("PDF files (*.pdf)"));
    if (name.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(name);
    return true;
}

void PrintPlotToChosen(PlotBusy& busy, QPrinter& printer, QWidget* parent,
                       const std::string& defaultPdfPath,
                       const std::function<bool(QPrinter&)>& print) {
    if (!ChoosePlotPrinter(busy, printer, parent, defaultPdfPath))
        return;
    // The confirmation appears only when printing succeeded and the output was a PDF file.
    if (print(printer) && printer.outputFormat() == QPrinter::PdfFormat) {
        PlotBusy::Scope scope(busy);
        InfoBox("Page written to " + Ui::QStringToPath(printer.outputFileName()), Ui::mbOK);
    }
}

PreviewPage PlotPreviewPage(const QPrinter& printer, const QRect& screen, int32_t lastPlotWidth,
                            int32_t lastPlotHeight) {
    const QRect pageRect = printer.pageLayout().fullRectPixels(printer.resolution());
    PreviewPage page;
    page.sizes = PreviewPageSizes(screen.width(), screen.height(), pageRect.width(),
                                  pageRect.height(), lastPlotWidth, lastPlotHeight);
    // ratio scales the printer's resolution to the preview's width. A 4960-pixel-wide page at 600
    // per inch shown 620 pixels wide gives 0.125 and 75 per inch. A zero page width gives ratio 0,
    // and the floor of 8 then applies.
    const double ratio =
        pageRect.width() > 0 ? static_cast<double>(page.sizes.page_width) / pageRect.width() : 0;
    page.pixels_per_inch = std::max(8, static_cast<int32_t>(printer.resolution() * ratio + 0.5));
    return page;
}

bool PrintPlotPage(QPrinter& printer, const std::string& title, int32_t lastPlotWidth,
                   int32_t lastPlotHeight,
                   const std::function<void(QPainter&, const PageSizes&, int32_t)>& paint) {
    return Gui::PrintPages(
        printer, Ui::Latin1ToQString(PrintJobTitle(title)), [&](QPagedPaintDevice& device) {
            // The page sizes come from the full page rectangle at the device's logical resolution.
            // A painter that fails to begin gives false, and otherwise the result of end is
            // returned.
            const int32_t ppi = device.logicalDpiX();
            const QRect r = device.pageLayout().fullRectPixels(ppi);
            const PageSizes sizes =
                PrintPageSizes(r.width(), r.height(), lastPlotWidth, lastPlotHeight);
            QPainter painter;
            if (!painter.begin(&device))
                return false;
            paint(painter, sizes, ppi);
            return painter.end();
        });
}

void StoreWindowPlacement(const QWidget& window, window_placement_struct* placement) {
    // A null placement leaves nothing to store.
    if (!placement)
        return;
    const QRect g = Gui::OuterRect(window);
    *placement = PlacementOf({g.left(), g.top(), g.width(), g.height()});
}
