/*
 * Builds the modal preview dialog: one centred label in a layout with no margins. SetPage fills it
 * from a page image. The page is converted to 32-bit RGB and the shadow is drawn into that
 * converted image. The label is then fixed to the page's size, and the window is sized and centred
 * on the primary screen.
 */
#include "plots/ui/Preview.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

TPreview::TPreview(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Preview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setModal(true);
    // Closing only hides the dialog, so Page() stays readable and the dialog can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    layout->addWidget(Image, 0, Qt::AlignCenter);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
}

QSize PreviewWindowSize(const QSize& page) {
    // For example, an 850 by 1100 page gives a 1000 by 1294 window, since 22000/17 truncates to
    // 1294.
    return QSize(page.width() * 20 / 17, page.height() * 20 / 17);
}

void DrawPreviewShadow(QImage& page, const QColor& windowBackground) {
    const int w = page.width();
    const int h = page.height();
    // Below 4 pixels either way the stripes below would have zero or negative size.
    if (w < 4 || h < 4)
        return;
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(3, h - 2, w - 3, 2), Qt::black);
    p.fillRect(QRect(w - 2, 3, 2, h - 3), Qt::black);
    // The 3 pixels before each stripe are repainted in the window colour, so the shadow looks
    // offset from the page.
    p.fillRect(QRect(0, h - 2, 3, 2), windowBackground);
    p.fillRect(QRect(w - 2, 0, 2, 3), windowBackground);
}

void TPreview::SetPage(const QImage& page) {
    // The shadow is painted into this converted image, never into the caller's page.
    page_ = page.convertToFormat(QImage::Format_RGB32);
    DrawPreviewShadow(page_, palette().color(QPalette::Window));
    Image->setPixmap(QPixmap::fromImage(page_));
    Image->setFixedSize(page_.size());
    const QSize size = PreviewWindowSize(page_.size());
    resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}
