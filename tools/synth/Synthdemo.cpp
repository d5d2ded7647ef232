#include "synth/Synthdemo.h"

#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Stringutils.h"
#include "input/Datafiles.h"
#include "project/Lodrexprojectmanager.h"
#include "synth/Synthpositions.h"
#include "synth/Synthsurvey.h"

#include <cmath>
#include <filesystem>

namespace synth {

namespace {

// The survey's layout.
constexpr double kOriginEasting = 420000.0;
constexpr double kOriginNorthing = 6410000.0;
constexpr int kReceiverLines = 3;
constexpr double kFirstReceiverLine = 5001;
constexpr double kReceiverLineSpacing = 400;
constexpr int kStationsPerLine = 41;
constexpr double kFirstStation = 1001;
constexpr double kStationSpacing = 50;
constexpr int kTransponderEvery = 2;      // stations 1001, 1003, ...
constexpr double kTransponderScatter = 3; // m, sd of the deployment error per axis

constexpr int kSourceLines = 19;
constexpr double kFirstSourceLine = 2001;
constexpr double kSourceLineSpacing = 150;
constexpr double kSourceReach = 1000; // m beyond the receiver area
constexpr double kShotSpacing = 30;
constexpr int kFirstDay = 201;
constexpr int kFirstSecond = 7 * 3600;
constexpr int kShotInterval = 10;    // s
constexpr int kLineChangeTime = 600; // s between two source lines

constexpr uint64_t kGeometrySeed = 20240601;
constexpr uint64_t kObservationSeed = 20240602;

// Water depth at a place: a gently sloping seabed.
double Seabed(double e, double n) {
    return 90.0 + 0.01 * (e - kOriginEasting) + 0.02 * (n - kOriginNorthing);
}

double Tenths(double v) {
    return std::round(v * 10.0) / 10.0;
}

void Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

} // namespace

DemoSurvey MakeDemoSurvey() {
    DemoSurvey s;
    Rng rng(kGeometrySeed);
    s.truth.water_velocity = 1500;
    s.truth.source_depth = 6;
    s.truth.pick_delay_ms = 4;

    for (int i = 0; i < kReceiverLines; ++i) {
        const double line = kFirstReceiverLine + i;
        s.lines.push_back(line);
        const double northing = kOriginNorthing + kReceiverLineSpacing * i;
        for (int j = 0; j < kStationsPerLine; ++j) {
            receiver_struct r;
            r.line = line;
            r.number = kFirstStation + j;
            r.index = 1;
            CopyToCharBuffer("G1", r.point_code, sizeof r.point_code);
            CopyToCharBuffer("   0 0.0   0 0", r.static_to_uphole_text,
                             sizeof r.static_to_uphole_text);
            r.preplot_easting = kOriginEasting + kStationSpacing * j;
            r.preplot_northing = northing;
            r.depth_known = true;
            r.water_depth =
                static_cast<float>(Tenths(Seabed(r.preplot_easting, r.preplot_northing)));
            r.preplot_depth = r.water_depth;
            r.elevation = -r.water_depth;
            CopyToCharBuffer(Format("%6.1f%9s", static_cast<double>(r.elevation), ""), r.tail_text,
                             sizeof r.tail_text);
            s.receivers.push_back(r);

            if (j % kTransponderEvery != 0)
                continue;
            TruthTransponder t;
            t.line = line;
            t.number = r.number;
            t.index = 1;
            t.easting = r.preplot_easting + rng.Normal() * kTransponderScatter;
            t.northing = r.preplot_northing + rng.Normal() * kTransponderScatter;
            t.depth = Seabed(t.easting, t.northing) + rng.Uniform(-0.5, 0.5);
            t.cable_offset = t.number; // transponders are matched to receivers by ID
            s.truth.transponders.push_back(t);
        }
    }

    // Shot lines east-west over the receiver area, shot in turn in opposite
    // directions; positions on the 0.1 m grid and depths in whole metres, as
    // the source file holds them.
    const double west = kOriginEasting - kSourceReach;
    const double east = kOriginEasting + kStationSpacing * (kStationsPerLine - 1) + kSourceReach;
    const int shots = static_cast<int>(std::floor((east - west) / kShotSpacing)) + 1;
    const double south = kOriginNorthing - kSourceReach - 50;
    int64_t clock = kFirstSecond;
    for (int i = 0; i < kSourceLines; ++i) {
        const double northing = south + kSourceLineSpacing * i;
        const bool reverse = i % 2 == 1;
        for (int k = 0; k < shots; ++k) {
            const int j = reverse ? shots - 1 - k : k;
            source_struct src;
            src.line = kFirstSourceLine + i;
            src.point = 1001 + j;
            src.easting = Tenths(west + kShotSpacing * j + rng.Uniform(-2.0, 2.0));
            src.northing = Tenths(northing + rng.Uniform(-2.0, 2.0));
            src.water_depth = std::round(Seabed(src.easting, src.northing));
            src.working_depth = s.truth.source_depth;
            src.day = static_cast<int32_t>(kFirstDay + clock / 86400);
            src.seconds = static_cast<int32_t>(clock % 86400);
            s.truth.sources.push_back(src);
            clock += kShotInterval;
        }
        clock += kLineChangeTime;
    }

    ObservationOptions o;
    o.seed = kObservationSeed;
    o.max_horizontal_range = 900;
    o.pick_noise_ms = 0.5;
    o.blunder_count = 12;
    o.blunder_pick_ms = 120;
    s.events = SimulateEvents(s.truth, o);
    return s;
}

std::string DemoDataFileName(double line) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
    // "literal" + string at -O2.
    std::string name = "line";
    name += FormatGeneral(line);
    name += ".fb";
    return name;
}

