#pragma once
// The print preview: a modal window showing a page image with a drop
// shadow along its bottom and right edges. It has no controls; the user
// looks and closes it. The plot that shows it draws the page image.
#include <QDialog>
#include <QImage>

class QLabel;

class TPreview : public QDialog {
    Q_OBJECT
public:
    // Caption "Print Preview"; as high and as wide as the screen until a
    // page is given.
    explicit TPreview(QWidget* owner);
    // Takes a copy of the page, draws the shadow into it and sizes the
    // window to 20/17 of the page, centred on the screen.
    void SetPage(const QImage& page);
    const QImage& Page() const { return page_; }
    QLabel* Image = nullptr;

private:
    QImage page_;
};

// The shadow, drawn into the page image: black, two pixels wide, along the
// last two rows and columns, starting 3 pixels from the left and top ends,
// which keep the window's background colour.
void DrawPreviewShadow(QImage& page, const QColor& windowBackground);
// The preview window's size for a page: 20/17 of it, truncated.
QSize PreviewWindowSize(const QSize& page);
