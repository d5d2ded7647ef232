/*
 * Tests for the transponder list and the results panel. The fixture fills a four-transponder
 * survey with one source and one bearing observation, and attaches a fake plot window that counts
 * redraws. Tests click and key through synthetic events and check the model's cells, the core's
 * current transponder and flags, and the commands' return values. Further tests resize lists
 * across many widths, checking that captions shorten in steps and that failure reasons stay whole
 * or elided with a tooltip. The results panel is checked for its number formats and layout, and
 * demo tests take screenshots.
 */
#include "app/ui/Transponderlist.h"

#include "app/Apptestsupport.h"
#include "app/Fbmaincore.h"
#include "app/Filepagelists.h"
#include "app/Mainwindowplots.h"
#include "app/ui/Resultspanel.h"
#include "common/Scriptedbridge.h"
#include "common/ui/Logview.h"
#include "common/ui/Textmemo.h"
#include "engine/Computeparms.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Shots.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Sends a press and then a release at one point, both with local and global positions, so the view
// handles a whole left click without a real mouse.
void Click(QWidget* w, QPoint at) {
    const QPointF local(at), global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(w, &release);
}

// Stands in for the main window's plots. It reports an open network plot, counts redraw requests
// and records whether a single transponder is shown.
class FakePlots : public MainWindowPlots {
public:
    bool NetworkPlotOpen() const override { return open; }
    void RedrawNetworkPlot() override { ++redraws; }
    void SetSingleTransponder(bool on) override { single = on; }
    bool open = true;
    int redraws = 0;
    bool single = false;
};

class TransponderListTest : public ::testing::Test {
protected:
    // Lines go 1001, 1001, 1002, 1002 (i / 2) and numbers go 11 to 14. Row 0 is solved, row 1
    // failed, row 2 constrained and row 3 not to be computed. Row 3 is also never computed,
    // because its status is left as it is.
    TransponderListTest() {
        ReceiverVector& t = core.Transponders();
        t.resize(4);
        for (int i = 0; i < 4; ++i) {
            t[i].line = 1001 + i / 2;
            t[i].number = 11 + i;
            t[i].observations_read = 1;
        }
        t[0].status = kRxSolved;
        t[1].status = kRxFailed;
        t[1].failures = FailureBit(kFailConvergence) | FailureBit(kFailSma);
        t[2].constrained = true;
        t[3].selected = false;
        core.Sources().resize(1);
        core.Sources()[0].day = 12;
        core.Sources()[0].seconds = 3600;
        core.Sources()[0].line = 5001;
        core.Sources()[0].point = 2101;
        FB_struct o;
        // One bearing observation links transponder 0 to source 0, so a click on row 0 has an
        // observation to mark and the listing has a line to show.
        o.transponder_index = 0;
        o.source_index = 0;
        o.type = kObsBearing;
        o.raw = 0.5;
        o.status = kObsGood;
        core.Observations().push_back(o);
        // The plots are attached before the first refresh, so clicks in the tests reach the fake
        // window.
        list.SetPlots(&plots);
        list.resize(420, 200);
        list.RefreshTransponderList();
    }

    QRect RowRect(int row) { return list.visualRect(list.Model()->index(row, 0)); }

    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    TFBMainCore core{dir.Path().string()};
    FakePlots plots;
    TTransponderList list{core};
};

