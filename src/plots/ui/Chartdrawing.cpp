// The chart window's drawing of a row, its mouse handling, the data table, comparison,
// overlays, the legend and the Plots list.
#include "plots/ui/Chartform.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "common/ui/Datatable.h"
#include "common/ui/Listdialog.h"
#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Windowframe.h"
#include "plots/Chartpalette.h"
#include "plots/ui/Multiplotseries.h"
#include "plots/ui/Singleplot.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// ShowOverlayHint matches picture pixels against the ramp between these two colours, so a pixel of
// ramp step k names the plot or overlay drawn in it.
constexpr TColor kOverlayFrom = 0x0000FF; // the plot itself: red
constexpr TColor kOverlayTo = 0x00FF00;   // its last overlay: green

// Arial at 13 pixels, set as a pixel size rather than points, is used for row text and the
// ordinate picture.
QFont RowFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    return f;
}

} // namespace

PlotPaintStyle TChart::PaintStyle(bool paper) const {
    // Paper output always has black text; on screen, the text takes the colour that contrasts with
    // the background. The nominal line is asked for only when the model has a nominal value.
    PlotPaintStyle style;
    style.paper = paper;
    style.gridLines = ViewGridLines->isChecked();
    style.plotNames = ViewPlotNames->isChecked();
    style.nominal = NominalBtn->isChecked() && model_.HasNominal();
    style.plotPoints = PlotPointsBtn->isChecked();
    style.textColour =
        paper ? QColor(Qt::black) : ColourToQColor(ContrastTextColour(Colour(kColourBackground)));
    style.gridColour = ColourToQColor(Colour(kColourGrid));
    style.nominalColour = ColourToQColor(Colour(kColourNominal));
    style.font = RowFont();
    return style;
}

std::unique_ptr<SinglePlotModel> TChart::CreatePlotModel(int plot, bool forPrint, bool isOverlay) {
    auto m = std::make_unique<SinglePlotModel>();
    // A failed set-up only flags the polynomial failure; the model is returned in any case.
    if (!m->SetUp(model_, plot, forPrint, isOverlay, CurrentMode()))
        polyFailed_ = true;
    return m;
}

std::vector<std::unique_ptr<SinglePlotModel>>& TChart::OverlayModels(SinglePlot& row) {
    // Rebuilds the row's overlay cache in the order of its overlay list. A model whose key (plot,
    // mode, poly order, raw series) is unchanged is reused with its fit result, others are set up
    // anew, and entries no longer listed are dropped.
    const DerivedMode mode = CurrentMode();
    std::vector<SinglePlot::OverlayModelKey> keys;
    std::vector<bool> fits;
    std::vector<std::unique_ptr<SinglePlotModel>> models;
    for (int32_t o : row.model.overlays) {
        // Overlay numbers outside the plot range are skipped.
        if (o < 0 || o >= model_.NumPlots())
            continue;
        const SinglePlot::OverlayModelKey key{o, mode, model_.work_poly_order, model_.raw_series};
        std::unique_ptr<SinglePlotModel> kept;
        bool fit = true;
        for (std::size_t k = 0; k < row.overlay_keys.size(); ++k) {
            // A reused model is moved out, leaving a null slot that this test skips, so an overlay
            // listed twice gets a second model of its own.
            if (row.overlay_keys[k] == key && row.overlay_models[k]) {
                kept = std::move(row.overlay_models[k]);
                fit = row.overlay_fits[k];
                break;
            }
        }
        if (!kept) {
            kept = std::make_unique<SinglePlotModel>();
            fit = kept->SetUp(model_, o, false, true, mode);
        }
        // A failed fit is reported by every command that draws it, as when it was made.
        if (!fit)
            polyFailed_ = true;
        keys.push_back(key);
        fits.push_back(fit);
        models.push_back(std::move(kept));
    }
    row.overlay_keys = std::move(keys);
    row.overlay_fits = std::move(fits);
    row.overlay_models = std::move(models);
    return row.overlay_models;
}

