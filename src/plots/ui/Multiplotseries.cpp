/*
 * Builds the small widgets of a chart window. MultiplotSeries is a check box placed in a row with
 * a colour swatch behind it and a name label beside it; its clicks go to the chart's
 * SeriesCheckClick, and releases on its label go to LabelClick. TPlotLegend is a tool window that
 * shows the plot's curve and its overlays with swatches blended between the same two colours as
 * the printed overlay caption. TPlotListWindow lists the plot names with a search box and sends
 * the chosen row to the chart's GotoPlot. Both windows delete themselves on close and report it to
 * the chart, whether closed as a window or ended through done.
 */
#include "plots/ui/Multiplotseries.h"

#include "common/Uibridge.h"
#include "common/ui/Qtgraphicsutils.h"
#include "plots/ui/Chartform.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

void FillSwatch(QLabel* swatch, TColor colour) {
    // The colour is applied as a style-sheet background.
    swatch->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(ColourToQColor(colour).name()));
}

} // namespace

MultiplotSeries::MultiplotSeries(TChart* chart, TColor colour, const std::string& name, int index,
                                 int count, QWidget* box)
    : QCheckBox(box), swatch(new QLabel(box)), name_label(new QLabel(box)), series_index(index),
      chart_(chart), colour_(colour) {
    const int w = box->width();
    // The box width less 94 is split into count equal slots: with w = 494 and count 4 each slot is
    // 100, so index 2 starts at 206. The swatch sits 4 left and 2 above the check box, framing it.
    // A count below 1 counts as 1.
    const int left = index * (w - 94) / std::max(count, 1) + 6;
    swatch->setGeometry(left - 4, 14, 22, 22);
    setGeometry(left, 16, 15, 18);
    name_label->setText(Gui::FromBytes(name));
    name_label->move(left + 19, 18);
    name_label->adjustSize();
    name_label->installEventFilter(this);
    // The swatch is lowered so that it stays behind the check box and the label.
    swatch->lower();
    SetColour(colour);
    // The first series starts checked without emitting a signal, so the chart is not called during
    // construction; the checked field is set to match.
    if (index == 0) {
        SetCheckedQuietly(true);
        checked = true;
    }
    // Connected to clicked, so only user clicks reach the chart, while setChecked from code does
    // not.
    connect(this, &QCheckBox::clicked, this, &MultiplotSeries::CheckClick);
}

void MultiplotSeries::SetColour(TColor colour) {
    colour_ = colour;
    FillSwatch(swatch, colour);
}

void MultiplotSeries::SetCheckedQuietly(bool on) {
    // Restores the earlier blocking state instead of simply unblocking, so an outer block stays in
    // force.
    const bool old = blockSignals(true);
    setChecked(on);
    blockSignals(old);
}

void MultiplotSeries::CheckClick() {
    chart_->SeriesCheckClick(this);
}

bool MultiplotSeries::eventFilter(QObject* watched, QEvent* event) {
    // A release on the name label goes to LabelClick and is consumed; every other event takes the
    // normal path.
    if (watched == name_label && event->type() == QEvent::MouseButtonRelease) {
        chart_->LabelClick(this);
        return true;
    }
    return QCheckBox::eventFilter(watched, event);
}

// ---- Legend ----

