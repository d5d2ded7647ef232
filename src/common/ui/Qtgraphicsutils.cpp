/*
 * Converts colours between the stored 0x00BBGGRR integers and QColor, and draws text turned about
 * its top-left corner. The std::string overload reads its bytes as Latin-1 and then draws through
 * the QString version.
 */
#include "common/ui/Qtgraphicsutils.h"

#include "common/ui/Qtstrings.h"

#include <QFontMetrics>
#include <QPainter>

void TextOutRotated(QPainter& painter, int x, int y, const QString& text, int angleDegrees) {
    painter.save();
    painter.translate(x, y);
    // Qt turns clockwise on screen for positive angles; the angle here turns
    // counter-clockwise.
    painter.rotate(-static_cast<qreal>(angleDegrees));
    // drawText places its baseline at the point given, so moving down by the font's ascent puts
    // the top of the text, not its baseline, at the turned origin.
    painter.drawText(0, QFontMetrics(painter.font(), painter.device()).ascent(), text);
    painter.restore();
}

void TextOutRotated(QPainter& painter, int x, int y, const std::string& text, int angleDegrees) {
    TextOutRotated(painter, x, y, Ui::Latin1ToQString(text), angleDegrees);
}

QColor ColourToQColor(TColor colour) {
    const auto value = static_cast<uint32_t>(colour);
    // The low byte is red, the next green, the third blue: 0x00336699 gives red 0x99, green 0x66
    // and blue 0x33.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

TColor QColorToColour(const QColor& colour) {
    // toRgb first, so a colour held in another spec still yields red, green and blue; any alpha is
    // dropped by the packing.
    const QColor rgb = colour.toRgb();
    return static_cast<TColor>(static_cast<uint32_t>(rgb.red()) |
                               (static_cast<uint32_t>(rgb.green()) << 8) |
                               (static_cast<uint32_t>(rgb.blue()) << 16));
}
