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

void PaintMakerLogo(QPainter& p, const QRectF& r, const QColor& colour) {
    if (r.width() < 4 || r.height() < 4)
        return;
    p.save();
    QPen pen(colour);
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

} // namespace Gui