TEST_F(TransponderListTest, RowsReadTheSurvey) {
    TransponderListModel* m = list.Model();
    ASSERT_EQ(m->rowCount(), 4);
    const struct {
        int row, column, role;
        QVariant value;
    } cases[] = {
        {0, 0, Qt::DisplayRole, QStringLiteral("Line 1001 Transponder 11")},
        {0, 0, Qt::CheckStateRole, QVariant(static_cast<int>(Qt::Checked))},
        {3, 0, Qt::CheckStateRole, QVariant(static_cast<int>(Qt::Unchecked))},
        {1, 2, Qt::DisplayRole, QStringLiteral("convergence, SMA")},
        {0, 2, Qt::DisplayRole, QStringLiteral(" ")},
        {2, 1, Qt::DisplayRole, QStringLiteral(" ")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m->data(m->index(c.row, c.column), c.role), c.value) << c.row << "," << c.column;
    // Only the Constrain column of a constrained row carries a picture.
    EXPECT_TRUE(m->data(m->index(2, 1), Qt::DecorationRole).isValid());  // constrained
    EXPECT_FALSE(m->data(m->index(1, 1), Qt::DecorationRole).isValid()); // not constrained
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole), QStringLiteral("Constrain"));

    // Solved, failed and never computed: three pictures, none like another.
    const auto picture = [&](int row) {
        return qvariant_cast<QIcon>(m->data(m->index(row, 0), Qt::DecorationRole))
            .pixmap(16)
            .toImage();
    };
    const QImage solved = picture(0), failed = picture(1), notComputed = picture(3);
    ASSERT_FALSE(failed.isNull());
    EXPECT_NE(failed, notComputed);
    EXPECT_NE(failed, solved);
    EXPECT_NE(solved, notComputed);

    // The survey shrank before the list was refreshed: rows past it show nothing.
    core.Transponders().resize(2);
    EXPECT_FALSE(m->data(m->index(3, 0), Qt::DisplayRole).isValid());
    core.Transponders().resize(4);

    // One refreshed row: one dataChanged of that row.
    std::vector<std::pair<int, int>> changed;
    QObject::connect(m, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) {
                         changed.emplace_back(a.row(), b.row());
                     });
    // Refreshing one row must emit dataChanged for that row only, and must make it the current
    // item.
    list.RefreshTransponderItem(2);
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(list.ItemIndex(), 2);
}

// On a list of long captions at the main window's default width, a failure
// reason reads whole: the captions give way (shortened in the middle) first.
TEST_F(TransponderListTest, FailureReasonsReadWholeBesideLongCaptions) {
    ReceiverVector& t = core.Transponders();
    for (receiver_struct& r : t) {
        // Large line and point values make every caption long enough to compete with the Failures
        // column for width.
        r.line = 20261001.5;
        r.number = 123456;
    }
    t[2].status = kRxFailed;
    t[2].failures = FailureBit(kFailTooFewObservations);
    list.RefreshTransponderList();
    QApplication::processEvents();
    const QModelIndex failures = list.Model()->index(2, TransponderListModel::kFailuresColumn);
    const QString text = list.Model()->data(failures, Qt::DisplayRole).toString();
    ASSERT_EQ(text, QStringLiteral("less than 2 obs"));
    // The Failures cell must be wide enough for the whole reason plus a small margin.
    EXPECT_GE(list.visualRect(failures).width(), list.fontMetrics().horizontalAdvance(text) + 6);
}

TEST_F(TransponderListTest, ClickShowsComputedResultsAndMarksForThePlot) {
    list.show();
    std::vector<int> shown;
    QObject::connect(&list, &TTransponderList::ShowResultsRequested,
                     [&](int index) { shown.push_back(index); });
    // The point is moved 60 pixels right of the row's center so the click lands on the caption and
    // not on the check box at the row's left edge.
    Click(list.viewport(), RowRect(0).center() + QPoint(60, 0));
    EXPECT_EQ(core.CurrentTransponder(), 0);
    EXPECT_EQ(shown, (std::vector<int>{0}));
    EXPECT_EQ(plots.redraws, 1);
    EXPECT_TRUE(plots.single);
    // The observation is either used or not marked for the plot pick.
    EXPECT_TRUE(core.Observations()[0].used || !core.Observations()[0].pick_plot);

    // Not computed: the transponder becomes current, no results.
    Click(list.viewport(), RowRect(3).center() + QPoint(60, 0));
    EXPECT_EQ(core.CurrentTransponder(), 3);
    EXPECT_EQ(shown.size(), 1u);

    // Code that selects the next transponder is no click.
    list.SelectNextTransponder(1);
    EXPECT_EQ(core.CurrentTransponder(), 3);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int32_t>{1}));
}

