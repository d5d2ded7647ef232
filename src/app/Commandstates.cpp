#include "app/Commandstates.h"

RunButtons RunButtonsFor(RunButtonsState state) {
    RunButtons b;
    b.stepCaption = "Step";
    switch (state) {
    case RunButtonsState::NoWorker:
        b.startCaption = "Start";
        b.pauseCaption = "Pause";
        b.pauseEnabled = false;
        break;
    case RunButtonsState::Running:
        b.startCaption = "Stop";
        b.pauseCaption = "Pause";
        b.pauseEnabled = true;
        break;
    case RunButtonsState::Paused:
    case RunButtonsState::StepMode:
        b.startCaption = "Stop";
        b.pauseCaption = "Resume";
        b.pauseEnabled = true;
        break;
    }
    return b;
}

RunButtonsState RunButtonsStateOf(bool workerExists, bool pauseRequested, bool stepMode) {
    if (!workerExists)
        return RunButtonsState::NoWorker;
    if (stepMode)
        return RunButtonsState::StepMode;
    return pauseRequested ? RunButtonsState::Paused : RunButtonsState::Running;
}

CommandStates CommandStatesFor(const CommandInputs& in) {
    CommandStates c;
    const bool idle = in.state == RunState::Idle;
    const bool reading = in.state == RunState::Reading;
    const bool run = in.state == RunState::RunActive || in.state == RunState::RunWaiting;
    const bool waiting = in.state == RunState::RunWaiting;
    // Results may be read and records changed with no run or a waiting one.
    const bool resultsFree = idle || waiting;

    c.start = !reading;
    c.pause = run;
    c.step = !reading;
    c.plot = resultsFree;
    c.timeSeries = resultsFree && in.timeSeriesInstalled && in.timeSeriesUnlocked;
    c.report = resultsFree && in.reportList;
    c.outputSps = resultsFree;

    // The survey is replaced only with no run: New, Open, Recent and the
    // defaults loads. Saving registers option sets: only while the worker waits.
    c.newProject = idle;
    c.openProject = idle;
    c.recentProjects = idle;
    c.saveProject = resultsFree;
    c.saveProjectAs = resultsFree;
    c.deleteProject = !reading;
    c.exit = true;
    c.saveProjectDefaults = !reading;
    c.saveComputeDefaults = !reading;
    c.loadProjectDefaults = idle;
    c.loadComputeDefaults = idle;

    // A change of a used list frees the compute report list the worker
    // writes into, and a folder change empties a used list.
    c.filePages = idle;
    c.outputPanel = !reading;
    // Options changed during a run take effect at the next wait.
    c.optionEdits = !reading;
    c.depthOptions = idle;
    c.listSelection = !reading;
    c.listRecordEdits = resultsFree;
    return c;
}
