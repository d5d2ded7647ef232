// The whole job a user does on a large survey, timed in a fresh process: open
// the project, read every input, compute every transponder (the worker run
// through the core, the main thread pumping the bridge as the window does)
// and write Output SPS. About five million first-break picks of 2,000
// transponders on 20 receiver lines, in one CSV data file per line.
//
// Each iteration forks a child, so no observation memory exists before the
// project opens. The child times every stage (open, read, compute, output;
// the reading also by its progress steps) and reads the peak resident size
// (VmHWM) before opening and after each stage. Printed: the stage times and
// the process CPU seconds of each (how many cores it kept busy) and those of
// the main thread in the reading and the compute run (its serial share), the total,
// the reading rate, the bytes per observation as (peak - before opening) /
// observations and as peak / observations, the peak after each stage, the
// size of the observation record and the capacity of the survey vectors
// per observation. The time counters are medians of the iterations, the
// memory counters the last iteration's; every iteration is also printed on a
// line of its own. Targets (a total of at most 0.5 s on eight threads and
// 2.0 s on one, at most 95 bytes per observation in all) are printed beside
// the figures, never asserted.
#include "Processclock.h"
#include "Wholejobsurvey.h"
#include "app/Fbmaincore.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "input/Datafiles.h"
#include "project/Lodrexprojectmanager.h"
#include "synth/Synthdemo.h"
#include "synth/Synthobservations.h"
#include "synth/Synthpositions.h"
#include "synth/Synthsurvey.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// On a quiet machine.
double TargetTotalSeconds(int threads) {
    return threads <= 1 ? 2.0 : 0.5;
}
constexpr double kTargetBytesPerObservation = 95;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "whole-job benchmark: %s\n", what.c_str());
    std::abort();
}

// The generated project on disk, made once a process and removed at exit.
// It is generated in a child process of its own: the memory and the heaps
// of the generating threads never exist in the process the jobs are forked
// from, so a job's child starts as clean as a program that was just started.
struct WholeJobSurvey {
    fs::path folder;
    std::string project;
    std::string outputFolder;

    WholeJobSurvey() {
        folder = fs::temp_directory_path() /
                 ("lodrex_wholejob_bench_" + std::to_string(static_cast<long>(getpid())));
        project = (folder / "Project" / "survey.fbp").string();
        outputFolder = (folder / "Output").string();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            Generate();
            // The files reach the disk before any job is timed: no writeback
            // of the generation competes with the reading.
            sync();
            std::fflush(nullptr);
            _exit(0);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            Fail("the survey could not be generated");
    }

    ~WholeJobSurvey() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void Generate() const {
        const auto start = Clock::now();
        benchsurvey::WholeJobSurveyMade made;
        std::string error;
        if (!benchsurvey::WriteWholeJobSurvey(folder, project, outputFolder, &made, &error))
            Fail(error);
        std::fprintf(stderr,
                     "whole-job survey: %zu shots, %zu receivers, %zu transponders, %zu picks, "
                     "%.0f MB of CSV in %zu files, generated in %.1f s\n",
                     made.shots, made.receivers, made.transponders, made.picks,
                     double(made.dataBytes) / 1e6, made.dataFiles, Seconds(Clock::now() - start));
    }
};

WholeJobSurvey& Survey() {
    static WholeJobSurvey survey;
    return survey;
}

