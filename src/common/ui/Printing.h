#pragma once
// The one way windows print. The user chooses the printer in the print
// dialog; with no printer set up the dialog offers a PDF file, which is
// drawn in memory and written through the safe writer, so a failed write
// leaves no half file and is reported with the file-error box.
#include <QBuffer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QColor;
class QPagedPaintDevice;
class QPainter;
class QPdfWriter;
class QPrinter;
class QRectF;
class QWidget;

namespace Gui {

// The maker's mark in the header band of every printed page: a ring with a
// cross, one colour, so it prints on any printer and in a monochrome picture.
void PaintMakerLogo(QPainter& painter, const QRectF& rect, const QColor& colour);

// Draws the pages on device (newPage between pages); its page is the whole
// sheet, without margins. False when drawing failed.
using PageRenderer = std::function<bool(QPagedPaintDevice& device)>;

// True when the system has no printer set up (PDF output only).
bool NoPrinterSetUp();
// Prepares printer for a PDF file at pdfPath when no printer is set up, then
// shows the print dialog. False when the user cancelled.
bool ChoosePrinter(QPrinter& printer, QWidget* parent, const std::string& pdfPath);
// Prints through render on printer: a PDF output is drawn in memory and
// written with WriteFileSafely. False when nothing was printed; the user has
// been told why.
bool PrintPages(QPrinter& printer, const QString& docName, const PageRenderer& render);

// PrintPages in three steps, for a page that takes long to draw: Begin and
// Finish run on the window's thread, the drawing on Device between them may
// run on another thread (nothing else may use the printer meanwhile).
class PrintTarget {
public:
    PrintTarget();
    ~PrintTarget();
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

    // Sets up the device: for a PDF output a writer into memory with the
    // printer's page and resolution. False (nothing to print) when no file
    // is named.
    bool Begin(QPrinter& printer, const QString& docName);
    QPagedPaintDevice* Device() const { return device_; }
    bool Pdf() const { return writer_ != nullptr; }
    // After the drawing, on the drawing's thread: a PDF drawn is written
    // through WriteFileSafely (failures are told by Finish).
    void Complete(bool drawn);
    // On the window's thread: Complete unless done, then tells the user what
    // failed. False when nothing was printed; the user has been told why,
    // unless the drawing was cancelled.
    bool Finish(bool drawn, bool cancelled = false);

private:
    bool completed_ = false, drawn_ = false, written_ = false;
    int error_ = 0;
    QString doc_name_;
    std::string target_;
    QBuffer bytes_;
    std::unique_ptr<QPdfWriter> writer_;
    QPagedPaintDevice* device_ = nullptr;
};

} // namespace Gui
