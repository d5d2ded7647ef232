/*
 * Checks that rotated text turns about its top-left corner and leaves the painter's transform and
 * font as they were. It also checks that stored colour values map to QColor with red in the low
 * byte, and back again.
 */
#include "common/ui/Qtgraphicsutils.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Bounding box of the non-white pixels.
QRect InkBounds(const QImage& image) {
    // An empty QRect grows by union with each 1x1 rect of ink, so an all-white image gives an
    // empty rect.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// Draws HHHHH at (100, 200), turned by angle, on a white 300x300 image. It reports the unturned
// text's width and height through textSize and returns where the ink landed.
QRect Draw(int angle, QSize* textSize) {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    painter.setFont(font);
    const QString text = QStringLiteral("HHHHH");
    *textSize =
        QSize(painter.fontMetrics().horizontalAdvance(text), painter.fontMetrics().height());
    const QTransform before = painter.transform();
    TextOutRotated(painter, 100, 200, text, angle);
    EXPECT_EQ(painter.transform(), before) << "the painter is left as it was";
    EXPECT_EQ(painter.font().pixelSize(), 20);
    painter.end();
    return InkBounds(image);
}

} // namespace

// (x, y) is the top-left corner of the unturned text; 90 degrees reads
// upward, the text's top facing left.
TEST(TextOutRotated, TurnsAboutTheTopLeftCorner) {
    // Some bounds allow a couple of pixels of slack, where glyph edges may reach past the measured
    // box.
    const int tolerancePx = 2;
    QSize size;
    const QRect level = Draw(0, &size);
    ASSERT_FALSE(level.isEmpty());
    EXPECT_GE(level.left(), 100 - tolerancePx);
    EXPECT_GE(level.top(), 200);
    EXPECT_LE(level.bottom(), 200 + size.height());
    EXPECT_GT(level.width(), level.height());

    const QRect turned = Draw(90, &size);
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GE(turned.left(), 100);
    EXPECT_LE(turned.right(), 100 + size.height());
    EXPECT_LE(turned.bottom(), 200 + tolerancePx);
    // Turned 90 degrees, the text runs upward from y 200, so its far end lies at most the text's
    // width above that, less the slack.
    EXPECT_GE(turned.top(), 200 - size.width() - tolerancePx);
    EXPECT_GT(turned.height(), turned.width());
}

TEST(Colours, StoredValuesToQColorAndBack) {
    EXPECT_EQ(ColourToQColor(0x0000FF), QColor(255, 0, 0)) << "red is the low byte";
    EXPECT_EQ(ColourToQColor(0xFF0000), QColor(0, 0, 255));
    // 0x7F123456 keeps only its low three bytes: 0x56, 0x34 and 0x12 become red, green and blue.
    EXPECT_EQ(ColourToQColor(0x7F123456), QColor(0x56, 0x34, 0x12)) << "top byte ignored";
    for (TColor c : {0x000000, 0x808000, 0x00FFFF, 0x123456})
        EXPECT_EQ(QColorToColour(ColourToQColor(c)), c);
}
