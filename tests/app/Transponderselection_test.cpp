/*
 * Checks how choosing a transponder, in the network plot or the list, flags observations and
 * sources through TFBMainCore over a small fixture survey. The seven observations each cover one
 * case: a plain pick, a constraint with no source, a pick whose source never matched, one left out
 * of the pick plot, one with no transponder, and one whose source lies past the sources. The plot
 * preparation and the list click leave out different cases, and marks set by a click are cleared
 * by the next one. The index from transponder to observations follows a new reading, and
 * PlotFlagMarks is also tested alone on a large survey.
 */
#include "app/Transponderselection.h"

#include "app/Fbmaincore.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "engine/Computeparms.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

namespace {

// Builds a good observation of the given type, transponder and source, in the pick plot unless
// told otherwise.
FB_struct Obs(char type, int32_t transponder, int32_t source, bool pickPlot = true) {
    FB_struct o;
    o.type = type;
    o.transponder_index = transponder;
    o.source_index = source;
    o.status = kObsGood;
    o.pick_plot = pickPlot;
    return o;
}

class TransponderSelection : public ::testing::Test {
protected:
    // Transponder 1's preplot easting is what its easting constraint, observation 2, gets as its
    // adjusted value.
    TransponderSelection() {
        core.Transponders().resize(3);
        core.Transponders()[1].preplot_easting = 500100;
        core.Sources().resize(4);
        for (source_struct& s : core.Sources())
            s.matched = true;
        core.Sources()[3].matched = false;
        ObservationVector& o = core.Observations();
        o.push_back(Obs(kObsPick, 0, 0));        // 0
        o.push_back(Obs(kObsPick, 1, 1));        // 1
        o.push_back(Obs(kObsEasting, 1, -1));    // 2
        o.push_back(Obs(kObsPick, 1, 3));        // 3: its source never matched
        o.push_back(Obs(kObsPick, 0, 2, false)); // 4: not in the pick plot
        o.push_back(Obs(kObsPick, -1, 0));       // 5: no transponder
        o.push_back(Obs(kObsPick, 0, 9));        // 6: source outside the sources
        o[1].status = kObsGood;
    }

