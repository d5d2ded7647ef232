/*
 * Paints one plot row. PaintPlotAxes draws the labels, the edges and either grid lines or ticks,
 * plus the nominal line and the plot's name. PaintPlotSeries draws each series as batched lines
 * and dots, and PaintAutoRejected draws a centred notice. A PlotPaintStyle switches these routines
 * between screen and paper. SinglePlot is the row widget; it keeps an off-screen picture and a
 * matching ordinate picture, and an OrdinateView in the separate ordinate panel shows the ordinate
 * picture. Place must size both pictures and the model before they mean anything. paintEvent
 * copies the picture and overlays the cursor lines and zoom band, so moving those leaves the
 * picture untouched. Mouse events are passed to the chart with the row's index.
 */
#include "plots/ui/Singleplot.h"

#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Xform.h"
#include "plots/Chartpalette.h"
#include "plots/ui/Chartform.h"

#include <QFontMetrics>
#include <QLine>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Length in pixels of the short mark drawn at an inner division when grid lines are off, on both
// axes.
constexpr int kTickLength = 5;

QPoint ToPoint(const PlotPixel& p) {
    return QPoint(p.x, p.y);
}

} // namespace

void PaintPlotAxes(QPainter& painter, QPainter* ordinate, int ordinateWidth,
                   const SinglePlotModel& m, const std::string& plotName,
                   const PlotPaintStyle& style) {
    painter.setFont(style.font);
    // Measured for the painter's device, so text sizes follow that surface's resolution (screen or
    // page).
    const QFontMetrics metrics(style.font, painter.device());
    const int xHeight = metrics.height();
    const int xWidth = metrics.horizontalAdvance(QLatin1Char('X'));
    const AxisDivisions div = m.Divisions(style.paper, style.ppi);
    // Space between the area's bottom edge and the X labels: half a text line on paper, 2 pixels
    // on screen.
    const int gapBelow = style.paper ? xHeight / 2 : 2;

    QPen solid(style.gridColour);
    // Width 0 is Qt's cosmetic pen: one pixel on any surface.
    solid.setWidth(0);
    QPen dotted = solid;
    dotted.setStyle(Qt::DotLine);

    // Pixel corners of the visible data area. The ticks below grow from bottomLeft.y by
    // subtracting, so bottomLeft.y is the lower edge on the surface.
    const PlotPixel bottomLeft = m.DataToPixel(m.x_view_min, m.y_min);
    const PlotPixel topRight = m.DataToPixel(m.x_view_max, m.y_max);

    // X axis: labels below, edges solid, inner divisions dotted grid lines or ticks.
    const std::vector<AxisTick> xTicks = m.XTicks(div.x);
    for (const AxisTick& t : xTicks) {
        const QString label = Gui::FromBytes(t.label);
        painter.setPen(style.textColour);
        const int w = metrics.horizontalAdvance(label);
        // Centres the label on its tick: a 30-pixel label at pixel 200 gets a box from 185 to 215,
        // one pixel wider than the text so its last column is kept.
        painter.drawText(QRect(t.pixel - w / 2, bottomLeft.y + gapBelow, w + 1, xHeight),
                         Qt::AlignLeft | Qt::AlignTop, label);
        if (t.edge) {
            painter.setPen(solid);
            painter.drawLine(t.pixel, bottomLeft.y, t.pixel, topRight.y);
        } else if (style.gridLines) {
            painter.setPen(dotted);
            painter.drawLine(t.pixel, bottomLeft.y, t.pixel, topRight.y);
        } else {
            painter.setPen(solid);
            painter.drawLine(t.pixel, bottomLeft.y, t.pixel, bottomLeft.y - kTickLength);
        }
    }

    // Y axis: labels on the ordinate (screen) or left of the area (paper).
    const std::vector<AxisTick> yTicks = m.YTicks(div.y);
    // Spacing taken from the first two ticks only, and 0 with fewer than two. FitAxisLabel gets it
    // with each tick's value.
    const double yStep = yTicks.size() > 1 ? yTicks[1].value - yTicks[0].value : 0.0;
    const auto widthOf = [&](const std::string& text) {
        return static_cast<int32_t>(metrics.horizontalAdvance(Gui::FromBytes(text)));
    };
    for (std::size_t k = 0; k < yTicks.size(); ++k) {
        const AxisTick& t = yTicks[k];
        QString label = Gui::FromBytes(t.label);
        if (style.paper) {
            painter.setPen(style.textColour);
            const int w = metrics.horizontalAdvance(label);
            // On paper, with a 16-pixel line, a middle label's top is at tick minus 8, the first
            // label's at tick minus 12 and the last label's at tick minus 4.
            int top = t.pixel - xHeight / 2;
            if (k == 0)
                top = t.pixel - xHeight * 3 / 4;
            else if (k + 1 == yTicks.size())
                top = t.pixel - xHeight / 4;
            // Ends one X width left of the area's left edge.
            painter.drawText(QRect(bottomLeft.x - xWidth - w, top, w + 1, xHeight),
                             Qt::AlignLeft | Qt::AlignTop, label);
        } else if (ordinate) {
            // The strip widens to its labels up to a limit; beyond it a label is shortened
            // where a shorter form still names its tick. A label that still does not fit is
            // left out: cut, it would read as another value.
            const int room = ordinateWidth - 2;
            label = Gui::FromBytes(FitAxisLabel(t.label, t.value, yStep, room - 2, widthOf));
            // A label is whole on the strip or absent: one cut at the row's top or bottom edge
            // could lose its sign.
            const int top = t.pixel - m.origin_y - xHeight / 2;
            const bool inside = top >= 0 && top + xHeight <= ordinate->device()->height();
            // The label must fit in room, although FitAxisLabel aimed at room minus 2. This leaves
            // the 4 pixels OrdinateWidthNeeded adds.
            if (inside && metrics.horizontalAdvance(label) <= room)
                ordinate->drawText(QRect(0, top, room, xHeight), Qt::AlignRight | Qt::AlignVCenter,
                                   label);
        }
        if (t.edge) {
            painter.setPen(solid);
            painter.drawLine(bottomLeft.x, t.pixel, topRight.x, t.pixel);
        } else if (style.gridLines) {
            painter.setPen(dotted);
            painter.drawLine(bottomLeft.x, t.pixel, topRight.x, t.pixel);
        } else {
            painter.setPen(solid);
            painter.drawLine(bottomLeft.x, t.pixel, bottomLeft.x + kTickLength, t.pixel);
        }
    }

    // Dotted, across the whole visible X range at the nominal value.
    if (style.nominal) {
        QPen pen(style.nominalColour);
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawLine(ToPoint(m.DataToPixel(m.x_view_min, m.nominal_value)),
                         ToPoint(m.DataToPixel(m.x_view_max, m.nominal_value)));
    }

    // The name is drawn on screen only, centred over the area inside its top margin.
    if (!style.paper && style.plotNames) {
        painter.setPen(style.textColour);
        const QString name = Gui::FromBytes(plotName);
        const int w = metrics.horizontalAdvance(name);
        painter.drawText(
            QRect(m.origin_x + (m.width - w) / 2, m.top_margin - xHeight, w + 1, xHeight),
            Qt::AlignLeft | Qt::AlignTop, name);
    }
}

