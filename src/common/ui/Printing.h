#pragma once
// The one way windows print. The user chooses the printer in the print
// dialog; with no printer set up the dialog offers a PDF file, which is
// drawn in memory and written through the safe writer, so a failed write
// leaves no half file and is reported with the file-error box.
#include <QString>

#include <functional>
#include <string>

class QColor;
class QPagedPaintDevice;
class QPainter;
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

} // namespace Gui
