#pragma once
// Drawing helpers of the plots: rotated text and the step from the stored
// 0x00BBGGRR colours to Qt's.
#include "common/Graphicsutils.h"

#include <QColor>
#include <QString>

#include <string>

class QPainter;

// Draws text with the painter's font turned angleDegrees counter-clockwise
// (90 reads bottom to top) about (x, y), which is the top-left corner of the
// unturned text, as for level text. The painter's state is left as it was.
void TextOutRotated(QPainter& painter, int x, int y, const QString& text, int angleDegrees);
void TextOutRotated(QPainter& painter, int x, int y, const std::string& text, int angleDegrees);

QColor ColourToQColor(TColor colour);
TColor QColorToColour(const QColor& colour);