// Draws a dotted line across the whole x view at the nominal value, in the nominal colour.
void TChart::DrawNominalLine(QPainter& painter, const SinglePlotModel& row) {
    QPen pen(ColourToQColor(Colour(kColourNominal)));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    const PlotPixel a = row.DataToPixel(row.x_view_min, row.nominal_value);
    const PlotPixel b = row.DataToPixel(row.x_view_max, row.nominal_value);
    painter.drawLine(a.x, a.y, b.x, b.y);
}

// Series of a model in drawing order: the visible ones other than the main series, then the
// main series on top, then every overlay in its ramp colour.
void TChart::DrawOverlaysAndSeries(QPainter& painter, SinglePlotModel& m,
                                   std::vector<std::unique_ptr<SinglePlotModel>>& overlays) {
    // The visible and main series come from the plot's own parameters, and the same lists are used
    // for every overlay lent into this model.
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(m.plot_index)];
    const bool points = PlotPointsBtn->isChecked();
    // With mainLast, the main series is held back and painted last, on top. Overlays pass false,
    // so their series are painted in list order.
    auto drawVisible = [&](bool mainLast) {
        bool mainVisible = false;
        for (int32_t s : e.visible_series) {
            if (s < 0 || s >= m.num_series)
                continue;
            if (mainLast && s == e.main_series) {
                mainVisible = true;
                continue;
            }
            PaintPlotSeries(painter, m, s, points);
        }
        if (mainVisible)
            PaintPlotSeries(painter, m, e.main_series, points);
    };
    if (m.TooFewPoints()) {
        // The plot's own series give way to the notice, written across the whole picture;
        // its overlays are still drawn.
        painter.save();
        painter.setClipping(false);
        PaintAutoRejected(painter, m);
        painter.restore();
    } else {
        drawVisible(true);
    }
    for (std::size_t k = 0; k < overlays.size(); ++k) {
        // Overlay k is lent as number k + 1, with 0 being the plot itself, matching the ramp steps
        // ShowOverlayHint searches. The plot's own data is restored after each overlay so the next
        // one starts from the plot again.
        m.LendDataFrom(*overlays[k], static_cast<int32_t>(k + 1));
        if (!m.TooFewPoints())
            drawVisible(false);
        m.RestoreOwnData();
    }
}

void TChart::DrawPlot(int plot) {
    SinglePlot* row = Row(plot);
    if (!row)
        return;
    SinglePlotModel& m = row->model;
    QImage& picture = row->Picture();
    // Both pictures are cleared before painting: the plot in the background colour, the ordinate
    // strip in the panel's button colour.
    picture.fill(ColourToQColor(Colour(kColourBackground)));
    row->OrdinatePicture().fill(OrdinatePanel->palette().color(QPalette::Button));

    // Overlays widen the Y range of the plot.
    std::vector<std::unique_ptr<SinglePlotModel>>& overlays = OverlayModels(*row);
    for (const std::unique_ptr<SinglePlotModel>& overlay : overlays) {
        const SinglePlotModel& om = *overlay;
        // Only the first num_series series are compared, and the widened ranges stay in the model
        // after the draw.
        for (int s = 0; s < m.num_series; ++s) {
            const auto i = static_cast<std::size_t>(s);
            if (om.series_max[i] > m.series_max[i])
                m.series_max[i] = om.series_max[i];
            if (om.series_min[i] < m.series_min[i])
                m.series_min[i] = om.series_min[i];
        }
    }
    // Statistics, axes and label formats are computed after the widening, so the axes also cover
    // the overlays.
    m.ComputeRowStatistics();
    m.ComputeAxes();
    m.SetLabelFormats();
    {
        // The painters live in this block, so they finish before the row and its ordinate are
        // asked to repaint.
        QPainter p(&picture);
        QPainter ordinate(&row->OrdinatePicture());
        ordinate.setFont(RowFont());
        ordinate.setPen(Qt::black);
        PlotPaintStyle style = PaintStyle(false);
        // The nominal line is taken out of the style so PaintPlotAxes skips it; it is drawn
        // separately before the plot-area clip is set.
        const bool nominal = style.nominal;
        style.nominal = false;
        PaintPlotAxes(p, &ordinate, row->OrdinatePicture().width(), m, m.CurveName(), style);
        if (nominal)
            DrawNominalLine(p, m);
        // The clip is the plot area with both edges included. A row 800 wide with left margin 60
        // and right margin 10 clips to 800 - 10 + 1 - 60 = 731 pixels.
        p.setClipRect(QRect(m.left_margin, m.top_margin,
                            model_.row_width - m.right_margin + 1 - m.left_margin,
                            model_.row_height - m.bottom_margin + 1 - m.top_margin));
        DrawOverlaysAndSeries(p, m, overlays);
    }
    row->SetActive(plot == model_.active_plot);
    if (plot == model_.active_plot)
        UpdateInfoPanel(plot);
    // A fresh picture removes any hint, marks the row freshly drawn and resets popup_shown.
    hint_window->hide();
    row->freshly_drawn = true;
    popup_shown = false;
    row->update();
    row->Ordinate()->update();
    RequestOrdinateFit(m);
}