lodrex_parms_struct DemoProject(const DemoSurvey& survey) {
    const ProjectManager pm;
    lodrex_parms_struct p;
    pm.SetDefaults(p, ScreenGeometry{1366, 768, 0, 0});
    // The built-in pick plot placement is a 200 x 100 window over the main window; the demo
    // opens it beside the main window, below the network plot, large enough to read. The
    // main window ends a gap short of the network plot, so neither covers the other's
    // title-bar buttons, and the file pages' panels split it in half.
    p.Wp.Width = p.Network_Wp.Left - p.Wp.Left - 10;
    for (int32_t& width : p.Panel_Width)
        width = p.Wp.Width / 2;
    p.Wp.Height = 640;
    p.Network_Wp.Height = 330;
    p.Pick_Wp.Top = 370;
    p.Pick_Wp.Left = p.Network_Wp.Left;
    p.Pick_Wp.Height = 380;
    p.Pick_Wp.Width = p.Network_Wp.Width;

    // Folders relative to the application folder, where the demo runs.
    p.Src_Folder = kDemoSourceFolder;
    p.Src_Files = {kDemoSourceFile};
    p.Rx_Folder = kDemoReceiverFolder;
    p.Rx_Files = {kDemoReceiverFile};
    p.Rx_Indexes = {0};
    p.Fb_Folder = kDemoDataFolder;
    p.Fb_Files.clear();
    p.Fb_Indexes.clear();
    for (double line : survey.lines) {
        p.Fb_Files.push_back(DemoDataFileName(line));
        p.Fb_Indexes.push_back(0);
    }
    p.Fb_Formats = {MakeFormat(kFileFormatMarivaneSps21)};
    p.Source_Matching = 2; // time and ID
    p.Transponder_Matching = kTransponderMatchingIdNumber;

    // Picks only: a cubic pick polynomial, near offsets gated (no low-order
    // polynomial follows the range curve where the pick time nears the
    // vertical travel time), automatic rejection at 99 %.
    p.Poly_Order = 3;
    p.Default_Fb_Sd = 5;
    p.Max_Iterations = 30;
    p.Convergence = 0.01f;
    p.Confidence = 4;
    p.Power = 4;
    p.Test_Type = 1;
    p.Min_Pick_Time = 180;
    p.Max_Pick_Time = 9999;
    p.Max_Delta_Pos = 50;
    p.Max_Sma = 5;
    p.Max_Extrel = 5;
    p.Max_Uv = 3;
    p.Max_Symmetry = 60;
    p.Use_Pinger_Depth = true;
    p.Pinger_Depth = static_cast<float>(survey.truth.source_depth);

    p.Output_Folder = kDemoOutputFolder;
    p.Rx_Int = 150; // transponders stand 100 m apart
    p.Suffix.clear();
    // A character, not a literal: GCC 12 warns falsely (-Wrestrict) at -O2 on the literal.
    p.Index_Override.assign(1, '1');
    p.Interpolation = 1; // unsolved receivers
    p.Interp_Model = 5;
    p.Interp_Poly_Order = 3;
    p.Interpolate_Distance = 350;
    p.Extrapolate_Distance = 50;
    p.Output_Receivers = 0;
    p.Instr_Codes = {"HG"};
    p.SPS_Output_Format = 2;
    return p;
}

