// Reading all inputs of a generated survey through TFBMainCore::LoadInputs:
// 1,000,000 sources in four SPS files, 10,000 preplot receivers and
// 2,000,000 first-break picks in four data files, with the project's
// statistics files. Arg(1) is that survey, Arg(4) a quarter of it: a step
// that is linear costs the same per record at both sizes.
//
// Printed per step: its time ("..._ms"), its time per record ("..._ns/rec",
// per source, receiver, observation or transponder), and its time over that
// of the reader alone on the same files ("..._x_reader"), which shows what
// the workflow adds to the readers' own cost.
#include "app/Fbmaincore.h"
#include "common/Contentfingerprint.h"
#include "common/Uibridge.h"
#include "input/Datafiles.h"
#include "input/Datasource.h"
#include "input/Lodrexutils.h"
#include "input/Observationstatsfiles.h"
#include "input/Positionfiles.h"
#include "input/Transponderstatsfiles.h"
#include "synth/Synthobservations.h"
#include "synth/Synthpositions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A silent bridge that keeps the time of every status text: the steps of
// the reading announce themselves there.
class TimingBridge final : public Ui::UiBridge {
public:
    int ShowMessage(const std::string& text, Ui::MessageKind, int) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return Ui::idOK;
    }
    Ui::Cursor GetCursor() override { return Ui::Cursor::Default; }
    void SetCursor(Ui::Cursor) override {}
    void Synchronize(const std::function<void()>& fn) override { fn(); }
    void ProcessMessages() override {}
    void SetStatusText(const std::string& text) override { marks.emplace_back(Clock::now(), text); }
    int AskSpsRevision(const std::string&, const std::string&) override { return 1; }

    std::vector<std::pair<Clock::time_point, std::string>> marks;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Steps {
    double sources = 0, receivers = 0, data = 0, preplot = 0, transponderStats = 0,
           observationStats = 0;
};

// Each step runs from its progress text to the text that follows it.
Steps StepsOf(const TimingBridge& bridge) {
    Steps s;
    const auto& m = bridge.marks;
    for (std::size_t i = 0; i + 1 < m.size(); ++i) {
        const double ms = Ms(m[i + 1].first - m[i].first);
        const std::string& text = m[i].second;
        if (text == "Reading source files")
            s.sources += ms;
        else if (text == "Reading receiver files")
            s.receivers += ms;
        else if (text == "Reading data files")
            s.data += ms;
        else if (text == "Reading transponder stats")
            s.transponderStats += ms;
        else if (text == "Reading observation stats")
            s.observationStats += ms;
        else if (m[i + 1].second == "Reading transponder stats")
            s.preplot += ms; // after the data step's text went back
    }
    return s;
}