// ---- Mouse ----

void TChart::ShowOverlayHint(SinglePlot& row, int x, int y) {
    const SinglePlotModel& m = row.model;
    const int n = static_cast<int>(m.overlays.size());
    const QImage& picture = row.Picture();
    // Searches a 5 by 5 pixel square around the mouse for a pixel whose colour is exactly one of
    // the ramp steps.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (!picture.valid(px, py))
                continue;
            const TColor pixel = QColorToColour(picture.pixelColor(px, py));
            // Step k of n: 0 is the plot itself, and k of 1 or more is overlay k - 1.
            // PlotMouseMove calls this only with overlays present, so n is at least 1.
            for (int k = 0; k <= n; ++k) {
                if (pixel != BlendColours(kOverlayFrom, kOverlayTo, static_cast<float>(k) / n))
                    continue;
                const int plot =
                    k == 0 ? m.plot_index : m.overlays[static_cast<std::size_t>(k - 1)];
                const QString name =
                    Gui::FromBytes(model_.parms.plot_names[static_cast<std::size_t>(plot)]);
                const QFontMetrics metrics(hint_window->font());
                const int w = metrics.horizontalAdvance(name) + 5;
                const int h = metrics.height();
                const QPoint screen = row.mapToGlobal(QPoint(x, y));
                // The hint is centred over the point, one text height above it, and kept off the
                // screen's left edge and 5 pixels in from its right. With w 80 at x 1000 on a
                // 1024-wide screen it starts at 939, not 960; without a primary screen the width
                // is taken as 1024.
                int left = std::max(screen.x() - w / 2, 0);
                const QScreen* s = QGuiApplication::primaryScreen();
                const int screenWidth = s ? s->geometry().width() : 1024;
                if (left + w > screenWidth - 5)
                    left = screenWidth - 5 - w;
                hint_window->setText(name);
                hint_window->setGeometry(left, screen.y() - h, w, h);
                hint_window->show();
                return;
            }
        }
    }
    // With no matching pixel, the hint is hidden.
    hint_window->hide();
}

void TChart::ShowReadouts(const SinglePlot& row) {
    const SinglePlotModel& m = row.model;
    const float xValue = readout_.x;
    // In shot mode the x readout is the shot number, or blank when the plot has no descriptors; in
    // time mode it is seconds with one decimal.
    if (m.num_descriptors == 0 && model_.x_is_shot)
        Xcoord->clear(); // no point, no number to show
    else if (model_.x_is_shot)
        Xcoord->setText(QString::number(m.ShotNumberAt(xValue)));
    else
        Xcoord->setText(QString::fromStdString(Format("%.1f", xValue)));
    // The point index is the one nearest the readout x; an empty plot shows none.
    const int index = m.num_points > 0 ? m.NearestPointIndex(xValue) : -1;
    Info5->setText(index >= 0 ? QString::number(index) : QString());
    // A readout taken at a left press shows the y value under the press pixel, not the curve's
    // value.
    if (readout_.atPress) {
        Ycoord->setText(Gui::FromBytes(m.ValueText(m.PixelToY(readout_.pressY))));
        return;
    }
    if (index < 0) {
        Ycoord->clear();
        return;
    }
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(m.plot_index)];
    const int s = std::clamp<int>(e.main_series, 0, m.num_series - 1);
    const double v = m.Y(s, index);
    // Otherwise the readout is the main series' value at the nearest point. It is blank when that
    // point's status is below kGoodStatus or the value is missing or not finite.
    if (m.Status(index) < kGoodStatus || v == kMissingValue || !std::isfinite(v))
        Ycoord->clear();
    else
        Ycoord->setText(Gui::FromBytes(m.ValueText(v)));
}