bool WriteDemoSurvey(const std::string& folder, std::string* error) {
    const DemoSurvey s = MakeDemoSurvey();
    for (const char* sub : {kDemoSourceFolder, kDemoReceiverFolder, kDemoDataFolder,
                            kDemoOutputFolder, kDemoProjectFolder}) {
        std::error_code ec;
        std::filesystem::create_directories(JoinPath(folder, sub), ec);
        if (!DirectoryExists(JoinPath(folder, sub))) {
            Fail(error, "cannot create " + JoinPath(folder, sub));
            return false;
        }
    }

    PositionFileOptions files;
    files.revision = 2;
    files.ending = LineEnding::CRLF;
    if (!WriteSpsSourceFile(JoinPath(JoinPath(folder, kDemoSourceFolder), kDemoSourceFile),
                            s.truth.sources, files) ||
        !WriteSpsReceiverFile(JoinPath(JoinPath(folder, kDemoReceiverFolder), kDemoReceiverFile),
                              s.receivers, files)) {
        Fail(error, "cannot write the position files");
        return false;
    }

    const fbformat_struct format = MakeFormat(kFileFormatMarivaneSps21);
    for (double line : s.lines) {
        ObservationContent content;
        content.picks = true;
        for (std::size_t t = 0; t < s.truth.transponders.size(); ++t)
            if (s.truth.transponders[t].line == line)
                content.transponders.push_back(static_cast<int>(t));
        const std::string path =
            JoinPath(JoinPath(folder, kDemoDataFolder), DemoDataFileName(line));
        if (!WriteObservationFile(path, format, s.truth, s.events, content, nullptr, error))
            return false;
    }

    std::size_t blunders = 0;
    for (const TruthEvent& e : s.events)
        blunders += e.blunder ? 1 : 0;
    std::string truth = "# Lodrex demo survey: true transponder positions (metres, depth below the "
                        "sea surface)\n";
    truth += Format("position_tolerance_m %.3f\n", kDemoPositionTolerance);
    truth += Format("water_velocity_m_s %.1f\n", s.truth.water_velocity);
    truth += Format("source_depth_m %.1f\n", s.truth.source_depth);
    truth += Format("pick_delay_ms %.1f\n", s.truth.pick_delay_ms);
    truth += Format("sources %zu\npicks %zu\nblunders %zu\n", s.truth.sources.size(),
                    s.events.size(), blunders);
    truth += Format("transponders %zu\n# line number index easting northing depth\n",
                    s.truth.transponders.size());
    for (const TruthTransponder& t : s.truth.transponders)
        truth += Format("%.0f %.0f %d %.3f %.3f %.3f\n", t.line, t.number, t.index, t.easting,
                        t.northing, t.depth);
    int errorNumber = 0;
    if (!WriteFileSafely(JoinPath(folder, kDemoTruthFile), truth, false, &errorNumber)) {
        Fail(error, "cannot write " + JoinPath(folder, kDemoTruthFile));
        return false;
    }

    lodrex_parms_struct project = DemoProject(s);
    const std::string projectPath =
        JoinPath(JoinPath(folder, kDemoProjectFolder), kDemoProjectFile);
    if (!ProjectManager().SaveProject(projectPath, ProductVersionNumber(), project, true)) {
        Fail(error, "cannot write " + projectPath);
        return false;
    }
    return true;
}

} // namespace synth