TEST_F(TransponderListTest, CheckBoxTogglesTheComputeFlagAndKeepsTheSelection) {
    list.show();
    list.SelectTransponder(1);
    // Eight pixels in from the row's left edge, at mid height, falls on the check box.
    const QPoint box(RowRect(2).left() + 8, RowRect(2).center().y());
    Click(list.viewport(), box);
    EXPECT_FALSE(core.Transponders()[2].selected);
    EXPECT_TRUE(core.Modified());
    // Toggling the flag must not move the selection or the current item from row 1.
    EXPECT_EQ(list.SelectedRows(), (std::vector<int32_t>{1}));
    EXPECT_EQ(list.ItemIndex(), 1);
    Click(list.viewport(), box);
    EXPECT_TRUE(core.Transponders()[2].selected);

    // Ctrl+C: every transponder is to be computed.
    Key(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(core.Transponders()[3].selected);
    int esc = 0;
    QObject::connect(&list, &TTransponderList::EscapePressed, [&] { ++esc; });
    Key(&list, Qt::Key_Escape);
    EXPECT_EQ(esc, 1);
}

TEST_F(TransponderListTest, PopupCommandsFollowTheRunState) {
    list.SelectSolved(false);
    // Rows 1, 2 and 3 are not solved. Row 3 counts even though it was never computed.
    EXPECT_EQ(list.SelectedRows(), (std::vector<int32_t>{1, 2, 3})); // not computed counts
    list.InvertSelection();
    EXPECT_EQ(list.SelectedRows(), (std::vector<int32_t>{0}));
    list.SelectSolved(false);

    EXPECT_TRUE(list.SetStatusOfSelection(kRxSolved));
    EXPECT_EQ(core.Transponders()[1].status, kRxSolved);
    EXPECT_TRUE(core.Modified());
    core.SetModified(false);
    // Every selected row is already solved, so the command succeeds without modifying the project.
    EXPECT_TRUE(list.SetStatusOfSelection(kRxSolved));
    EXPECT_FALSE(core.Modified()); // no status changed

    // Busy (reading or a running worker): nothing that changes records runs.
    core.SetIdle(false);
    EXPECT_FALSE(list.EditCommandsEnabled());
    EXPECT_FALSE(list.SetConstrainedOfSelection(true));
    EXPECT_FALSE(core.Transponders()[1].constrained);
    EXPECT_EQ(list.ListObservations(), nullptr);
    list.SetComputeFlagOfSelection(false); // compute flags stay free
    EXPECT_FALSE(core.Transponders()[1].selected);
    core.SetIdle(true);
    EXPECT_TRUE(list.SetConstrainedOfSelection(true));
    EXPECT_TRUE(core.Transponders()[3].constrained);
}

TEST_F(TransponderListTest, ListingWindowAndTheLongListingQuestion) {
    core.Transponders()[1].observations_read = 20000;
    // Rows 1, 2 and 3 are selected and their observation counts add up to 20000 + 1 + 1 = 20002,
    // over the limit that triggers the question. Answering No gives no window.
    list.SelectSolved(false);
    bridge.QueueAnswer(Ui::idNo);
    EXPECT_EQ(list.ListObservations(), nullptr);
    ASSERT_EQ(bridge.Messages().size(), 1u);
    EXPECT_NE(bridge.Messages()[0].text.find("Listing 20002 obserations"), std::string::npos);

    // Selecting all rows brings in row 0 with its one bearing observation. Answering Yes opens the
    // listing.
    list.selectAll();
    bridge.QueueAnswer(Ui::idYes);
    TLogView* view = list.ListObservations();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Observations for selected transponders"));
    const std::string text = view->Text()->Buffer().Text("\n");
    // The raw bearing of 0.5 appears as 28.6 in the listing's Bearing line.
    EXPECT_NE(text.find("Bearing          28.6"), std::string::npos);
    QApplication::processEvents();
    testsupport::Shot(view, "listing");
    view->close();
}

// The list with the view's own item options in reach, to measure a row as
// the view paints it.
class MeasuredList : public TTransponderList {
public:
    using TTransponderList::TTransponderList;
    // The width a row's caption cell needs to show its text unshortened.
    int CaptionNeed(int row) {
        QStyleOptionViewItem option;
        // initViewItemOption is protected in the view, so this subclass is needed to measure a row
        // with the same options the view paints with.
        initViewItemOption(&option);
        return itemDelegate()->sizeHint(option, model()->index(row, 0)).width();
    }
};

// A narrow list shortens the captions' words first and keeps both numbers
// whole, at every width where the Failures column is in view.
TEST(TransponderListCaptions, KeepBothNumbersWholeWhereverFailuresIsInView) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    TFBMainCore core{dir.Path().string()};
    ReceiverVector& t = core.Transponders();
    t.resize(6);
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i].line = 5001 + static_cast<double>(i / 3);
        t[i].number = 1001 + static_cast<double>(i);
    }
    t[5].line = 5002.25; // the widest caption
    t[1].status = kRxFailed;
    t[1].failures = FailureBit(kFailConvergence);
    MeasuredList list{core};
    list.resize(600, 200);
    list.show();
    list.RefreshTransponderList();
    TransponderListModel* m = list.Model();

    std::set<int> formsSeen;
    int widthsInView = 0;
    // 161 widths from 900 down to 100. Widths where the Failures column starts off the viewport
    // are skipped, because the rule applies only while it can be seen.
    for (int width = 900; width >= 100; width -= 5) {
        list.resize(width, 200);
        QApplication::processEvents();
        const int failuresAt =
            list.header()->sectionViewportPosition(TransponderListModel::kFailuresColumn);
        if (failuresAt < 0 || failuresAt >= list.viewport()->width())
            continue;
        ++widthsInView;
        formsSeen.insert(m->CaptionForm());
        const int column = list.columnWidth(TransponderListModel::kCaptionColumn);
        for (int row = 0; row < m->rowCount(); ++row) {
            const receiver_struct& r = t[static_cast<std::size_t>(row)];
            const std::string shown =
                m->data(m->index(row, 0), Qt::DisplayRole).toString().toStdString();
            // The shown text must be exactly the model's chosen form, and the view must not
            // shorten it further: the cell's needed width is at most the column width.
            EXPECT_EQ(shown, TransponderCaptionForm(r, m->CaptionForm())) << "width " << width;
            EXPECT_LE(list.CaptionNeed(row), column)
                << "width " << width << ": \"" << shown << "\" is shortened by the view";
        }
    }
    EXPECT_GT(widthsInView, 50);
    // Wide lists show the captions in full, narrow ones every shorter form.
    EXPECT_EQ(formsSeen.size(), static_cast<std::size_t>(kTransponderCaptionForms));
    list.resize(900, 200);
    QApplication::processEvents();
    EXPECT_EQ(m->CaptionForm(), 0);
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(),
              QStringLiteral("Line 5001 Transponder 1001"));
    // The full caption needs no tooltip. A shortened one gives the whole caption as its tooltip.
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::ToolTipRole).isValid());
    // A shortened caption gives the whole one on hover.
    list.resize(200, 200);
    QApplication::processEvents();
    ASSERT_GT(m->CaptionForm(), 0);
    EXPECT_EQ(m->data(m->index(0, 0), Qt::ToolTipRole).toString(),
              QStringLiteral("Line 5001 Transponder 1001"));
}