void TChart::ClearReadouts() {
    // Plot -1 means no readout, so UpdateInfoPanel clears these fields for every plot until a new
    // readout is taken.
    readout_.plot = -1;
    Xcoord->clear();
    Ycoord->clear();
    Info5->clear();
}

void TChart::PlotMouseMove(int plot, int x, int y) {
    SinglePlot* row = Row(plot);
    if (!row)
        return;
    SinglePlotModel& m = row->model;
    // The plot under the mouse becomes the hot plot, which wheel zooming acts on.
    model_.hot_plot = plot;
    const float xValue = m.PixelToX(x);
    model_.shot_under_cursor = m.ShotNumberAt(xValue);
    // While a zoom window is dragged the value stays the one read at the press.
    const Readout before = readout_;
    // The press readout is kept only while a zoom band is dragged on the plot where it was taken;
    // any other move reads the curve at the new x.
    readout_ = Readout{plot, xValue, row->zoom_band && before.plot == plot && before.atPress,
                       before.pressY};
    UpdateInfoPanel(plot);
    // While a band is dragged, its end follows the mouse in both data and pixels, and no cursor
    // lines or hints are shown.
    if (row->zoom_band) {
        row->release_x = xValue;
        row->release_y = m.PixelToY(y);
        row->band_end = QPoint(x, y);
        row->ShowZoomBand(row->press_point, row->band_end);
        return;
    }
    bool hinted = false;
    if (!m.overlays.empty()) {
        ShowOverlayHint(*row, x, y);
        hinted = hint_window->isVisible();
    }
    // One cursor at a time: lines left on another row go with this move.
    for (SinglePlot* other : rows_)
        if (other != row)
            other->HideCursor();
    row->HideCursor();
    cursor_shown = false;
    // Cursor lines are drawn only when no overlay hint is showing at this spot.
    if (!hinted) {
        row->ShowCursor(QPoint(x, y));
        cursor_shown = true;
    }
    row->freshly_drawn = false;
}

void TChart::PlotMouseDown(int plot, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    SinglePlot* row = Row(plot);
    if (!row)
        return;
    model_.hot_plot = plot;
    // Any press activates the plot under it; the panel and any open list window follow.
    SetPlotActive(plot);
    // A left press reads out the value at the press, read again from this plot's curve until
    // the mouse moves on; the panel shows it.
    if (button == Qt::LeftButton)
        readout_ = Readout{plot, row->model.PixelToX(x), true, y};
    UpdateInfoPanel(plot);
    if (list_window_)
        list_window_->Select(plot);
    // The press that closes a popup menu keeps the cursor lines; the flag lasts for that one
    // press.
    if (!popup_shown)
        row->HideCursor();
    popup_shown = false;
    SinglePlotModel& m = row->model;
    // A right press opens the plot's popup menu, titled with the plot's name, and goes no further.
    if (button == Qt::RightButton) {
        PopupTitle->setText(
            Gui::FromBytes(model_.parms.plot_names[static_cast<std::size_t>(plot)]));
        popup_shown = true;
        PlotPopup->popup(row->mapToGlobal(QPoint(x, y)));
        return;
    }
    if (button != Qt::LeftButton)
        return;
    const double yValue = m.PixelToY(y);
    // A left press records its point in data and pixels, with the release values equal to it until
    // the mouse moves. A band starts only when the zoom window button is down.
    row->press_x = m.PixelToX(x);
    row->press_y = yValue;
    row->release_x = row->press_x;
    row->release_y = yValue;
    row->press_point = row->band_end = QPoint(x, y);
    if (ZoomWindowBtn->isChecked())
        row->zoom_band = true;
    UpdateNavigationButtons();
    SyncSeriesCheckBoxes(plot);
}

