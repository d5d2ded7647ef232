/*
 * Draws printed pages either straight onto a printer or, for PDF output, into an in-memory buffer
 * through a PDF writer whose bytes are then written to the named file with WriteFileSafely.
 * PrintPages does this in one call around a render callback. PrintTarget splits the same setup
 * into Begin, Complete and Finish, so the drawing on Device can happen between them; Complete
 * records drawn_ and written_ for Finish to report. Both paths request a full page with zero
 * margins, so the renderer draws on the whole sheet.
 */
#include "common/ui/Printing.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Uibridge.h"
#include "common/ui/Qtstrings.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace Gui {

// Rectangles under 4 units in either direction draw nothing. The ring is inset by 1 on each side
// so the pen stays inside r, and the cross runs from edge to edge through the centre.
void PaintMakerLogo(QPainter& p, const QRectF& r, const QColor& colour) {
    if (r.width() < 4 || r.height() < 4)
        return;
    p.save();
    QPen pen(colour);
    // A cosmetic pen of width 0 draws one device pixel wide whatever the painter's transform.
    pen.setWidth(0);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    const QPointF m = r.center();
    p.drawLine(QPointF(m.x(), r.top()), QPointF(m.x(), r.bottom()));
    p.drawLine(QPointF(r.left(), m.y()), QPointF(r.right(), m.y()));
    p.restore();
}

bool NoPrinterSetUp() {
    return QPrinterInfo::availablePrinters().isEmpty();
}

bool ChoosePrinter(QPrinter& printer, QWidget* parent, const std::string& pdfPath) {
    // Output is switched to a PDF at pdfPath only when no printer exists; otherwise the dialog
    // starts from the printer's own settings.
    if (NoPrinterSetUp()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Ui::PathToQString(pdfPath));
    }
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool PrintPages(QPrinter& printer, const QString& docName, const PageRenderer& render) {
    printer.setDocName(docName);
    printer.setFullPage(true);
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const std::string target = Ui::QStringToPath(printer.outputFileName());
        // No output file name means there is nothing to write, so this returns false without a
        // message.
        if (target.empty())
            return false;
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&bytes);
            writer.setResolution(printer.resolution());
            const QPageLayout layout = printer.pageLayout();
            writer.setPageLayout(
                QPageLayout(layout.pageSize(), layout.orientation(), QMarginsF(0, 0, 0, 0)));
            writer.setTitle(docName);
            writer.setCreator(QStringLiteral("Lodrex"));
            if (!render(writer)) {
                ErrorBox("Unable to print " + Ui::QStringToPath(docName), Ui::mbOK);
                return false;
            }
        }
        const QByteArray& data = bytes.data();
        return WriteFileSafely(
            target, std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    }
    if (!render(printer)) {
        ErrorBox("Unable to print " + Ui::QStringToPath(docName), Ui::mbOK);
        return false;
    }
    return true;
}

PrintTarget::PrintTarget() = default;
PrintTarget::~PrintTarget() = default;

bool PrintTarget::Begin(QPrinter& printer, const QString& docName) {
    doc_name_ = docName;
    printer.setDocName(docName);
    printer.setFullPage(true);
    // For a printer, drawing goes to it directly and target_ stays empty, so Complete writes no
    // file and Finish returns true once drawn.
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        device_ = &printer;
        return true;
    }
    target_ = Ui::QStringToPath(printer.outputFileName());
    if (target_.empty())
        return false;
    bytes_.open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(&bytes_);
    writer_->setResolution(printer.resolution());
    const QPageLayout layout = printer.pageLayout();
    writer_->setPageLayout(
        QPageLayout(layout.pageSize(), layout.orientation(), QMarginsF(0, 0, 0, 0)));
    writer_->setTitle(docName);
    writer_->setCreator(QStringLiteral("Lodrex"));
    device_ = writer_.get();
    return true;
}

void PrintTarget::Complete(bool drawn) {
    completed_ = true;
    drawn_ = drawn;
    // The writer puts out the document's end when it goes.
    writer_.reset();
    device_ = nullptr;
    // Undrawn or non-PDF output writes nothing, and written_ stays false.
    if (!drawn || target_.empty())
        return;
    const QByteArray& data = bytes_.data();
    written_ = WriteFileSafely(
        target_, std::string_view(data.constData(), static_cast<std::size_t>(data.size())), false,
        &error_);
}

bool PrintTarget::Finish(bool drawn, bool cancelled) {
    // A cancelled drawing passes false here, so its PDF is not written; for example, drawn=true
    // with cancelled=true returns false and shows no box.
    if (!completed_)
        Complete(drawn && !cancelled);
    if (!drawn_ || cancelled) {
        if (!cancelled)
            ErrorBox("Unable to print " + Ui::QStringToPath(doc_name_), Ui::mbOK);
        return false;
    }
    if (target_.empty())
        return true;
    // error_ is the code WriteFileSafely filled in during Complete.
    if (!written_)
        ShowFileError(target_, error_);
    return written_;
}

} // namespace Gui