// A failure reason is never cut at the list's edge without a sign: wherever the Failures
// column shows, it ends inside the list, so a reason too long for it is elided ("...") and
// the row's hint gives it whole (at 817 pixels the main window's list showed "delta posit",
// "unit variar" and "symmetry", cut by the list's edge).
TEST(TransponderListFailures, ReasonsAreWholeOrElidedWithTheWholeInTheHint) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    TFBMainCore core{dir.Path().string()};
    ReceiverVector& t = core.Transponders();
    t.resize(8);
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Eight failed transponders on two lines with odd numbers. Rows 0 to 4 carry different
        // reasons, row 5 is solved, and rows 6 and 7 have no reason.
        t[i].line = 5001 + static_cast<double>(i / 4);
        t[i].number = 1001 + 2 * static_cast<double>(i);
        t[i].status = kRxFailed;
    }
    t[0].failures = FailureBit(kFailDeltaPosition);
    t[1].failures = FailureBit(kFailUnitVariance) | FailureBit(kFailSymmetryE);
    t[2].failures = FailureBit(kFailSymmetryE);
    t[3].failures = FailureBit(kFailTooFewObservations);
    t[4].failures = FailureBit(kFailExtReliability);
    t[5].status = kRxSolved;
    MeasuredList list{core};
    list.resize(600, 300);
    list.show();
    list.RefreshTransponderList();
    TransponderListModel* m = list.Model();
    int shown = 0;
    // 83 widths from 700 down to 120, skipping those where the column starts past the viewport. A
    // column that starts before the left edge still counts.
    for (int width = 700; width >= 120; width -= 7) {
        list.resize(width, 300);
        QApplication::processEvents();
        const int at =
            list.header()->sectionViewportPosition(TransponderListModel::kFailuresColumn);
        if (at >= list.viewport()->width())
            continue; // out of view altogether
        ++shown;
        const int end = at + list.header()->sectionSize(TransponderListModel::kFailuresColumn);
        EXPECT_LE(end, list.viewport()->width())
            << "width " << width << ": the Failures column runs past the list's edge ("
            << list.columnWidth(0) << " + " << list.columnWidth(1) << " + " << list.columnWidth(2)
            << ")";
        for (int row = 0; row < m->rowCount(); ++row) {
            const QModelIndex cell = m->index(row, TransponderListModel::kFailuresColumn);
            const QString text = m->data(cell, Qt::DisplayRole).toString();
            if (text.trimmed().isEmpty())
                continue;
            // Each non-blank reason must have a tooltip with the same text as the cell.
            EXPECT_EQ(m->data(cell, Qt::ToolTipRole).toString(), text) << row;
        }
    }
    EXPECT_GT(shown, 40);
}

