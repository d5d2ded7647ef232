/*
 * Draws the label's text on one line, cut at the right with an ellipsis to fit the contents
 * rectangle. Its size hint asks for the preferred width, or the text's own width when that is 0,
 * and its minimum size is just wide enough for an ellipsis, so a layout may squeeze the label.
 */
#include "common/ui/Elidedlabel.h"

#include <QPainter>

#include <algorithm>

namespace Gui {

ElidedLabel::ElidedLabel(QWidget* parent, int preferredWidth)
    : QLabel(parent), preferredWidth_(preferredWidth) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const {
    const QSize text = QLabel::sizeHint();
    return {preferredWidth_ > 0 ? preferredWidth_ : text.width(), text.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for an ellipsis and a character or two.
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("W...")) +
                      contentsMargins().left() + contentsMargins().right();
    // Capped at the size hint, so a short text never asks for more minimum width than its
    // preferred width; e.g. a hint of 20 and a least of 35 give 20.
    return {std::min(least, sizeHint().width()), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, shown);
}

} // namespace Gui
