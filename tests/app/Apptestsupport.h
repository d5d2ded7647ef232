#pragma once
// Helpers of the workflow tests: small SPS and data files, a recorder of the
// main-window hooks, a fixture with a core in a temporary application
// folder and the demo project read in place.
#include "app/Fbmaincore.h"
#include "app/Inputreading.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "project/Lodrexprojectmanager.h"
#include "synth/Synthpositions.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace apptest {

inline source_struct Shot(int day, int seconds, double line, double point, double easting = 0,
                          double northing = 0) {
    source_struct s;
    s.day = day;
    s.seconds = seconds;
    s.line = line;
    s.point = point;
    s.easting = easting;
    s.northing = northing;
    return s;
}

inline receiver_struct Receiver(double line, double number, int index = 1, const char* code = "",
                                double easting = 0, double northing = 0) {
    receiver_struct r;
    r.line = line;
    r.number = number;
    r.index = index;
    CopyToCharBuffer(code, r.point_code, sizeof r.point_code);
    r.preplot_easting = easting;
    r.preplot_northing = northing;
    r.depth_known = true;
    r.water_depth = 100;
    return r;
}

// SPS revision 2.1 files with their header, so the revision is detected.
inline void WriteSources(const std::string& path, const SourceVector& sources) {
    ASSERT_TRUE(synth::WriteSpsSourceFile(path, sources, {}));
}
inline void WriteReceivers(const std::string& path, const ReceiverVector& receivers) {
    ASSERT_TRUE(synth::WriteSpsReceiverFile(path, receivers, {}));
}

inline fbformat_struct Delimited(const std::string& text, int fileFormat = kFileFormatUser1) {
    fbformat_struct f;
    CopyToCharBuffer(text, f.format, sizeof f.format);
    CopyToCharBuffer(",", f.delimiter, sizeof f.delimiter);
    f.field_type = kFormatDelimited;
    f.file_format = fileFormat;
    return f;
}

// One "dhSsRrnTx" record: a pick of the shot at a transponder.
inline std::string PickRecord(const source_struct& s, double line, double number, double value) {
    return Format("%d,%02d:%02d:%02d,%s,%s,%s,%s,1,T,%s\n", s.day, s.seconds / 3600,
                  (s.seconds / 60) % 60, s.seconds % 60, FormatGeneral(s.line).c_str(),
                  FormatGeneral(s.point).c_str(), FormatGeneral(line).c_str(),
                  FormatGeneral(number).c_str(), FormatGeneral(value).c_str());
}

class RecordingHooks : public MainWindowHooks {
public:
    void ReadingStarted() override { ++readingStarted; }
    void ReadingFinished() override { ++readingFinished; }
    void ShowWarnings(const std::vector<std::string>& lines) override { warnings = lines; }
    void ShowProjectFileMoveLog(const std::vector<std::string>& lines) override { moveLog = lines; }
    void TransponderListCleared() override { ++listCleared; }
    void RefreshTransponderList() override { ++listRefreshed; }
    void EnableTimeSeries() override { ++timeSeriesEnabled; }
    void ClosePlots() override { ++plotsClosed; }
    void ShowNetworkPlot() override { ++networkPlotShown; }
    void ProjectSavedAs() override { ++savedAs; }
    void ProjectLoaded() override { ++loaded; }
    void ShowFilePage(int page) override { pagesShown.push_back(page); }
    void OpenOptionGroup(int group) override { groups.push_back(group); }
    void RecentProjectsChanged(const std::vector<std::string>& list) override { recent = list; }
    void RepaintWhileBusy() override {
        ++repaints;
        if (onRepaint)
            onRepaint();
    }
    void RunStateChanged() override {
        ++runStateChanged;
        if (core)
            runStates.push_back(core->RunState());
    }
    bool ChooseSaveProjectPath(std::string& path) override {
        path = savePath;
        return !savePath.empty();
    }

    int readingStarted = 0, readingFinished = 0, listCleared = 0, listRefreshed = 0;
    int timeSeriesEnabled = 0, plotsClosed = 0, networkPlotShown = 0, savedAs = 0, loaded = 0;
    std::vector<int> groups, pagesShown;
    std::vector<std::string> warnings, moveLog, recent;
    std::string savePath; // answer of the save dialog; empty: cancelled
    int runStateChanged = 0;
    int repaints = 0;                  // RepaintWhileBusy calls
    std::function<void()> onRepaint;   // run at each of them when set
    const TFBMainCore* core = nullptr; // when set, RunStateChanged records its state
    std::vector<ComputeRunState> runStates;
};

// The demo project read from the source tree into core's record, its
// folders pointed there, and the used-file lists filled from it.
inline void LoadDemoInPlace(TFBMainCore& core) {
    const std::string demo = testsupport::DemoFolder().string();
    double version = 0;
    lodrex_parms_struct& p = core.Parms();
    ASSERT_TRUE(ProjectManager().LoadProject(demo + "/Project/demo.fbp", version, p));
    p.Src_Folder = demo + "/Sources";
    p.Rx_Folder = demo + "/Receivers";
    p.Fb_Folder = demo + "/Data";
    UsedFileList lists[kFilePageCount];
    UsedFilesFromRecord(p, version, false, lists);
    for (int page = 0; page < kFilePageCount; ++page)
        core.UsedFiles(page) = lists[page];
}

// A core whose application folder is a fresh temporary folder.
class CoreFixture : public ::testing::Test {
protected:
    CoreFixture() { core.SetHooks(&hooks); }

    std::string File(const std::string& name, const std::string& content) {
        const std::string path = dir.File(name);
        testsupport::WriteFile(path, content);
        return path;
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const Ui::ScriptedMessage& m : bridge.Messages())
            texts.push_back(m.text);
        return texts;
    }
    void Use(int page, std::vector<UsedFileItem> items) {
        core.UsedFiles(page) = std::move(items);
        core.UsedFilesChanged();
    }

    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    testsupport::TempDir dir;
    RecordingHooks hooks;
    TFBMainCore core{dir.Path().string()};
};

} // namespace apptest