int OrdinateWidthNeeded(const SinglePlotModel& m, const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    // Uses the screen's divisions (paper false), the same ones PaintPlotAxes uses for a screen
    // row.
    for (const AxisTick& t : m.YTicks(m.Divisions(false, 0).y))
        widest = std::max(widest, metrics.horizontalAdvance(Gui::FromBytes(t.label)));
    // The room PaintPlotAxes leaves: 2 pixels at the right edge and 2 to spare.
    return widest + 4;
}

void PaintPlotSeries(QPainter& painter, const SinglePlotModel& m, int series, bool plotPoints) {
    const QColor colour = ColourToQColor(m.SeriesColour(series));
    QPen pen(colour);
    pen.setWidth(0);
    painter.setPen(pen);
    // Only the columns the painter can touch are read: a zoomed row skips the points beyond
    // its view (one column to spare each side of the clip).
    int firstColumn = std::numeric_limits<int>::min();
    // Without a usable clip the limits are the full int range, so the whole series is asked for.
    int lastColumn = std::numeric_limits<int>::max();
    if (painter.hasClipping()) {
        const QRectF clip = painter.clipBoundingRect();
        // An infinite or huge clip rectangle is ignored rather than converted to int.
        if (clip.isValid() && clip.left() > -kPixelLimit && clip.right() < kPixelLimit) {
            firstColumn = static_cast<int>(std::floor(clip.left())) - 1;
            lastColumn = static_cast<int>(std::ceil(clip.right())) + 1;
        }
    }
    const SeriesPath& path = m.VisibleSeriesPath(series, firstColumn, lastColumn);
    // All segments in one call: a long series with many breaks has thousands of short
    // polylines, and one call each would cost more than the drawing itself.
    const std::size_t lines = path.polyline_starts.size();
    std::vector<QLine> segments;
    std::vector<QPoint> dots;
    segments.reserve(path.vertices.size());
    // Each polyline runs from its start to the next start, and the last one to the end of
    // vertices. Starts {0,3,4} over 6 vertices give two segments, one dot and one segment.
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t from = static_cast<std::size_t>(path.polyline_starts[i]);
        const std::size_t to = i + 1 < lines ? static_cast<std::size_t>(path.polyline_starts[i + 1])
                                             : path.vertices.size();
        // Empty polylines draw nothing.
        if (to <= from)
            continue;
        if (to - from == 1)
            dots.push_back(ToPoint(path.vertices[from]));
        for (std::size_t k = from + 1; k < to; ++k)
            segments.emplace_back(ToPoint(path.vertices[k - 1]), ToPoint(path.vertices[k]));
    }
    for (const PlotPixel& p : path.lone_points)
        dots.push_back(ToPoint(p));
    if (!segments.empty())
        painter.drawLines(segments.data(), static_cast<int>(segments.size()));
    if (!dots.empty())
        painter.drawPoints(dots.data(), static_cast<int>(dots.size()));
    // Point markers are 5-pixel crosses, one pair of lines per point. They use SeriesPointPixels,
    // which is not limited to the clipped columns.
    if (plotPoints) {
        for (const PlotPixel& p : m.SeriesPointPixels(series)) {
            painter.drawLine(p.x - 2, p.y, p.x + 2, p.y);
            painter.drawLine(p.x, p.y - 2, p.x, p.y + 2);
        }
    }
}