    std::vector<int> Used() {
        std::vector<int> used;
        for (std::size_t i = 0; i < core.Observations().size(); ++i)
            if (core.Observations()[i].used)
                used.push_back(static_cast<int>(i));
        return used;
    }
    // Takes a member pointer, so one helper lists the sources whose used or marked flag is set.
    std::vector<int> Flagged(bool source_struct::*flag) {
        std::vector<int> set;
        for (std::size_t i = 0; i < core.Sources().size(); ++i)
            if (core.Sources()[i].*flag)
                set.push_back(static_cast<int>(i));
        return set;
    }

    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    // Declared after dir, so the core is built with a folder that already exists.
    TFBMainCore core{dir.Path().string()};
};

TEST_F(TransponderSelection, PlotMarksTheListItemsUsedObservations) {
    // Transponder 1 takes observations 1 and 2 but not 3, whose source never matched. Only source
    // 1 is flagged, because the constraint has no source.
    NetworkPlotPreparation p = core.PrepareNetworkPlot(false, 1);
    EXPECT_TRUE(p.show);
    EXPECT_TRUE(p.pickTimesMet);
    EXPECT_EQ(core.CurrentTransponder(), 1);
    EXPECT_TRUE(core.Transponders()[1].current);
    EXPECT_EQ(Used(), (std::vector<int>{1, 2}));
    EXPECT_EQ(core.Observations()[2].adjusted, 500100);
    EXPECT_EQ(Flagged(&source_struct::used), (std::vector<int>{1}));

    // No list item: the first transponder.
    EXPECT_TRUE(core.PrepareNetworkPlot(false, -1).show);
    // For transponder 0, the preparation keeps observation 4, which is outside the pick plot, and
    // leaves out observation 6, whose source is past the sources.
    EXPECT_EQ(core.CurrentTransponder(), 0);
    EXPECT_EQ(Used(), (std::vector<int>{0, 4}));

    core.Transponders().clear();
    EXPECT_FALSE(core.PrepareNetworkPlot(false, 0).show);
    // Reading again fails (the project names no files): nothing is shown.
    EXPECT_FALSE(core.PrepareNetworkPlot(true, 0).show);
}

TEST_F(TransponderSelection, ClickMarksOneTransponderAndClearsWhatItSetBefore) {
    core.Transponders()[0].status = kRxSolved;
    ListClickOutcome c = core.TransponderListClick(0, true);
    EXPECT_EQ(c.index, 0);
    EXPECT_TRUE(c.showResults);
    EXPECT_TRUE(c.redrawNetwork);
    EXPECT_EQ(core.CurrentTransponder(), 0);
    // Freshly read transponders are all marked: the first click clears them all.
    EXPECT_TRUE(core.Transponders()[0].marked);
    EXPECT_FALSE(core.Transponders()[1].marked);
    EXPECT_FALSE(core.Transponders()[2].marked);
    // The click treats them the other way round: observation 6 is used and 4 is not. Source 9 does
    // not exist, so only source 0 is marked.
    EXPECT_EQ(Used(), (std::vector<int>{0, 6}));
    EXPECT_EQ(Flagged(&source_struct::marked), (std::vector<int>{0}));

    // A flag set by no marking of this list stays until someone says flags changed.
    core.Sources()[3].used = true;
    // Transponder 1 is not solved, so no results are shown. Observation 3 is used here, though its
    // source never matched.
    c = core.TransponderListClick(1, true);
    EXPECT_FALSE(c.showResults);
    EXPECT_FALSE(core.Transponders()[0].marked);
    EXPECT_FALSE(core.Transponders()[0].current);
    EXPECT_TRUE(core.Transponders()[1].current);
    EXPECT_EQ(Used(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Flagged(&source_struct::used), (std::vector<int>{1, 3}));
    // Once the flags are said to have changed, a click on transponder 2, which has no
    // observations, leaves no observation used and no source flagged, source 3 included.
    core.PlotFlagsChanged();
    core.TransponderListClick(2, true);
    EXPECT_TRUE(Used().empty());
    EXPECT_TRUE(Flagged(&source_struct::used).empty());

    // Without the network plot nothing is marked.
    core.TransponderListClick(0, false);
    // Transponder 2 stays marked from the last click; only the current transponder moves.
    EXPECT_EQ(core.CurrentTransponder(), 0);
    EXPECT_TRUE(core.Transponders()[2].marked);

    // Row 3 is past the three transponders.
    EXPECT_EQ(core.TransponderListClick(3, true).index, -1);
}

TEST_F(TransponderSelection, DuringARunAClickOnlyShowsResults) {
    // While not idle, a failed transponder still has its results shown, but the current
    // transponder, the marks and the network stay as they were.
    core.Transponders()[2].status = kRxFailed;
    core.SetCurrentTransponder(1);
    core.SetIdle(false);
    const ListClickOutcome c = core.TransponderListClick(2, true);
    EXPECT_EQ(c.index, 2);
    EXPECT_TRUE(c.showResults);
    EXPECT_FALSE(c.redrawNetwork);
    EXPECT_EQ(core.CurrentTransponder(), 1);
    EXPECT_TRUE(core.Transponders()[0].marked);
    core.SetIdle(true);
}

TEST_F(TransponderSelection, TheObservationIndexFollowsANewReading) {
    core.TransponderListClick(0, true);
    // The same sizes, other links: a reading put the survey back (one that
    // failed: the receiver file holds no R record).
    core.Observations()[0].transponder_index = 2;
    // Observations 0 and 6, both of transponder 0 at the first click, now belong to transponder 2.
    core.Observations()[6].transponder_index = 2;
    testsupport::WriteFile(dir.File("r.r"), "H00 nothing here\n");
    testsupport::WriteFile(dir.File("d.txt"), "");
    lodrex_parms_struct& p = core.Parms();
    p.Rx_Folder = p.Fb_Folder = dir.Path().string();
    p.Fb_Formats.assign(1, fbformat_struct{});
    CopyToCharBuffer("ENRrnTx", p.Fb_Formats[0].format, sizeof p.Fb_Formats[0].format);
    core.UsedFiles(kReceiverPage) = {{"r.r"}};
    core.UsedFiles(kDataPage) = {{"d.txt"}};
    bridge.QueueRevision(1);
    // The reading fails, yet the transponders are kept. The click on transponder 2 now finds
    // observation 0 and not the unmoved observation 4, so the new links are used.
    EXPECT_FALSE(core.LoadInputs(false));
    ASSERT_EQ(core.Transponders().size(), 3u);
    core.TransponderListClick(2, true);
    EXPECT_TRUE(core.Observations()[0].used);
    EXPECT_FALSE(core.Observations()[4].used);

    // Other sizes.
    core.Transponders().resize(3);
    // With every size changed, the click still finds transponder 2's one observation.
    core.Observations().assign(1, Obs(kObsPick, 2, 0));
    core.Sources().assign(1, source_struct{});
    core.TransponderListClick(2, true);
    EXPECT_TRUE(core.Observations()[0].used);
}

// A survey of more observations than one share: the index made in shares
// beside the caller (whileBusy running meanwhile) lists each transponder's
// observations in vector order, and every constraint gets its preplot value.
TEST(PlotFlagMarksIndex, SharesListEachTransponderInVectorOrder) {
    constexpr int32_t kTransponders = 37;
    ReceiverVector rx(kTransponders);
    for (int32_t t = 0; t < kTransponders; ++t) {
        rx[static_cast<std::size_t>(t)].preplot_easting = 1000 + t;
        rx[static_cast<std::size_t>(t)].preplot_northing = 2000 + t;
    }
    ObservationVector obs;
    constexpr std::size_t kCount = 700000;
    obs.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        // 7919 shares no factor with 39, so each run of 39 consecutive i gives every t from -1 to
        // 37 once; -1 and 37 fall outside the transponders. For i = 3, 23757 mod 39 is 6, so t is
        // 5, and 3 mod 1000 makes it an easting constraint expected to get 1005.
        const auto t = static_cast<int32_t>((i * 7919) % (kTransponders + 2)) - 1; // -1 .. 37
        const char type = i % 1000 == 3 ? kObsEasting : i % 1000 == 4 ? kObsNorthing : kObsPick;
        obs.push_back(Obs(type, t, 0));
    }
    PlotFlagMarks marks;
    int busy = 0;
    marks.EnsureIndex(rx, obs, [&] { ++busy; });
    EXPECT_GE(busy, 1);
    EXPECT_TRUE(marks.PicksRead());
    std::vector<std::vector<int32_t>> expected(kTransponders);
    for (std::size_t i = 0; i < kCount; ++i) {
        const int32_t t = obs[i].transponder_index;
        if (t < 0 || t >= kTransponders)
            continue;
        expected[static_cast<std::size_t>(t)].push_back(static_cast<int32_t>(i));
        if (obs[i].type != kObsPick) {
            ASSERT_EQ(obs[i].adjusted, (obs[i].type == kObsEasting ? 1000 : 2000) + t) << i;
        }
    }
    for (int32_t t = 0; t < kTransponders; ++t)
        EXPECT_EQ(std::vector<int32_t>(marks.ObservationsBegin(t), marks.ObservationsEnd(t)),
                  expected[static_cast<std::size_t>(t)])
            << "transponder " << t;
}

TEST(TransponderListCommands, StatusConstrainAndComputeFlags) {
    ReceiverVector t(3);
    t[1].status = kRxSolved;
    // Returns true when any row changes: row 0 does, row 1 was already solved, and row 5 is past
    // the rows. The same call again changes nothing and returns false.
    EXPECT_TRUE(SetTransponderStatus(t, {0, 1, 5}, kRxSolved));
    EXPECT_FALSE(SetTransponderStatus(t, {0, 1}, kRxSolved));
    EXPECT_EQ(RowsBySolved(t, true), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(RowsBySolved(t, false), (std::vector<int32_t>{2}));
    EXPECT_TRUE(SetConstrained(t, {2}, true));
    EXPECT_TRUE(t[2].constrained);
    // Row -1 is passed over. Row 1, not named, keeps selected set, so rows start selected.
    EXPECT_TRUE(SetComputeFlags(t, {0, -1}, false));
    EXPECT_FALSE(t[0].selected);
    EXPECT_TRUE(t[1].selected);
}

} // namespace