TPlotLegend::TPlotLegend(TChart* chart) : XForm(chart, Qt::Tool), chart_(chart) {
    setWindowTitle(QStringLiteral("Overlay Legend"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(155, 188);
    // Builds kMaxPlotOverlays + 1 rows, 25 pixels apart: one for the plot's curve and one per
    // overlay. All stay hidden until ShowOverlays.
    for (int k = 0; k <= kMaxPlotOverlays; ++k) {
        auto* swatch = new QLabel(this);
        swatch->setGeometry(5, 25 * k + 5, 22, 22);
        auto* label = new QLabel(this);
        label->move(35, 25 * k + 10);
        swatch->hide();
        label->hide();
        swatches.push_back(swatch);
        labels.push_back(label);
    }
}

void TPlotLegend::ShowOverlays(const std::string& seriesName, const std::string& plotCurve,
                               const std::vector<int32_t>& overlays,
                               const std::vector<std::string>& plotNames, TColor seriesColour) {
    setWindowTitle(Gui::FromBytes(seriesName));
    // Overlays beyond kMaxPlotOverlays are not shown.
    const int n = static_cast<int>(std::min<std::size_t>(overlays.size(), kMaxPlotOverlays));
    // An index outside plotNames gives an empty label rather than out-of-range access.
    auto name = [&](int index) {
        return index >= 0 && index < static_cast<int>(plotNames.size())
                   ? Gui::FromBytes(plotNames[static_cast<std::size_t>(index)])
                   : QString();
    };
    int widest = 0;
    for (int k = 0; k <= kMaxPlotOverlays; ++k) {
        if (k > n) {
            swatches[static_cast<std::size_t>(k)]->hide();
            labels[static_cast<std::size_t>(k)]->hide();
            continue;
        }
        // With no overlays, row 0 takes the series colour. Otherwise row 0 takes the first blend
        // colour and row k takes blend k/n toward the second.
        TColor colour = k == 0 ? (n > 0 ? 0x0000FF : seriesColour)
                               : BlendColours(0x0000FF, 0x00FF00, static_cast<float>(k) / n);
        FillSwatch(swatches[static_cast<std::size_t>(k)], colour);
        QLabel* label = labels[static_cast<std::size_t>(k)];
        label->setText(k == 0 ? Gui::FromBytes(plotCurve)
                              : name(overlays[static_cast<std::size_t>(k - 1)]));
        label->adjustSize();
        widest = std::max(widest, label->width());
        swatches[static_cast<std::size_t>(k)]->show();
        label->show();
    }
    // Width fits the widest label plus 60; with n = 2, the height is 2 * 25 + 65 = 115.
    resize(widest + 60, n * 25 + 65);
}

void TPlotLegend::closeEvent(QCloseEvent* event) {
    // Called from both closeEvent and done, so the chart is told however the legend ends.
    chart_->LegendClosed();
    XForm::closeEvent(event);
}

void TPlotLegend::done(int result) {
    chart_->LegendClosed();
    XForm::done(result);
}

// ---- Plots list ----

TPlotListWindow::TPlotListWindow(TChart* chart)
    : XForm(chart, Qt::Tool), List(new QListWidget(this)), SearchString(new QLineEdit(this)),
      chart_(chart) {
    setWindowTitle(QStringLiteral("Plots"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(176, 201);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(List);
    layout->addWidget(SearchString);
    SearchString->setFixedHeight(24);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setStyleSheet(QStringLiteral("background: white;"));
    List->viewport()->installEventFilter(this);
    List->installEventFilter(this);
    SearchString->installEventFilter(this);
    connect(SearchString, &QLineEdit::textEdited, this, &TPlotListWindow::SearchStringChange);
    connect(SearchString, &QLineEdit::returnPressed, this, [this] {
        SearchStringChange();
        SelectPlot();
    });
}

void TPlotListWindow::Fill(const std::vector<std::string>& names, int selected) {
    List->clear();
    for (const std::string& n : names)
        List->addItem(Gui::FromBytes(n));
    // The width fits the longest name plus a scroll bar and 16 pixels, and the caption taken at
    // 1.5 times its width plus 110. It starts from the initial 176, is capped at half the screen,
    // and never shrinks the window.
    Select(selected);
    // Wide enough for the longest name and for the caption beside the title
    // bar's icon and buttons (the window manager's bold title font is taken half
    // as wide again as ours), within half the screen.
    const QFontMetrics itemFont = List->fontMetrics();
    int wanted = 176;
    for (int i = 0; i < List->count(); ++i)
        wanted = std::max(wanted, itemFont.horizontalAdvance(List->item(i)->text()) +
                                      List->verticalScrollBar()->sizeHint().width() + 16);
    wanted = std::max(wanted, fontMetrics().horizontalAdvance(windowTitle()) * 3 / 2 + 110);
    if (const QScreen* s = screen())
        wanted = std::min(wanted, s->availableGeometry().width() / 2);
    resize(std::max(width(), wanted), height());
}

void TPlotListWindow::Select(int plot) {
    if (plot >= 0 && plot < List->count())
        List->setCurrentRow(plot);
}

void TPlotListWindow::SelectPlot() {
    const int index = List->currentRow();
    // Ignores a repeat of the last chosen row, so clicking the current plot again does not reload
    // it; the hourglass shows while GotoPlot works.
    if (index < 0 || index == last_index)
        return;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    last_index = index;
    chart_->GotoPlot(index);
}

void TPlotListWindow::SearchStringChange() {
    // Finds the first name containing the text, ignoring case, and keeps the current row when the
    // text is empty. The list's signals are blocked while the highlight moves; the chart changes
    // only on Enter.
    const QString text = SearchString->text().toLower();
    if (text.isEmpty())
        return;
    for (int i = 0; i < List->count(); ++i) {
        if (List->item(i)->text().toLower().contains(text)) {
            const bool old = List->blockSignals(true);
            List->setCurrentRow(i);
            List->blockSignals(old);
            return;
        }
    }
}

bool TPlotListWindow::eventFilter(QObject* watched, QEvent* event) {
    // A mouse release in the list area or a key release in the list selects the current row. The
    // event still goes on to XForm, so the list handles it as usual.
    if ((watched == List->viewport() && event->type() == QEvent::MouseButtonRelease) ||
        (watched == List && event->type() == QEvent::KeyRelease))
        SelectPlot();
    return XForm::eventFilter(watched, event);
}

void TPlotListWindow::closeEvent(QCloseEvent* event) {
    // Called from both closeEvent and done, so the chart learns of the list window closing either
    // way.
    chart_->ListWindowClosed();
    XForm::closeEvent(event);
}

void TPlotListWindow::done(int result) {
    chart_->ListWindowClosed();
    XForm::done(result);
}