TEST(ResultsPanel, ShowsOneTransponderAndKeepsTheFormatting) {
    testsupport::TempDir dir;
    TFBMainCore core{dir.Path().string()};
    core.Transponders().resize(1);
    receiver_struct& t = core.Transponders()[0];
    t.status = kRxSolved;
    t.orientation = -0.5f;
    t.line = 1001;
    t.coefficient_count = 1;
    TResultsPanel panel;
    panel.ShowTransponderResults(core, 0);
    // An orientation of -0.5 taken as radians is about -28.6 degrees, which wraps to 331 once it
    // is made positive and rounded.
    EXPECT_EQ(panel.Skew->text(), QStringLiteral("331\u00B0"));
    EXPECT_EQ(panel.Depth->text(), QStringLiteral("not computed"));
    EXPECT_EQ(panel.Line->text(), QStringLiteral("1001"));
    // coefficient_count is 1, yet the list stays empty because no pick times were read.
    EXPECT_TRUE(panel.CoeffList->toPlainText().isEmpty()); // no pick times read
    // Outside the survey (emptied or replaced): every label blank.
    panel.ShowTransponderResults(core, 5);
    for (const QLabel* label : {panel.Line, panel.Skew, panel.Depth, panel.Easting})
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
}

// Huge figures (from a typed Observation SD of 1e30) take the exponent form:
// every value stays whole in its field and the panel keeps its width.
TEST(ResultsPanel, HugeFiguresKeepTheLayout) {
    testsupport::TempDir dir;
    TFBMainCore core{dir.Path().string()};
    core.Transponders().resize(1);
    receiver_struct& t = core.Transponders()[0];
    t.status = kRxSolved;
    t.current_easting = 500123.4;
    t.semi_major = 2.5f;
    QWidget host;
    // The stretch after the panel lets it keep its own width, so a change in that width can be
    // measured.
    auto* layout = new QHBoxLayout(&host);
    auto* panel = new TResultsPanel(&host);
    layout->addWidget(panel);
    layout->addStretch(1);
    panel->ShowTransponderResults(core, 0);
    host.resize(600, 500);
    host.show();
    QApplication::processEvents();
    // The width with ordinary values, taken as the reference for the huge ones below.
    const int width = panel->width();

    t.semi_major = 1e30f;
    t.unit_variance = 3e28f;
    t.current_easting = -7e25;
    t.ext_reliability = 1e20f;
    t.symmetry_n = 4.5e33f;
    panel->ShowTransponderResults(core, 0);
    QApplication::processEvents();
    EXPECT_EQ(panel->width(), width);
    // Huge values use four decimals in exponent form, so each label's text fits its width and the
    // panel does not grow.
    EXPECT_EQ(panel->SMA->text(), QStringLiteral("1.0000e+30"));
    for (const QLabel* label : {panel->SMA, panel->UnitVariance, panel->Easting, panel->DeltaE,
                                panel->Extrel, panel->SymN})
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString() << " " << label->text().toStdString();
}

} // namespace

