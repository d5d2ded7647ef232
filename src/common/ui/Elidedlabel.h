#pragma once
// A one-line label that shortens its text with "..." when it is given less
// room than the text needs, so a growing text never widens its window.
#include <QLabel>

namespace Gui {

class ElidedLabel : public QLabel {
public:
    // preferredWidth: the width asked for while there is room (0: the text's).
    explicit ElidedLabel(QWidget* parent, int preferredWidth = 0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int preferredWidth_;
};

} // namespace Gui
