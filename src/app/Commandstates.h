#pragma once
// Which commands of the main window may be used, decided from one run state.
//
// The worker reads and writes the survey, the option sets and the compute
// report list without locks while it computes, so everything that changes
// them waits until no run is under way or the worker waits (paused or in
// step mode). While inputs are read the core pumps events, so nothing that
// starts another reading or replaces the survey may run meanwhile.
#include <string>

enum class RunState {
    Idle,       // neither reading nor computing
    Reading,    // all inputs are being read
    RunActive,  // a worker computes
    RunWaiting, // a worker waits, paused or in step mode
};

// How the worker of a run stands, as the Start, Pause and Step buttons show it.
enum class RunButtonsState {
    NoWorker,
    Running,
    Paused,   // suspended by Pause
    StepMode, // waiting or computing one transponder at a time
};

struct RunButtons {
    std::string startCaption; // "Start", or "Stop" while a run exists
    std::string pauseCaption; // "Pause", or "Resume" when paused or in step mode
    std::string stepCaption;  // always "Step"
    bool pauseEnabled = false;
};
RunButtons RunButtonsFor(RunButtonsState state);

struct CommandInputs {
    RunState state = RunState::Idle;
    bool timeSeriesInstalled = false; // a chart opener is installed
    bool timeSeriesUnlocked = false;  // statistics were read or a run started
    bool reportList = false;          // a compute report list exists
};

struct CommandStates {
    // Tool bar.
    bool start = false; // Start, or Stop while a run exists
    bool pause = false;
    bool step = false;
    bool plot = false;
    bool timeSeries = false;
    bool report = false;
    bool outputSps = false;
    // File menu.
    bool newProject = false;
    bool openProject = false;
    bool recentProjects = false;
    bool saveProject = false;
    bool saveProjectAs = false;
    bool deleteProject = false;
    bool exit = false;
    // Tools menu.
    bool saveProjectDefaults = false;
    bool loadProjectDefaults = false;
    bool saveComputeDefaults = false;
    bool loadComputeDefaults = false;
    // Pages and edits.
    bool filePages = false;   // folder edits, file lists, formats, first records
    bool optionEdits = false; // the option groups but the depth options
    bool depthOptions =
        false; // compute/use cable depth, cable depth, use pinger depth, pinger depth
    bool outputPanel = false;   // output folder, suffix, codes, interpolation
    bool listSelection = false; // selections, Compute, Do Not Compute
    bool listRecordEdits =
        false; // Mark as Solved/Failed, Constrain, Unconstrain, List Observations
};

// The run state the buttons show; pauseRequested and stepMode are the worker's.
RunButtonsState RunButtonsStateOf(bool workerExists, bool pauseRequested, bool stepMode);

CommandStates CommandStatesFor(const CommandInputs& in);
