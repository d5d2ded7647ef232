#include "plots/ui/Pickplotpaint.h"

#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Qtstrings.h"
#include "project/Lodrexdefinitions.h"

#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

class PainterMeasure final : public PickTextMeasure {
public:
    explicit PainterMeasure(const QPainter& painter) : metrics_(painter.font(), painter.device()) {}
    int32_t TextWidth(const std::string& text) const override {
        return metrics_.horizontalAdvance(Ui::Latin1ToQString(text));
    }
    int32_t TextHeight(const std::string&) const override { return metrics_.height(); }

private:
    QFontMetrics metrics_;
};

QColor Colour(TColor c) {
    return ColourToQColor(c);
}

} // namespace

void StampPickMarks(QImage& image, const std::vector<PickMark>& marks, TColor background) {
    const int w = image.width(), h = image.height();
    const QRgb bg = Colour(background).rgb();
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    TColor lastColour = -1;
    QRgb ring = 0;
    for (const PickMark& m : marks) {
        if (m.colour != lastColour) {
            lastColour = m.colour;
            ring = Colour(m.colour).rgb();
        }
        for (int dy = -1; dy <= 1; ++dy) {
            const int y = m.y + dy;
            if (y < 0 || y >= h)
                continue;
            QRgb* row = bits + y * stride;
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = m.x + dx;
                if (x >= 0 && x < w)
                    row[x] = (dx == 0 && dy == 0) ? bg : ring;
            }
        }
    }
}

namespace {

void DrawMarks(QPainter& painter, const std::vector<PickMark>& marks, TColor background) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Colour(background));
    TColor lastColour = -1;
    for (const PickMark& m : marks) {
        if (m.colour != lastColour) {
            lastColour = m.colour;
            painter.setPen(Colour(m.colour));
        }
        painter.drawEllipse(QRect(m.x - 1, m.y - 1, 2, 2));
    }
    painter.restore();
}

void DrawText(QPainter& painter, const PickText& t) {
    if (t.rotated) {
        TextOutRotated(painter, t.x, t.y, t.text, 90);
        return;
    }
    const QFontMetrics fm(painter.font(), painter.device());
    painter.drawText(t.x, t.y + fm.ascent(), Ui::Latin1ToQString(t.text));
}

void DrawLine(QPainter& painter, const PickLine& l) {
    painter.drawLine(l.x1, l.y1, l.x2, l.y2);
}

// The page: the header band with the maker's word, the window caption and the
// title, the frame round the plot and the publisher line below it.
void DrawPage(QPainter& painter, const PickPlotModel& model, const PickPaintJob& job, TColor font) {
    const PickPlotSurface& s = job.surface;
    const int x0 = model.left_margin, y0 = model.top_margin, hh = s.header_height;
    const int right = s.page_width - model.right_margin / 2;
    const int bottom = s.page_height - model.bottom_margin / 2;
    painter.save();
    painter.setPen(Colour(font));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(3 * x0 / 4, y0 / 4 + hh - 1), QPoint(right, bottom)));
    painter.drawRect(QRect(QPoint(3 * x0 / 4, y0 / 4), QPoint(right, y0 / 4 + hh)));
    const QFontMetrics fm(painter.font(), painter.device());
    const int ty = y0 / 4 + (hh - fm.height()) / 2 + fm.ascent();
    painter.drawText(3 * x0 / 4 + static_cast<int>(1.1 * hh), ty, QStringLiteral("Tessaline"));
    const QString caption = QStringLiteral("Tessaline Lodrex");
    painter.drawText(s.page_width / 2 - fm.horizontalAdvance(caption) / 2, ty, caption);
    const QString title = Ui::Latin1ToQString(job.title);
    painter.drawText(right - 10 - fm.horizontalAdvance(title), ty, title);
    // The maker's logo: a framed square with its initial.
    const QRect logo(QPoint(3 * x0 / 4 + 1, y0 / 4 + 1),
                     QPoint(3 * x0 / 4 + hh - 1, y0 / 4 + hh - 1));
    painter.fillRect(logo, QColor(0x20, 0x50, 0x90));
    painter.setPen(Qt::white);
    painter.drawText(logo, Qt::AlignCenter, QStringLiteral("H"));
    painter.setFont(PickPlotFont(-8, s.pixels_per_inch));
    painter.setPen(Colour(font));
    const QFontMetrics small(painter.font(), painter.device());
    painter.drawText(3 * x0 / 4 + 1, s.page_height - small.height() + small.ascent(),
                     Ui::Latin1ToQString(CompanyFullNameAndWeb));
    painter.restore();
}

} // namespace

QFont PickPlotFont(int size, int pixelsPerInch) {
    QFont font(QStringLiteral("Arial"));
    // A VCL size of -n is a character cell of n points; Qt's pixel size is the
    // em, about 0.8 of the cell.
    const double cell = std::abs(size) * std::max(1, pixelsPerInch) / 72.0;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(cell * 0.82))));
    return font;
}

void PaintPickPlot(QPainter& painter, QImage* pixels, PickPlotModel& model, PickPaintJob job) {
    PickPlotSurface& s = job.surface;
    s.pixels_per_inch = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Screen white on black, paper black on white: derived for every drawing.
    const TColor background = s.page ? kWhite : kBlack;
    const TColor font = s.page ? kBlack : kWhite;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!job.printing)
        painter.fillRect(QRect(0, 0, s.page_width, s.page_height), Colour(background));
    if (!job.records) {
        model.ClearScreenDrawn();
        painter.restore();
        return;
    }
    painter.setPen(Colour(font));
    if (s.page) {
        painter.setFont(PickPlotFont(-12, s.pixels_per_inch));
        const QFontMetrics fm(painter.font(), painter.device());
        s.header_height = static_cast<int32_t>(1.5 * fm.height());
        model.ComputeExtents(s, fm.horizontalAdvance(QLatin1Char('X')), fm.height());
        DrawPage(painter, model, job, font);
    } else {
        s.header_height = 0;
        painter.setFont(PickPlotFont(-8, s.pixels_per_inch));
        const QFontMetrics fm(painter.font(), painter.device());
        model.ComputeExtents(s, fm.horizontalAdvance(QLatin1Char('X')), fm.height());
    }

    std::vector<PickMark> marks;
    model.BuildMarks(marks);
    if (pixels && painter.device() == pixels && painter.transform().isIdentity() &&
        (pixels->format() == QImage::Format_RGB32 || pixels->format() == QImage::Format_ARGB32)) {
        StampPickMarks(*pixels, marks, background);
    } else {
        DrawMarks(painter, marks, background);
    }
    if (job.screen)
        model.ScreenDrawn(marks);

    painter.setFont(PickPlotFont(-10, s.pixels_per_inch));
    painter.setPen(Colour(ContrastTextColour(background)));
    painter.setBrush(Qt::NoBrush);
    const PickAxes axes = model.DrawAxes(PainterMeasure(painter));
    for (const PickLine& l : axes.ticks)
        DrawLine(painter, l);
    for (const PickText& t : axes.labels)
        DrawText(painter, t);
    DrawText(painter, axes.time_title);
    DrawText(painter, axes.distance_title);
    DrawLine(painter, axes.time_axis);
    DrawLine(painter, axes.distance_axis);
    painter.restore();
}
