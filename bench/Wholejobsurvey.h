#pragma once
// The whole-job survey of the benchmarks, generated the same way from the
// same seeds wherever it is used: 20 receiver lines 500 m apart, 200 stations
// 50 m apart on each, a transponder on every other station; shot lines 100 m
// apart with a shot every 50 m over the whole area and 2 km around it, each
// transponder hearing the shots within 2 km (about 2,500 picks). One CSV data
// file per receiver line, and a project with the demo's options.
//
// The window benchmarks take the same transponders and about as many picks
// with thirteen times the shots (DenseShots): a shot every 12.5 m on lines
// 30 m apart, 502,650 in all, each transponder hearing those within 539 m,
// as a survey of that many shots gives the network plot to draw.
#include "common/Stringutils.h"
#include "project/Lodrexprojectmanager.h"
#include "synth/Synthdemo.h"
#include "synth/Synthobservations.h"
#include "synth/Synthpositions.h"
#include "synth/Synthsurvey.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace benchsurvey {

constexpr int kReceiverLines = 20;
constexpr double kFirstReceiverLine = 5001;
constexpr double kReceiverLineSpacing = 500;
constexpr int kStationsPerLine = 200;
constexpr double kFirstStation = 1001;
constexpr double kStationSpacing = 50;
constexpr double kHearingRange = 2000;
constexpr double kShotSpacing = 50;
constexpr double kShotLineSpacing = 100;
constexpr double kOriginEasting = 500000;
constexpr double kOriginNorthing = 6200000;
constexpr double kWaterDepth = 100;

// The shots and how far a transponder hears them.
struct WholeJobShots {
    double shot_spacing = kShotSpacing;     // m, along a shot line
    double line_spacing = kShotLineSpacing; // m, between shot lines
    double hearing_range = kHearingRange;   // m
};

// About 502,650 shots, and about 2,435 picks a transponder as the default.
inline WholeJobShots DenseShots() {
    WholeJobShots s;
    s.shot_spacing = 12.5;
    s.line_spacing = 30;
    // The default's picks a transponder, pi r^2 / (12.5 m x 30 m) = pi 2000^2
    // / (50 m x 100 m): r^2 = 2000^2 x 375 / 5000.
    s.hearing_range = 539;
    return s;
}

// What the generation made.
struct WholeJobSurveyMade {
    std::size_t shots = 0;
    std::size_t receivers = 0;
    std::size_t transponders = 0;
    std::size_t picks = 0;
    std::size_t dataFiles = 0;
    std::uintmax_t dataBytes = 0;
};