void TChart::PlotMouseRelease(int plot, Qt::MouseButton button, Qt::KeyboardModifiers keys, int x,
                              int y) {
    // Releasing over another row makes that row active first, so the middle button's zoom out acts
    // on the row under the mouse.
    if (plot != model_.active_plot && Row(plot)) {
        model_.hot_plot = plot;
        SetPlotActive(plot);
    }
    if (button == Qt::MiddleButton) {
        PlotZoomOutClick();
        return;
    }
    PlotMouseUp(plot, keys, x, y);
}

void TChart::PlotMouseUp(int plot, Qt::KeyboardModifiers, int x, int y) {
    SinglePlot* row = Row(plot);
    // Only a release that ends a zoom band does anything.
    if (!row || !row->zoom_band)
        return;
    row->HideZoomBand();
    row->zoom_band = false;
    ChartNavigation::ZoomWindow w;
    w.pressX = row->press_point.x();
    w.pressY = row->press_point.y();
    w.endX = row->band_end.x();
    w.endY = row->band_end.y();
    w.pressXValue = row->press_x;
    w.endXValue = row->release_x;
    w.pressYValue = row->press_y;
    w.endYValue = row->release_y;
    // When ZoomWindowView yields no view, the plot keeps its view. Otherwise the x view and y
    // range are set from the band and both marked as zoomed and fixed.
    if (const std::optional<ChartNavigation::PlotView> v = ChartNavigation::ZoomWindowView(w)) {
        SinglePlotModel& m = row->model;
        m.x_view_min = v->xViewMin;
        m.x_view_max = v->xViewMax;
        m.y_min = v->yMin;
        m.y_max = v->yMax;
        m.x_zoomed = m.y_fixed = true;
        DrawPlot(plot);
    }
    row->ShowCursor(QPoint(x, y));
}

void TChart::ResetClick() {
    SinglePlot* row = Row(model_.active_plot);
    if (!row)
        return;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // A failed refit is flagged and reported once, by ReportPolyFailure, after the redraw.
    if (!row->model.ResetComparison())
        polyFailed_ = true;
    DrawPlot(model_.active_plot);
    UpdateInfoPanel(model_.active_plot);
    if (legend_)
        OverlayKeyClick();
    ReportPolyFailure();
}

// ---- Data table ----