// Drawn in the painter's current font, centred in the plot area.
void PaintAutoRejected(QPainter& painter, const SinglePlotModel& m) {
    painter.setPen(ColourToQColor(0x0000FF));
    const QFontMetrics metrics(painter.font(), painter.device());
    const QString text = QString::fromLatin1(kAutoRejectedText);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    painter.drawText(
        QRect(m.origin_x + (m.width - w) / 2, m.origin_y + (m.height - h) / 2, w + 1, h),
        Qt::AlignLeft | Qt::AlignTop, text);
}

// ---- The row widget ----

namespace {

// The ordinate shows its row's label picture.
class OrdinateView : public QWidget {
public:
    OrdinateView(SinglePlot* row, QWidget* parent) : QWidget(parent), row_(row) {
        // The picture covers the whole widget, so Qt need not erase the background before
        // painting.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, row_->OrdinatePicture());
    }

private:
    SinglePlot* row_;
};

} // namespace

// The ordinate is a child of ordinatePanel rather than of this row, so the destructor deletes it
// itself.
SinglePlot::SinglePlot(TChart* chart, QWidget* plotArea, QWidget* ordinatePanel)
    : QWidget(plotArea), chart_(chart), ordinate_(new OrdinateView(this, ordinatePanel)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

SinglePlot::~SinglePlot() {
    delete ordinate_;
}

void SinglePlot::Place(int top, int width, int height) {
    // Sizes of at least 1 keep the pictures non-null. Both pictures are new images whose contents
    // are undefined until they are painted.
    width = std::max(width, 1);
    height = std::max(height, 1);
    setGeometry(0, top, width, height);
    // The ordinate's width comes from its panel, not from the caller.
    const int ordinateWidth = std::max(ordinate_->parentWidget()->width(), 1);
    ordinate_->setGeometry(0, top, ordinateWidth, height);
    picture_ = QImage(width, height, QImage::Format_RGB32);
    ordinatePicture_ = QImage(ordinateWidth, height, QImage::Format_RGB32);
    model.SetPictureSize(width, height);
    show();
    ordinate_->show();
}

void SinglePlot::SetActive(bool active) {
    active_ = active;
    PaintFrame();
    // Only the two-pixel bands the frame occupies are repainted.
    update(QRect(0, 0, width(), 2));
    update(QRect(0, 0, 2, height()));
    update(QRect(width() - 2, 0, 2, height()));
    update(QRect(0, height() - 2, width(), 2));
}

void SinglePlot::PaintFrame() {
    // Before Place there is no picture to draw into.
    if (picture_.isNull())
        return;
    const TColor background = chart_->Colour(kColourBackground);
    QColor outer;
    QColor inner;
    if (active_) {
        // An active row gets an outer line contrasting with the background and an inner grey line.
        // An inactive row has both drawn in the background colour, which erases the frame.
        outer = ColourToQColor(background == kWhite ? kBlack : kWhite);
        inner = ColourToQColor(0x808080);
    } else {
        outer = inner = ColourToQColor(background);
    }
    QPainter p(&picture_);
    p.setPen(outer);
    const int w = picture_.width();
    const int h = picture_.height();
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(inner);
    // The inner rectangle needs more than 2 pixels each way.
    if (w > 2 && h > 2)
        p.drawRect(1, 1, w - 3, h - 3);
}

void SinglePlot::ShowCursor(QPoint at) {
    // Both paths end in a full update, so a move always repaints the widget.
    if (cursorShown_)
        HideCursor();
    cursorShown_ = true;
    cursorPoint_ = at;
    update();
}

void SinglePlot::HideCursor() {
    if (!cursorShown_)
        return;
    cursorShown_ = false;
    update();
}

void SinglePlot::ShowZoomBand(QPoint from, QPoint to) {
    bandShown_ = true;
    bandFrom_ = from;
    bandTo_ = to;
    update();
}

void SinglePlot::HideZoomBand() {
    if (!bandShown_)
        return;
    bandShown_ = false;
    update();
}

void SinglePlot::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(event->rect(), picture_, event->rect());
    const QColor cursorColour = ColourToQColor(chart_->Colour(kColourCursor));
    // Cursor lines are drawn only inside the plot area, each one only if the chart enables that
    // direction.
    if (cursorShown_ && !model.OutsidePlotArea(cursorPoint_.x(), cursorPoint_.y())) {
        p.setPen(cursorColour);
        if (chart_->VerticalCursor())
            p.drawLine(cursorPoint_.x(), height() - model.bottom_margin - 1, cursorPoint_.x(),
                       model.top_margin);
        if (chart_->HorizontalCursor())
            p.drawLine(model.left_margin + 1, cursorPoint_.y(), width() - model.right_margin,
                       cursorPoint_.y());
    }
    if (bandShown_) {
        QPen pen(ColourToQColor(chart_->Colour(kColourGrid)));
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Normalised so that a band dragged up or to the left still draws.
        p.drawRect(QRect(bandFrom_, bandTo_).normalized());
    }
}

void SinglePlot::mouseMoveEvent(QMouseEvent* event) {
    chart_->PlotMouseMove(PlotIndex(), event->position().toPoint().x(),
                          event->position().toPoint().y());
}

void SinglePlot::leaveEvent(QEvent* event) {
    // The cursor lines follow the mouse: none stays behind in a row it has left.
    if (!zoom_band)
        HideCursor();
    QWidget::leaveEvent(event);
}

void SinglePlot::mousePressEvent(QMouseEvent* event) {
    // Middle-button presses are dropped, but their releases still reach the chart.
    if (event->button() == Qt::MiddleButton)
        return;
    const QPoint at = event->position().toPoint();
    chart_->PlotMouseDown(PlotIndex(), event->button(), event->modifiers(), at.x(), at.y());
}

void SinglePlot::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    chart_->PlotMouseRelease(PlotIndex(), event->button(), event->modifiers(), at.x(), at.y());
}