// Peak and current resident size of this process, bytes.
struct Resident {
    double peak = 0;
    double now = 0;
};
Resident ReadResident() {
    Resident r;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            r.peak = 1024.0 * std::atof(line.c_str() + 6);
        else if (line.rfind("VmRSS:", 0) == 0)
            r.now = 1024.0 * std::atof(line.c_str() + 6);
    }
    return r;
}
// The peak starts again from what is resident now (a child inherits the
// peak of the benchmark program it was forked from).
bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// The progress texts of the reading, timed; everything else goes to the
// scripted bridge, which the main thread pumps while the worker computes.
class TimingBridge final : public Ui::UiBridge {
public:
    explicit TimingBridge(Ui::ScriptedUiBridge& inner) : inner_(inner) {}
    int ShowMessage(const std::string& text, Ui::MessageKind kind, int buttons) override {
        std::fprintf(stderr, "whole-job child: message: %s\n", text.c_str());
        ++messages;
        return inner_.ShowMessage(text, kind, buttons);
    }
    Ui::Cursor GetCursor() override { return inner_.GetCursor(); }
    void SetCursor(Ui::Cursor c) override { inner_.SetCursor(c); }
    void Synchronize(const std::function<void()>& fn) override { inner_.Synchronize(fn); }
    void Post(std::function<void()> fn) override { inner_.Post(std::move(fn)); }
    void ProcessMessages() override { inner_.ProcessMessages(); }
    void SetStatusText(const std::string& text) override {
        {
            std::lock_guard lock(mutex);
            marks.emplace_back(Clock::now(), text);
        }
        inner_.SetStatusText(text);
    }
    int AskSpsRevision(const std::string& path, const std::string& sample) override {
        return inner_.AskSpsRevision(path, sample);
    }
    int ShellOpen(const std::string& target, const std::string& parameters) override {
        return inner_.ShellOpen(target, parameters);
    }

    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, std::string>> marks;
    int messages = 0;

private:
    Ui::ScriptedUiBridge& inner_;
};

class StageHooks final : public MainWindowHooks {
public:
    void ReadingStarted() override { readingStarted = Clock::now(); }
    void ReadingFinished() override { readingFinished = Clock::now(); }
    void ShowWarnings(const std::vector<std::string>& lines) override { warnings = lines.size(); }
    Clock::time_point readingStarted, readingFinished;
    std::size_t warnings = 0;
};

std::tm FixedTime() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mday = 1;
    return t;
}

// What a child sends back. Times in seconds, sizes in bytes.
struct JobResult {
    bool ok = false;
    double open = 0, read = 0, compute = 0, output = 0, total = 0;
    // The reading's progress steps.
    double sources = 0, receivers = 0, data = 0, readRest = 0;
    double observations = 0, picks = 0, transponders = 0, solved = 0;
    double baseline = 0;                                           // resident before opening
    double peakRead = 0, peakCompute = 0, peakOutput = 0;          // VmHWM after each stage
    double residentRead = 0, residentCompute = 0, residentEnd = 0; // VmRSS after each stage
    double observationBytes = 0, sourceBytes = 0, receiverBytes = 0, transponderBytes = 0;
    double messages = 0, warnings = 0;
    // Process CPU seconds of each stage: over the stage's time, the cores it kept busy.
    double readCpu = 0, computeCpu = 0, outputCpu = 0;
    // CPU seconds of the main thread in the reading and the compute run: the
    // serial share (merging the data files, publishing the results).
    double readMainCpu = 0, computeMainCpu = 0;
    // Transponders without a preplot depth: each waits for its predecessor's result.
    double depthless = 0;
};