class BenchSurvey {
public:
    explicit BenchSurvey(int scale) {
        installer_ = std::make_unique<Ui::BridgeInstaller>(bridge);
        folder_ = std::filesystem::temp_directory_path() /
                  ("lodrex_loadinputs_bench_" + std::to_string(static_cast<long>(getpid())) + "_" +
                   std::to_string(scale));
        std::filesystem::create_directories(folder_);
        const auto start = Clock::now();

        // 100 source lines shot one way and back, a line of transponders
        // along the middle, 24 more preplot lines of 400 receivers.
        synth::SimpleSurveyOptions so;
        so.parallel_lines = 100;
        so.crossing_lines = 0;
        so.shots_per_line = 10000 / scale;
        so.shot_interval_s = 5;
        so.transponder_count = 400 / scale;
        so.transponder_line = 4001;
        so.transponder_spacing = 250;
        so.first_transponder_id = 1001;
        so.transponder_scatter = 0;
        so.origin_easting = 500000 - 0.5 * (so.transponder_count - 1) * so.transponder_spacing;
        truth_ = synth::MakeSimpleSurveyTruth(so);
        synth::ObservationOptions oo;
        oo.max_horizontal_range = 2500;
        oo.max_events = 2000000 / std::size_t(scale);
        events_ = synth::SimulateEvents(truth_, oo);

        lodrex_parms_struct p;
        ProjectManager().SetDefaults(p, {1920, 1080, 0, 0});
        p.Src_Folder = p.Rx_Folder = p.Fb_Folder = folder_.string();
        p.Source_Matching = 0;
        p.Fb_Formats = {synth::MakeFormat(kFileFormatMarivaneSps21)};

        const std::size_t parts = 4;
        const std::size_t n = truth_.sources.size();
        for (std::size_t k = 0; k < parts; ++k) {
            const SourceVector part(truth_.sources.begin() + long(n * k / parts),
                                    truth_.sources.begin() + long(n * (k + 1) / parts));
            const std::string name = "sources" + std::to_string(k) + ".s";
            Check(synth::WriteSpsSourceFile(Path(name), part, {}), name);
            p.Src_Files.push_back(name);
        }

        synth::PositionSurveyOptions po;
        po.sourceLines = 1;
        po.shotsPerLine = 1;
        po.receiverLines = 24 / scale;
        po.receiversPerLine = 400;
        po.multiIndexShare = 0;
        ReceiverVector preplot = synth::GeneratePositionSurvey(po).receivers;
        for (const synth::TruthTransponder& t : truth_.transponders) {
            receiver_struct r;
            r.line = t.line;
            r.number = t.number;
            r.index = 1;
            r.preplot_easting = t.easting;
            r.preplot_northing = t.northing;
            r.depth_known = true;
            r.water_depth = 100;
            preplot.push_back(r);
        }
        Check(synth::WriteSpsReceiverFile(Path("preplot.r"), preplot, {}), "preplot.r");
        p.Rx_Files = {"preplot.r"};
        receiverCount_ = preplot.size();

        std::vector<synth::ObservationFileSpec> specs;
        for (std::size_t k = 0; k < parts; ++k) {
            synth::ObservationFileSpec spec;
            spec.name = "picks" + std::to_string(k) + ".txt";
            spec.format = p.Fb_Formats[0];
            spec.content.transponders.clear();
            for (int t = int(k) * so.transponder_count / int(parts);
                 t < (int(k) + 1) * so.transponder_count / int(parts); ++t)
                spec.content.transponders.push_back(t);
            specs.push_back(spec);
            p.Fb_Files.push_back(spec.name);
            p.Fb_Indexes.push_back(0);
        }
        synth::GeneratedObservationFiles generated;
        std::string error;
        Check(synth::WriteObservationFiles(folder_.string(), truth_, events_, specs, generated,
                                           &error),
              error);
        for (const auto& f : generated.files)
            observationCount_ += f.size();
        dataPaths_ = generated.paths;
        dataFormat_ = p.Fb_Formats[0];

        project_ = Path("survey.fbp");
        Check(ProjectManager().SaveProject(project_, ProductVersionNumber(), p), project_);
        core_ = std::make_unique<TFBMainCore>(folder_.string());
        Check(core_->OpenProject(project_) && !core_->InputsStale(), "opening the project");
        // Statistics beside the project, as a computed survey has them.
        Check(core_->WriteTransponderStats() && core_->WriteObservationStats(), "statistics");
        std::fprintf(stderr,
                     "scale 1/%d: %zu sources, %zu receivers, %zu observations, %zu "
                     "transponders generated in %.1f s\n",
                     scale, truth_.sources.size(), receiverCount_, observationCount_,
                     core_->Transponders().size(), Ms(Clock::now() - start) / 1000);
    }