void TChart::ShowDataTable() {
    SinglePlot* row = Row(model_.active_plot);
    if (!row)
        return;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const SinglePlotModel& m = row->model;
    auto* table = new TDataTable(this);
    // The caption names the plot and, after a comparison, its partner. ROC, Delta or PolyD is
    // added when that mode is on.
    QString caption = PlotLabel->text();
    if (!Info0->text().isEmpty())
        caption = QStringLiteral("%1 - %2").arg(PlotLabel->text(), Info0->text());
    if (ROCBtn->isChecked())
        caption += QStringLiteral(" (ROC)");
    else if (DeltaBtn->isChecked())
        caption += QStringLiteral(" (Delta)");
    else if (PolyDeltaBtn->isChecked())
        caption += QStringLiteral(" (PolyD)");
    table->setWindowTitle(caption);
    const int n = m.num_series;
    const int points = m.num_points;
    // The columns are point number, x, and one per series; the rows are a heading row and one per
    // point. The first row and the first column stay fixed.
    table->SetSize(n + 2, points + 1);
    table->SetFixed(1, 1);
    TableCells& cells = table->Cells();
    cells.SetCell(0, 0, "Point");
    // The x heading is XLabel's text without its last character, so Secs: becomes Secs.
    std::string xHeader = Gui::ToBytes(XLabel->text());
    if (!xHeader.empty())
        xHeader.pop_back();
    cells.SetCell(1, 0, xHeader);
    // The one series of a plot is headed by the curve it holds: "A - B" after a comparison.
    const std::string plotName = m.CurveName();
    for (int s = 0; s < n; ++s)
        cells.SetCell(2 + s, 0,
                      n == 1 ? plotName : model_.parms.series_names[static_cast<std::size_t>(s)]);
    const std::vector<int32_t>& supplied = *m.status_raw;
    for (int i = 0; i < points; ++i) {
        cells.SetCell(0, i + 1, std::to_string(i));
        const float x = m.XRaw(i);
        if (model_.x_is_shot) {
            cells.SetCell(1, i + 1, std::to_string(m.ShotNumberAt(x)));
        } else {
            // Seconds keep one decimal unless it is zero: 12.0 shows as 12 and 12.5 as 12.5.
            std::string text = Format("%.1f", x);
            if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
                text.resize(text.size() - 2);
            cells.SetCell(1, i + 1, text);
        }
        for (int s = 0; s < n; ++s) {
            // The raw series always shows its values. Other series show a value only at points
            // whose supplied status is above 2, and non-finite values are always left blank.
            if (s == m.raw_series || supplied[static_cast<std::size_t>(i)] > 2) {
                const double v = m.Y(s, i);
                if (std::isfinite(v))
                    cells.SetCell(2 + s, i + 1, m.LabelText(v));
            }
        }
    }
    table->CellsChanged();
    // Every column as wide as its heading ("Transponder" is wider than the default) and its
    // values, so no number is shortened. Only the longest texts of a column are measured: the
    // digits of a number are equally wide, and a table may hold a million rows.
    const QFontMetrics headings = table->Grid->horizontalHeader()->fontMetrics();
    const QFontMetrics values = table->Grid->fontMetrics();
    for (int c = 1; c < table->ColumnCount(); ++c) {
        int wanted = headings.horizontalAdvance(Gui::FromBytes(table->Cell(c, 0))) + 16;
        std::size_t longest = 0;
        // Only texts at most one character shorter than the column's longest are measured, and no
        // more than 256 of them. With a longest of 7, texts of 6 and 7 characters count.
        for (int r = 1; r < table->RowCount(); ++r)
            longest = std::max(longest, table->Cell(c, r).size());
        int measured = 0;
        for (int r = 1; r < table->RowCount() && measured < 256; ++r) {
            const std::string& text = table->Cell(c, r);
            if (text.size() + 1 < longest)
                continue;
            ++measured;
            wanted = std::max(wanted, values.horizontalAdvance(Gui::FromBytes(text)) + 12);
        }
        // A column never narrows below its current width.
        table->SetColumnWidth(c, std::max(table->ColumnWidth(c), wanted));
    }
    // The table opens at the point the panel shows, one row down to allow for the heading; with
    // none shown, it opens at point 0.
    const int pointShown = Info5->text().isEmpty() ? 0 : Info5->text().toInt();
    table->SetTopRow(pointShown + 1);
    // The width is the sum of the columns, plus one pixel each, plus 17. The height is 500, or the
    // chart's height if that is smaller.
    int width = 17;
    for (int c = 0; c < table->ColumnCount(); ++c)
        width += table->ColumnWidth(c) + 1;
    // Beside the chart's right edge, inside it, frame and all, and on the work area.
    const QRect chart = Gui::OuterRect(*this);
    const QMargins frame = Gui::ExpectedFrameMargins(*table);
    const QSize outer = QSize(width, std::min(500, height())).grownBy(frame);
    table->show();
    Gui::PlaceOuterRect(*table,
                        QRect(QPoint(chart.right() + 1 - outer.width(), chart.top()), outer));
}

// ---- Comparison, overlays, legend, list ----