JobResult RunJob(const WholeJobSurvey& survey, int threads) {
    JobResult r;
    Ui::ScriptedUiBridge scripted(Ui::ScriptedUiBridge::SyncMode::Queued);
    TimingBridge bridge(scripted);
    Ui::BridgeInstaller installer(bridge);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(survey.outputFolder, ec))
        fs::remove_all(entry.path(), ec);
    StageHooks hooks;

    if (!ResetPeak())
        std::fprintf(stderr, "whole-job child: the peak resident size cannot be reset\n");
    r.baseline = ReadResident().peak;

    const double c0 = ProcessCpuSeconds();
    const double m0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    auto core = std::make_unique<TFBMainCore>(survey.folder.string());
    core->SetHooks(&hooks);
    core->SetReadingThreads(threads);
    core->SetComputeThreads(threads);
    if (!core->OpenProject(survey.project) || core->InputsStale())
        return r;
    const auto t1 = Clock::now();
    const double c1 = ProcessCpuSeconds();
    const double m1 = ThreadCpuSeconds();
    Resident after = ReadResident();
    r.peakRead = after.peak;
    r.residentRead = after.now;

    bool ended = false;
    if (!core->StartComputeRun(nullptr, nullptr, false, -1, [&] { ended = true; }))
        return r;
    if (!scripted.PumpUntil([&] { return ended; }, 3600 * 1000))
        return r;
    const auto t2 = Clock::now();
    const double c2 = ProcessCpuSeconds();
    const double m2 = ThreadCpuSeconds();
    after = ReadResident();
    r.peakCompute = after.peak;
    r.residentCompute = after.now;

    const OutputSpsResult output = core->OutputSps(FixedTime);
    const auto t3 = Clock::now();
    const double c3 = ProcessCpuSeconds();
    after = ReadResident();
    r.peakOutput = after.peak;
    r.residentEnd = after.now;
    if (!output.allWritten)
        return r;

    r.open = Seconds(hooks.readingStarted - t0) + Seconds(t1 - hooks.readingFinished);
    r.read = Seconds(hooks.readingFinished - hooks.readingStarted);
    r.compute = Seconds(t2 - t1);
    r.output = Seconds(t3 - t2);
    r.total = Seconds(t3 - t0);
    r.readCpu = c1 - c0;
    r.computeCpu = c2 - c1;
    r.outputCpu = c3 - c2;
    r.readMainCpu = m1 - m0;
    r.computeMainCpu = m2 - m1;
    // Each step runs from its progress text to the next text; what is left of
    // the reading (preplot positions, statistics, the checks) is the rest.
    for (std::size_t i = 0; i + 1 < bridge.marks.size(); ++i) {
        const double s = Seconds(bridge.marks[i + 1].first - bridge.marks[i].first);
        const std::string& text = bridge.marks[i].second;
        if (text == "Reading source files")
            r.sources += s;
        else if (text == "Reading receiver files")
            r.receivers += s;
        else if (text == "Reading data files")
            r.data += s;
    }
    r.readRest = r.read - r.sources - r.receivers - r.data;

    const auto& obs = core->Observations();
    const auto& tr = core->Transponders();
    r.observations = double(obs.size());
    r.transponders = double(tr.size());
    r.picks = r.observations - 2 * r.transponders;
    r.solved = double(std::count_if(
        tr.begin(), tr.end(), [](const receiver_struct& t) { return t.status == kRxSolved; }));
    r.depthless = double(std::count_if(
        tr.begin(), tr.end(), [](const receiver_struct& t) { return t.preplot_depth < 0.1; }));
    r.observationBytes = double(obs.capacity() * sizeof(FB_struct));
    r.sourceBytes = double(core->Sources().capacity() * sizeof(source_struct));
    r.receiverBytes = double(core->Receivers().capacity() * sizeof(receiver_struct));
    r.transponderBytes = double(tr.capacity() * sizeof(receiver_struct));
    r.messages = bridge.messages;
    r.warnings = double(hooks.warnings);
    r.ok = true;
    // The core is left to the process's end: its teardown is no part of the job.
    static_cast<void>(core.release());
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// state.range(0): reading and compute threads. Each iteration forks a child
// that does the whole job once and sends back its figures.
void BM_WholejobFreshProcess(benchmark::State& state) {
    const WholeJobSurvey& survey = Survey();
    const int threads = static_cast<int>(state.range(0));
    std::vector<JobResult> results;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const JobResult result = RunJob(survey, threads);
            const ssize_t n = write(fds[1], &result, sizeof result);
            _exit(n == sizeof result ? 0 : 1);
        }
        close(fds[1]);
        JobResult result;
        const ssize_t n = pid < 0 ? -1 : read(fds[0], &result, sizeof result);
        close(fds[0]);
        int status = 0;
        if (pid > 0)
            waitpid(pid, &status, 0);
        if (n != sizeof result || !result.ok) {
            state.SkipWithError("the whole job in the child failed");
            break;
        }
        state.SetIterationTime(result.total);
        results.push_back(result);
        const double obs = result.observations;
        std::fprintf(
            stderr,
            "whole job, %d thread(s): open %.3f s, read %.3f s (sources %.3f, receivers "
            "%.3f, data %.3f, rest %.3f; %.2f M obs/s, cpu %.2f s, main thread %.3f s), compute "
            "%.3f s (cpu %.2f s, main thread %.3f s), output %.3f s, total %.3f s (target <= %.1f "
            "s); peak %.0f MB: "
            "%.1f B/obs above the start, %.1f B/obs in all (target <= %.0f); %.0f of %.0f "
            "transponders solved, %.0f without a preplot depth\n",
            threads, result.open, result.read, result.sources, result.receivers, result.data,
            result.readRest, obs / result.read / 1e6, result.readCpu, result.readMainCpu,
            result.compute, result.computeCpu, result.computeMainCpu, result.output, result.total,
            TargetTotalSeconds(threads), result.peakOutput / 1e6,
            (result.peakOutput - result.baseline) / obs, result.peakOutput / obs,
            kTargetBytesPerObservation, result.solved, result.transponders, result.depthless);
    }
    if (results.empty())
        return;

    auto median = [&](double JobResult::*field) {
        std::vector<double> v;
        for (const JobResult& r : results)
            v.push_back(r.*field);
        return Median(v);
    };
    const JobResult& last = results.back();
    const double obs = last.observations;
    state.counters["1open_s"] = median(&JobResult::open);
    state.counters["2read_s"] = median(&JobResult::read);
    state.counters["2a_sources_s"] = median(&JobResult::sources);
    state.counters["2b_receivers_s"] = median(&JobResult::receivers);
    state.counters["2c_data_s"] = median(&JobResult::data);
    state.counters["2d_rest_s"] = median(&JobResult::readRest);
    state.counters["3compute_s"] = median(&JobResult::compute);
    state.counters["2cpu_s"] = median(&JobResult::readCpu);
    state.counters["3cpu_s"] = median(&JobResult::computeCpu);
    state.counters["4cpu_s"] = median(&JobResult::outputCpu);
    state.counters["2main_cpu_s"] = median(&JobResult::readMainCpu);
    state.counters["3main_cpu_s"] = median(&JobResult::computeMainCpu);
    state.counters["4output_s"] = median(&JobResult::output);
    state.counters["5total_s"] = median(&JobResult::total);
    state.counters["target_total_s"] = TargetTotalSeconds(threads);
    state.counters["read_obs/s"] = obs / median(&JobResult::read);
    state.counters["compute_obs/s"] = obs / median(&JobResult::compute);
    state.counters["observations"] = obs;
    state.counters["picks"] = last.picks;
    state.counters["transponders"] = last.transponders;
    state.counters["solved"] = last.solved;
    state.counters["no_preplot_depth"] = last.depthless;
    state.counters["B/obs_above_start"] = (last.peakOutput - last.baseline) / obs;
    state.counters["B/obs_peak"] = last.peakOutput / obs;
    state.counters["B/obs_read_peak"] = (last.peakRead - last.baseline) / obs;
    state.counters["B/obs_compute_peak"] = (last.peakCompute - last.baseline) / obs;
    state.counters["B/obs_resident_end"] = (last.residentEnd - last.baseline) / obs;
    state.counters["B/obs_target"] = kTargetBytesPerObservation;
    state.counters["B/obs_vector"] = last.observationBytes / obs;
    state.counters["B/obs_sources"] = last.sourceBytes / obs;
    state.counters["B/obs_receivers"] = (last.receiverBytes + last.transponderBytes) / obs;
    state.counters["sizeof_FB_struct"] = double(sizeof(FB_struct));
    state.counters["baseline_MB"] = last.baseline / 1e6;
    state.counters["messages"] = last.messages;
    state.counters["warnings"] = last.warnings;
}

} // namespace

BENCHMARK(BM_WholejobFreshProcess)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