    ~BenchSurvey() {
        core_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    static void Check(bool ok, const std::string& what) {
        if (!ok) {
            std::fprintf(stderr, "load-inputs benchmark: %s failed\n", what.c_str());
            std::abort();
        }
    }

    TimingBridge bridge;
    std::unique_ptr<Ui::BridgeInstaller> installer_;
    std::filesystem::path folder_;
    synth::SurveyTruth truth_;
    std::vector<synth::TruthEvent> events_;
    std::size_t receiverCount_ = 0;
    std::size_t observationCount_ = 0;
    std::vector<std::string> dataPaths_;
    fbformat_struct dataFormat_;
    std::string project_;
    std::unique_ptr<TFBMainCore> core_;
};

// One survey on disk and in memory at a time.
BenchSurvey& Survey(int scale) {
    static std::unique_ptr<BenchSurvey> survey;
    static int current = 0;
    if (!survey || current != scale) {
        survey.reset();
        survey = std::make_unique<BenchSurvey>(scale);
        current = scale;
    }
    return *survey;
}

// What the readers alone fill, kept from one call to the next as the
// core's vectors are.
struct ReaderVectors {
    SourceVector sources;
    ReceiverVector receivers;
    ObservationVector observations;
    ReceiverVector transponders;
};

// The readers alone on the same files, as the steps call them.
Steps ReadersAlone(BenchSurvey& b, ReaderVectors& v) {
    TFBMainCore& core = *b.core_;
    Steps s;
    SourceVector& sources = v.sources;
    sources.clear();
    auto t0 = Clock::now();
    std::vector<sf_struct> table;
    for (const std::string& name : core.Parms().Src_Files) {
        table.push_back({b.Path(name), 0});
        ReadSpsFirstShotTime(table.back().file_name, &table.back().first_time);
    }
    for (std::size_t i = 0; i < table.size(); ++i)
        ReadSpsSourceFile(table[i].file_name, int32_t(i), sources, 2, 2, 10);
    s.sources = Ms(Clock::now() - t0);

    ReceiverVector& receivers = v.receivers;
    receivers.clear();
    t0 = Clock::now();
    ReadSpsReceiverFile(b.Path("preplot.r"), receivers, 2, 2, 10, 0);
    s.receivers = Ms(Clock::now() - t0);
    std::stable_sort(receivers.begin(), receivers.end(), ReceiverKeyLess);

    ObservationVector& observations = v.observations;
    ReceiverVector& transponders = v.transponders;
    observations.clear();
    transponders.clear();
    std::vector<std::string> warnings;
    bool picks = false, ranges = false, bearings = false, positions = false;
    int matching = 0;
    t0 = Clock::now();
    ReadSingleObservationDataFiles(b.dataPaths_, b.dataFormat_, observations, picks, ranges,
                                   bearings, positions, sources, receivers, transponders, false,
                                   true, false, matching, warnings);
    s.data = Ms(Clock::now() - t0);

    LineIndex receiverIndex, transponderIndex;
    t0 = Clock::now();
    BuildLineIndex(receivers, receiverIndex);
    BuildLineIndex(transponders, transponderIndex);
    AssignPreplotPositions(receivers, transponders, receiverIndex, transponderIndex);
    s.preplot = Ms(Clock::now() - t0);

    t0 = Clock::now();
    ReadTransponderStatsFile(b.project_, transponders, false);
    s.transponderStats = Ms(Clock::now() - t0);
    t0 = Clock::now();
    ReadObservationStatsFile(b.project_, observations, sources, transponders, false);
    s.observationStats = Ms(Clock::now() - t0);
    return s;
}

void BM_LoadInputs(benchmark::State& state) {
    BenchSurvey& b = Survey(static_cast<int>(state.range(0)));
    TFBMainCore& core = *b.core_;
    Steps total;
    for (auto _ : state) {
        b.bridge.marks.clear();
        const bool ok = core.LoadInputs(false);
        benchmark::DoNotOptimize(ok);
        if (!ok ||
            core.Observations().size() != b.observationCount_ + 2 * core.Transponders().size()) {
            state.SkipWithError("the inputs were not read whole");
            return;
        }
        const Steps s = StepsOf(b.bridge);
        total.sources += s.sources;
        total.receivers += s.receivers;
        total.data += s.data;
        total.preplot += s.preplot;
        total.transponderStats += s.transponderStats;
        total.observationStats += s.observationStats;
    }
    ReaderVectors vectors;
    ReadersAlone(b, vectors); // first touch of the memory, as the core's first reading
    const Steps alone = ReadersAlone(b, vectors);

    const double n = double(state.iterations());
    const double sources = double(core.Sources().size());
    const double receivers = double(core.Receivers().size());
    const double observations = double(core.Observations().size());
    const double transponders = double(core.Transponders().size());
    auto step = [&](const char* name, double ms, double records, double readerMs) {
        state.counters[std::string(name) + "_ms"] = ms / n;
        state.counters[std::string(name) + "_ns/rec"] = ms / n * 1e6 / std::max(records, 1.0);
        state.counters[std::string(name) + "_x_reader"] = ms / n / std::max(readerMs, 1e-3);
    };
    step("1sources", total.sources, sources, alone.sources);
    step("2receivers", total.receivers, receivers, alone.receivers);
    step("3data", total.data, observations, alone.data);
    step("4preplot", total.preplot, transponders, alone.preplot);
    step("5rsf", total.transponderStats, transponders, alone.transponderStats);
    step("6osf", total.observationStats, observations, alone.observationStats);
    state.counters["sources"] = sources;
    state.counters["receivers"] = receivers;
    state.counters["observations"] = observations;
}

// The source and data files read as the core reads them (each through the
// text source, side by side on the core's threads), once without and once
// with a fingerprint log in place, in turn, so that both see the same machine.
// Printed: the two mean times, the fingerprint's cost in percent of the
// reading, and the median of that cost over the pairs.
void BM_FingerprintCost(benchmark::State& state) {
    BenchSurvey& b = Survey(static_cast<int>(state.range(0)));
    TFBMainCore& core = *b.core_;
    ReaderVectors v;
    const DataFileOpener opener = [](const std::string& path, int& errorNumber) {
        return std::unique_ptr<ByteReader>(
            Domain::OpenDataSourceQuietly(path, 1024, &errorNumber).release());
    };
    auto read = [&](bool fingerprint) {
        FingerprintLog log;
        std::optional<FingerprintLogInstaller> installed;
        if (fingerprint)
            installed.emplace(log);
        const auto t0 = Clock::now();
        v.sources.clear();
        std::vector<sf_struct> table;
        for (const std::string& name : core.Parms().Src_Files) {
            table.push_back({b.Path(name), 0});
            ReadSpsFirstShotTime(table.back().file_name, &table.back().first_time);
        }
        std::vector<std::string> paths;
        for (const sf_struct& entry : table)
            paths.push_back(entry.file_name);
        ReadSourceFilesSideBySide(paths, v.sources, SourceFileReading{}, 0, {}, {});
        v.receivers.clear();
        ReadSpsReceiverFile(b.Path("preplot.r"), v.receivers, 2, 2, 10, 0);
        std::stable_sort(v.receivers.begin(), v.receivers.end(), ReceiverKeyLess);
        v.observations.clear();
        v.transponders.clear();
        std::vector<std::string> warnings;
        bool picks = false, ranges = false, bearings = false, positions = false;
        int matching = 0;
        ReadSingleObservationDataFiles(b.dataPaths_, b.dataFormat_, v.observations, picks, ranges,
                                       bearings, positions, v.sources, v.receivers, v.transponders,
                                       false, true, false, matching, warnings, opener);
        const double ms = Ms(Clock::now() - t0);
        if (fingerprint && log.Find(b.dataPaths_.front()).empty())
            state.SkipWithError("no fingerprint was taken");
        return ms;
    };
    read(false); // first touch of the memory
    double without = 0, with = 0;
    std::vector<double> costs; // of each pair, in percent
    int turn = 0;
    for (auto _ : state) {
        const bool withFirst = (turn++ % 2) == 0;
        const double a = read(withFirst);
        const double c = read(!withFirst);
        const double pairWith = withFirst ? a : c, pairWithout = withFirst ? c : a;
        with += pairWith;
        without += pairWithout;
        costs.push_back(100.0 * (pairWith - pairWithout) / std::max(pairWithout, 1e-3));
    }
    // The median pair: a machine busy with other work now and then makes
    // single pairs differ either way.
    std::sort(costs.begin(), costs.end());
    const double n = double(state.iterations());
    state.counters["without_ms"] = without / n;
    state.counters["with_ms"] = with / n;
    state.counters["cost_%"] = 100.0 * (with - without) / std::max(without, 1e-3);
    state.counters["median_cost_%"] = costs.empty() ? 0.0 : costs[costs.size() / 2];

    // The hashing alone, on one thread, of as many bytes as the files hold:
    // what the fingerprint adds at most where nothing runs beside it.
    std::uintmax_t bytes = std::filesystem::file_size(b.Path("preplot.r"));
    for (const std::string& name : core.Parms().Src_Files)
        bytes += std::filesystem::file_size(b.Path(name));
    for (const std::string& path : b.dataPaths_)
        bytes += std::filesystem::file_size(path);
    std::string block(std::size_t(1) << 16, '\0'); // a reading buffer
    for (std::size_t k = 0; k < block.size(); ++k)
        block[k] = static_cast<char>(k * 131 + (k >> 9));
    ContentFingerprint fingerprint;
    const auto t0 = Clock::now();
    for (std::uintmax_t done = 0; done < bytes; done += block.size())
        fingerprint.Add(block.data(), block.size());
    benchmark::DoNotOptimize(fingerprint.Size());
    const double hashMs = Ms(Clock::now() - t0);
    state.counters["input_MB"] = double(bytes) / 1e6;
    state.counters["hash_alone_ms"] = hashMs;
    state.counters["hash_alone_%"] = 100.0 * hashMs / std::max(without / n, 1e-3);
}

} // namespace

BENCHMARK(BM_FingerprintCost)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_LoadInputs)
    ->Arg(4)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