void TChart::DeltaABBtnClick() {
    SinglePlot* row = Row(model_.active_plot);
    if (!row)
        return;
    TListDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Comparison Plot"));
    for (const std::string& name : model_.parms.plot_names)
        dialog.ListBox->addItem(Gui::FromBytes(name));
    dialog.ListBox->setCurrentRow(model_.active_plot);
    dialog.exec();
    // A cancelled dialog or an index outside the plots leaves the comparison unchanged.
    const int b = dialog.SelectedIndex;
    if (b < 0 || b >= model_.NumPlots())
        return;
    // The partner is stored for the info panel and in the row model before ComputeComparison
    // recomputes the curve.
    model_.comparison_partner[static_cast<std::size_t>(model_.active_plot)] = b;
    SinglePlotModel& m = row->model;
    m.partner = b;
    if (!m.ComputeComparison())
        polyFailed_ = true;
    m.ComputeSeriesRanges(m.num_series);
    DrawPlot(model_.active_plot);
    UpdateInfoPanel(model_.active_plot);
    // The legend names the curve A - B now.
    if (legend_)
        OverlayKeyClick();
    ReportPolyFailure();
}

void TChart::OverlayBtnClick() {
    SinglePlot* row = Row(model_.active_plot);
    if (!row)
        return;
    std::vector<int32_t>& list = model_.overlay_lists[static_cast<std::size_t>(model_.active_plot)];
    // A full list can only be cleared and started again; answering No keeps it and stops.
    if (static_cast<int>(list.size()) >= kMaxPlotOverlays) {
        const std::string text = "Maximum " + std::to_string(kMaxPlotOverlays) +
                                 " overlays allowed\n\nDelete current overlays?";
        if (InfoBox(text, Ui::mbYesNo) != Ui::idYes)
            return;
        list.clear();
    }
    std::vector<int> chosen;
    {
        Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
        TListDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("Overlay Plots (max %1)").arg(kMaxPlotOverlays));
        dialog.ListBox->setSelectionMode(QAbstractItemView::MultiSelection);
        for (const std::string& name : model_.parms.plot_names)
            dialog.ListBox->addItem(Gui::FromBytes(name));
        dialog.ListBox->setCurrentRow(model_.active_plot, QItemSelectionModel::NoUpdate);
        // The hourglass covers building the list, and a nested guard switches to the normal cursor
        // while the dialog is open.
        Ui::CursorGuard normal(Ui::Cursor::Default);
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.SelectedIndices();
    }
    // Chosen plots are appended in order until the list is full; the rest are dropped.
    for (int plot : chosen) {
        if (static_cast<int>(list.size()) >= kMaxPlotOverlays)
            break;
        list.push_back(plot);
    }
    // The row takes a copy of the list, then the plot is redrawn and the legend shown.
    row->model.overlays = list;
    DrawPlot(model_.active_plot);
    OverlayKeyClick();
}

void TChart::OverlayKeyClick() {
    if (!initialised_)
        return;
    // The legend window is made once and reused afterwards.
    if (!legend_) {
        legend_ = new TPlotLegend(this);
    }
    const int plot = model_.active_plot;
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(plot)];
    // The legend gets the main series name, the row's curve name, the overlay list, all plot names
    // and the main series colour.
    const int s = std::clamp<int>(e.main_series, 0, model_.NumSeries() - 1);
    // The row's own curve: A - B after a comparison.
    std::string curve = model_.parms.plot_names[static_cast<std::size_t>(plot)];
    if (const SinglePlot* row = Row(plot))
        curve = row->model.CurveName();
    legend_->ShowOverlays(model_.parms.series_names[static_cast<std::size_t>(s)], curve,
                          model_.overlay_lists[static_cast<std::size_t>(plot)],
                          model_.parms.plot_names, Colour(s));
    legend_->show();
    // Focus returns to the chart after the legend appears.
    activateWindow();
}

void TChart::ViewListClick() {
    // The button is released at once. An open list window is only raised, so at most one exists.
    ViewListBtn->setDown(false);
    if (list_window_) {
        list_window_->raise();
        return;
    }
    list_window_ = new TPlotListWindow(this);
    list_window_->setWindowTitle(windowTitle());
    list_window_->Fill(model_.parms.plot_names, model_.active_plot);
    // At the chart's top left corner, title bar and all, and inside the screen.
    Gui::PlaceOuterRect(*list_window_, QRect(Gui::OuterRect(*this).topLeft(),
                                             list_window_->size().grownBy(
                                                 Gui::ExpectedFrameMargins(*list_window_))));
    list_window_->show();
}
