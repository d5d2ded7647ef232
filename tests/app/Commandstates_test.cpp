/*
 * Checks the pure mappings from the run state and a few preconditions to the main window's buttons
 * and commands. RunButtonsStateOf reduces three flags to one of four button states, RunButtonsFor
 * turns that state into captions and pause enabling, and CommandStatesFor turns a CommandInputs
 * record into one enable flag per command. Each test drives these functions with a table of cases
 * and compares every field it lists.
 */
#include "app/Commandstates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RunButtons, CaptionsFollowTheRunState) {
    // One row per button state; the step caption is not in the table because "Step" is expected in
    // all four states.
    struct Case {
        RunButtonsState state;
        const char* start;
        const char* pause;
        bool pauseEnabled;
    };
    const Case cases[] = {
        {RunButtonsState::NoWorker, "Start", "Pause", false},
        {RunButtonsState::Running, "Stop", "Pause", true},
        {RunButtonsState::Paused, "Stop", "Resume", true},
        {RunButtonsState::StepMode, "Stop", "Resume", true},
    };
    for (const Case& c : cases) {
        const RunButtons b = RunButtonsFor(c.state);
        EXPECT_EQ(b.startCaption, c.start) << static_cast<int>(c.state);
        EXPECT_EQ(b.pauseCaption, c.pause) << static_cast<int>(c.state);
        EXPECT_EQ(b.stepCaption, "Step");
        EXPECT_EQ(b.pauseEnabled, c.pauseEnabled) << static_cast<int>(c.state);
    }
    // With the first flag false the other two are ignored: even both true give NoWorker.
    EXPECT_EQ(RunButtonsStateOf(false, true, true), RunButtonsState::NoWorker);
    EXPECT_EQ(RunButtonsStateOf(true, false, false), RunButtonsState::Running);
    EXPECT_EQ(RunButtonsStateOf(true, true, false), RunButtonsState::Paused);
    // Step mode shows "Resume" whether or not a pause was asked for too.
    EXPECT_EQ(RunButtonsStateOf(true, true, true), RunButtonsState::StepMode);
}

TEST(CommandStates, EachCommandByRunState) {
    // Columns: idle, reading, run active, run waiting.
    struct Row {
        const char* name;
        // A pointer to a bool member of CommandStates, so one loop can read any command's flag as
        // c.*(r.flag).
        bool CommandStates::*flag;
        // Indexed by the state's position in states[], in the column order given above.
        bool expected[4];
    };
    const Row rows[] = {
        {"start", &CommandStates::start, {true, false, true, true}},
        {"pause", &CommandStates::pause, {false, false, true, true}},
        {"step", &CommandStates::step, {true, false, true, true}},
        {"plot", &CommandStates::plot, {true, false, false, true}},
        {"report", &CommandStates::report, {true, false, false, true}},
        {"outputSps", &CommandStates::outputSps, {true, false, false, true}},
        {"timeSeries", &CommandStates::timeSeries, {true, false, false, true}},
        {"newProject", &CommandStates::newProject, {true, false, false, false}},
        {"openProject", &CommandStates::openProject, {true, false, false, false}},
        {"recentProjects", &CommandStates::recentProjects, {true, false, false, false}},
        {"saveProject", &CommandStates::saveProject, {true, false, false, true}},
        {"saveProjectAs", &CommandStates::saveProjectAs, {true, false, false, true}},
        {"deleteProject", &CommandStates::deleteProject, {true, false, true, true}},
        {"exit", &CommandStates::exit, {true, true, true, true}},
        {"loadProjectDefaults", &CommandStates::loadProjectDefaults, {true, false, false, false}},
        {"loadComputeDefaults", &CommandStates::loadComputeDefaults, {true, false, false, false}},
        {"saveComputeDefaults", &CommandStates::saveComputeDefaults, {true, false, true, true}},
        {"filePages", &CommandStates::filePages, {true, false, false, false}},
        {"optionEdits", &CommandStates::optionEdits, {true, false, true, true}},
        {"depthOptions", &CommandStates::depthOptions, {true, false, false, false}},
        {"listSelection", &CommandStates::listSelection, {true, false, true, true}},
        {"listRecordEdits", &CommandStates::listRecordEdits, {true, false, false, true}},
    };
    const RunState states[] = {RunState::Idle, RunState::Reading, RunState::RunActive,
                               RunState::RunWaiting};
    // Both time-series inputs and reportList are set in every state, so that only the run state
    // decides each flag. Without them, timeSeries and report would be false even when idle, as the
    // next test shows.
    for (int s = 0; s < 4; ++s) {
        CommandInputs in;
        in.state = states[s];
        in.timeSeriesInstalled = true;
        in.timeSeriesUnlocked = true;
        in.reportList = true;
        const CommandStates c = CommandStatesFor(in);
        for (const Row& r : rows)
            EXPECT_EQ(c.*(r.flag), r.expected[s]) << r.name << " in state " << s;
    }
}

// Starting from default inputs, each step sets one more precondition. timeSeries turns true only
// once both time-series inputs are set, while report stays false throughout because reportList is
// never set.
TEST(CommandStates, TimeSeriesAndReportNeedTheirPreconditions) {
    CommandInputs in;
    in.timeSeriesUnlocked = true;
    EXPECT_FALSE(CommandStatesFor(in).timeSeries) << "no chart opener installed";
    in.timeSeriesInstalled = true;
    in.timeSeriesUnlocked = false;
    EXPECT_FALSE(CommandStatesFor(in).timeSeries) << "no statistics read, no run yet";
    in.timeSeriesUnlocked = true;
    EXPECT_TRUE(CommandStatesFor(in).timeSeries);
    EXPECT_FALSE(CommandStatesFor(in).report) << "no compute report list";
}

} // namespace