// Writes the survey's files under folder (Sources, Receivers, Data, Output,
// Project) and its project file; false with what failed in error.
inline bool WriteWholeJobSurvey(const std::filesystem::path& folder, const std::string& project,
                                const std::string& outputFolder, WholeJobSurveyMade* made,
                                std::string* error, const WholeJobShots& shots = {}) {
    namespace fs = std::filesystem;
    auto fail = [error](const std::string& what) {
        if (error)
            *error = what;
        return false;
    };
    for (const char* sub : {"Sources", "Receivers", "Data", "Output", "Project"})
        fs::create_directories(folder / sub);

    // The shots: parallel lines alternating in direction, centred on the
    // receiver area. The transponders are placed below, on a grid of
    // lines the simple survey does not make.
    const double alongSpan = (kStationsPerLine - 1) * kStationSpacing;
    const double acrossSpan = (kReceiverLines - 1) * kReceiverLineSpacing;
    const double centreE = kOriginEasting + alongSpan / 2;
    const double centreN = kOriginNorthing + acrossSpan / 2;
    synth::SimpleSurveyOptions so;
    so.transponder_count = 0;
    so.parallel_lines =
        2 * static_cast<int>(std::ceil((acrossSpan / 2 + kHearingRange) / shots.line_spacing));
    so.crossing_lines = 0;
    so.shots_per_line =
        static_cast<int>(std::ceil((alongSpan + 2 * kHearingRange) / shots.shot_spacing)) + 1;
    so.shot_spacing = shots.shot_spacing;
    so.line_spacing = shots.line_spacing;
    so.shot_interval_s = 5;
    so.origin_easting = centreE;
    so.origin_northing = centreN;
    so.water_depth = kWaterDepth;
    synth::SurveyTruth truth = synth::MakeSimpleSurveyTruth(so);
    truth.pick_delay_ms = 4;

    // Transponders and the preplot, as the demo lays them out: the
    // transponders are matched to receivers by ID.
    synth::DemoSurvey layout;
    synth::Rng rng(20261214);
    for (int i = 0; i < kReceiverLines; ++i) {
        const double line = kFirstReceiverLine + i;
        layout.lines.push_back(line);
        for (int j = 0; j < kStationsPerLine; ++j) {
            receiver_struct r;
            r.line = line;
            r.number = kFirstStation + j;
            r.index = 1;
            CopyToCharBuffer("G1", r.point_code, sizeof r.point_code);
            CopyToCharBuffer("   0 0.0   0 0", r.static_to_uphole_text,
                             sizeof r.static_to_uphole_text);
            r.preplot_easting = kOriginEasting + kStationSpacing * j;
            r.preplot_northing = kOriginNorthing + kReceiverLineSpacing * i;
            r.depth_known = true;
            r.water_depth = static_cast<float>(kWaterDepth);
            r.preplot_depth = kWaterDepth;
            r.elevation = static_cast<float>(-kWaterDepth);
            CopyToCharBuffer(Format("%6.1f%9s", static_cast<double>(r.elevation), ""), r.tail_text,
                             sizeof r.tail_text);
            layout.receivers.push_back(r);
            if (j % 2 != 0)
                continue;
            synth::TruthTransponder t;
            t.line = line;
            t.number = r.number;
            t.index = 1;
            t.easting = r.preplot_easting + rng.Normal() * 3;
            t.northing = r.preplot_northing + rng.Normal() * 3;
            t.depth = kWaterDepth + rng.Uniform(-1.0, 1.0);
            t.cable_offset = t.number;
            layout.truth.transponders.push_back(t);
        }
    }
    layout.truth.source_depth = truth.source_depth;

    synth::PositionFileOptions files;
    if (!synth::WriteSpsSourceFile((folder / "Sources" / "survey.s").string(), truth.sources,
                                   files) ||
        !synth::WriteSpsReceiverFile((folder / "Receivers" / "survey.r").string(), layout.receivers,
                                     files))
        return fail("cannot write the position files");

    // One data file per receiver line, each simulated and written on a
    // thread of its own from its own seed: the survey's picks never stand
    // in memory all at once.
    const fbformat_struct format =
        synth::MakeFormat(kFileFormatUser1, "dhSsRrnx", kFormatDelimited, ",");
    std::atomic<int> next{0};
    std::atomic<std::size_t> written{0};
    std::mutex failMutex;
    std::string failure;
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < kReceiverLines;) {
            synth::SurveyTruth lineTruth;
            lineTruth.water_velocity = truth.water_velocity;
            lineTruth.source_depth = truth.source_depth;
            lineTruth.pick_delay_ms = truth.pick_delay_ms;
            lineTruth.sources = truth.sources;
            for (const synth::TruthTransponder& t : layout.truth.transponders)
                if (t.line == layout.lines[static_cast<std::size_t>(i)])
                    lineTruth.transponders.push_back(t);
            synth::ObservationOptions oo;
            oo.seed = 1000 + static_cast<uint64_t>(i);
            oo.max_horizontal_range = shots.hearing_range;
            oo.pick_noise_ms = 0.5;
            const std::vector<synth::TruthEvent> events = synth::SimulateEvents(lineTruth, oo);
            const std::string path =
                (folder / "Data" / synth::DemoDataFileName(layout.lines[std::size_t(i)])).string();
            std::string error;
            if (!synth::WriteObservationFile(path, format, lineTruth, events, {}, nullptr,
                                             &error)) {
                std::lock_guard lock(failMutex);
                failure = path + ": " + error;
            }
            written += events.size();
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned k = 0; k < n; ++k)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    if (!failure.empty())
        return fail("cannot write " + failure);

    // The demo's compute and output options on this survey's files.
    lodrex_parms_struct p = synth::DemoProject(layout);
    p.Src_Folder = (folder / "Sources").string();
    p.Src_Files = {"survey.s"};
    p.Rx_Folder = (folder / "Receivers").string();
    p.Rx_Files = {"survey.r"};
    p.Rx_Indexes = {0};
    p.Fb_Folder = (folder / "Data").string();
    p.Fb_Formats = {format};
    p.Output_Folder = outputFolder;
    if (made) {
        made->shots = truth.sources.size();
        made->receivers = layout.receivers.size();
        made->transponders = layout.truth.transponders.size();
        made->picks = written;
        made->dataFiles = p.Fb_Files.size();
        for (const std::string& name : p.Fb_Files)
            made->dataBytes += fs::file_size(folder / "Data" / name);
    }
    if (!ProjectManager().SaveProject(project, ProductVersionNumber(), p, true))
        return fail("cannot write " + project);
    return true;
}

} // namespace benchsurvey