namespace {

// The demo survey in the list beside the results panel, for looking at.
TEST(TransponderListDemo, RendersTheDemoSurvey) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    TFBMainCore core{dir.Path().string()};
    ASSERT_NO_FATAL_FAILURE(apptest::LoadDemoInPlace(core));
    // The inputs are read so the survey has the demo's transponders. The lines below then give the
    // first four of them results, a failure, a constraint and a cleared compute flag, to show each
    // kind of row.
    core.LoadInputs(false);
    ReceiverVector& t = core.Transponders();
    ASSERT_GT(t.size(), 3u);
    t[0].status = kRxSolved;
    t[0].current_easting = t[0].preplot_easting + 1.26;
    t[0].current_northing = t[0].preplot_northing - 0.74;
    t[0].depth_known = true;
    t[0].current_depth = 101.3;
    t[0].unit_variance = 1.07f;
    t[0].degrees_of_freedom = 57;
    t[0].iterations = 4;
    t[0].semi_major = 1.9f;
    t[0].orientation = -0.5f;
    t[0].ext_reliability = 0.4321f;
    t[0].coefficient_count = 3;
    t[0].coefficients[0] = 12.5;
    t[0].coefficients[1] = 1.4987654;
    t[0].coefficients[2] = -0.00012;
    t[1].status = kRxFailed;
    t[1].failures = FailureBit(kFailConvergence) | FailureBit(kFailSma);
    t[2].constrained = true;
    t[3].selected = false;

    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* list = new TTransponderList(core, &host);
    auto* panel = new TResultsPanel(&host);
    layout->addWidget(list, 3);
    layout->addWidget(panel, 2);
    host.resize(720, 460);
    host.show();
    list->RefreshTransponderList();
    list->SelectTransponder(0);
    panel->ShowTransponderResults(core, 0);
    QApplication::processEvents();
    EXPECT_EQ(list->Model()->rowCount(), static_cast<int>(t.size()));
    testsupport::Shot(&host, "transponder-list");

    // Moves the selection to transponder 0 so the listing covers that one transponder.
    list->SelectNextTransponder(0);
    bridge.QueueAnswer(Ui::idYes); // in case the transponder has more than 10000
    TLogView* view = list->ListObservations();
    ASSERT_NE(view, nullptr);
    view->resize(view->width(), 420);
    QApplication::processEvents();
    testsupport::Shot(view, "listing-demo");
    view->close();
}

} // namespace
