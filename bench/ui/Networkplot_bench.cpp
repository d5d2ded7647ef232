// The network plot on a large survey: 2,000 transponders, 500,000 sources
// and 10 million observations (5,000 per transponder), on the screen
// picture of a 1920 x 1080 view. Display-list building and painting are
// timed apart; the selected transponder's 5,000 lines are the live case, the
// whole network with every line gives lines per second. Runs offscreen.
//
// The survey of the whole-job benchmark (2,000 transponders on 20 lines,
// shots 50 m apart on lines 100 m apart, each transponder hearing the shots
// within 2 km: about 4.9 million lines) gives the full redraw as the user
// waits for it (display list and painting), zoom and pan steps of the
// whole network, the same painting with every line left to the painter
// (the reference for the direct line drawing), and the number of pixels in
// which the two pictures differ.
#include "plots/Networkplot.h"
#include "plots/ui/Plotpainter.h"

#include "../Processclock.h"

#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Builds two synthetic surveys lazily as function-local statics and times building, painting,
// zooming, panning and hit testing of their NetworkPlotModel on one shared screen-sized picture
// and text measure. Each survey owns its source, transponder and observation vectors, and its
// model is made over them. The big-survey benchmarks call Prepare first, which sets the single
// switch, resets the view and does one untimed build. The whole-job benchmarks share one model,
// picture and display list, so each calls ZoomExtents before drawing, and those that zoom or pan
// call it again at the end. Redraw is the common build-then-paint step; its painterOnly flag lets
// the same list be painted two ways.
constexpr int kTransponders = 2000;
constexpr int kSources = 500000;
constexpr int kPerTransponder = 5000;
constexpr int kViewWidth = 1920, kViewHeight = 1080;

// Built once, at the first Survey() call, which every big-survey benchmark makes through Prepare
// before its timed loop.
struct BigSurvey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
    std::unique_ptr<NetworkPlotModel> model;
    int32_t selected = kTransponders / 2;

    BigSurvey() {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> jitter(-5, 5);
        // Sources: 500 lines of 1,000 shots, 25 m apart, lines 50 m apart.
        sources.resize(kSources);
        for (int i = 0; i < kSources; ++i) {
            source_struct& s = sources[static_cast<std::size_t>(i)];
            s.line = 1000 + i / 1000;
            s.point = i % 1000;
            // Source i sits at line i / 1000 and point i % 1000, so the index of the shot at row r
            // and column c is r * 1000 + c, which the observation loop below relies on.
            s.easting = 400000 + (i % 1000) * 25.0 + jitter(rng);
            s.northing = 6400000 + (i / 1000) * 50.0 + jitter(rng);
            s.marked = s.matched = true;
        }
        // Transponders: 40 lines of 50 over the same area.
        transponders.resize(kTransponders);
        for (int i = 0; i < kTransponders; ++i) {
            receiver_struct& t = transponders[static_cast<std::size_t>(i)];
            t.line = 1 + i / 50;
            t.number = i % 50;
            // The grid spans 49 * 490 = 24,010 m east and 39 * 610 = 23,790 m north, inside the
            // source area of 999 * 25 = 24,975 m by 499 * 50 = 24,950 m.
            t.current_easting = 400250 + (i % 50) * 490.0;
            t.current_northing = 6400300 + (i / 50) * 610.0;
            t.semi_major = 1.5f, t.semi_minor = 0.7f, t.orientation = 0.3f;
            t.marked = t.result_valid = true;
        }
        // Marks the same transponder the model is later told is current.
        transponders[static_cast<std::size_t>(selected)].current = true;
        // Each transponder observes 5,000 shots around it.
        observations.resize(static_cast<std::size_t>(kTransponders) * kPerTransponder);
        std::uniform_int_distribution<int> near(-40, 40);
        for (int t = 0; t < kTransponders; ++t) {
            // Turns the transponder position back into the nearest shot column and row.
            // Transponder 0 gives col 250 / 25 = 10 and row 300 / 50 = 6.
            const int col = static_cast<int>(
                (transponders[static_cast<std::size_t>(t)].current_easting - 400000) / 25);
            const int row = static_cast<int>(
                (transponders[static_cast<std::size_t>(t)].current_northing - 6400000) / 50);
            for (int k = 0; k < kPerTransponder; ++k) {
                FB_struct& o = observations[static_cast<std::size_t>(t) * kPerTransponder + k];
                // Columns and rows are clamped to the grid. Transponder 49 has col 24,260 / 25 =
                // 970, so an offset of +40 gives 1010, which is clamped to 999. Shots may repeat
                // for one transponder.
                const int c = std::clamp(col + near(rng), 0, 999);
                const int r = std::clamp(row + near(rng), 0, 499);
                o.source_index = r * 1000 + c;
                o.transponder_index = t;
                // One observation in twenty (k = 0, 20, 40, …) gets status 4, which is 250 of each
                // transponder's 5,000; the rest get status 3.
                o.status = k % 20 == 0 ? 4 : 3;
                // Only the selected transponder's observations are used, and each source they hit
                // is flagged used as well.
                o.used = t == selected;
                if (o.used)
                    sources[static_cast<std::size_t>(o.source_index)].used = true;
            }
        }
        // The model is made only after all three vectors are filled, and the vectors stay in this
        // struct alongside it.
        model = std::make_unique<NetworkPlotModel>(sources, transponders, observations);
        model->current_transponder = selected;
        model->switches.bad = true;
    }
};

// Built once, at the first JobSurvey() call, outside any timed loop. Its distance scan tests every
// transponder against every source.
struct WholeJobSurvey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
    std::unique_ptr<NetworkPlotModel> model;

    WholeJobSurvey() {
        constexpr double kE0 = 500000, kN0 = 6200000, kRange = 2000;
        // kAcross is the spread of the 20 transponder lines (19 * 500 = 9,500 m). kAlong is 9,950
        // m, slightly more than the 99 * 100 = 9,900 m spread along a line.
        constexpr double kAlong = 199 * 50.0, kAcross = 19 * 500.0;
        for (int line = 0; line < 20; ++line)
            for (int k = 0; k < 100; ++k) {
                receiver_struct t;
                t.line = 5001 + line;
                t.number = 1001 + 2 * k;
                t.current_easting = kE0 + 100.0 * k;
                t.current_northing = kN0 + 500.0 * line;
                t.semi_major = 1.2f, t.semi_minor = 0.8f, t.orientation = 0.5f;
                t.marked = t.result_valid = true;
                transponders.push_back(t);
            }
        // Shot lines cover the transponder spread plus 2 km each side: (9,500 + 4,000) / 100 + 1 =
        // 136 lines of (9,950 + 4,000) / 50 + 1 = 280 shots, which gives 38,080 sources.
        const int shotLines = static_cast<int>((kAcross + 2 * kRange) / 100) + 1;
        const int shotsPerLine = static_cast<int>((kAlong + 2 * kRange) / 50) + 1;
        for (int l = 0; l < shotLines; ++l)
            for (int k = 0; k < shotsPerLine; ++k) {
                source_struct src;
                src.line = 1000 + l;
                src.point = k;
                src.easting = kE0 - kRange + 50.0 * k;
                src.northing = kN0 - kRange + 100.0 * l;
                src.marked = src.matched = true;
                sources.push_back(src);
            }
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> status(0, 99);
        // Tests all 2,000 × 38,080 = 76,160,000 pairs; observations are appended per transponder,
        // in source order.
        for (std::size_t t = 0; t < transponders.size(); ++t) {
            const receiver_struct& tr = transponders[t];
            for (std::size_t i = 0; i < sources.size(); ++i) {
                const double de = sources[i].easting - tr.current_easting;
                const double dn = sources[i].northing - tr.current_northing;
                // Squared distances avoid a square root. A shot exactly 2 km away is kept, since
                // only greater distances are skipped.
                if (de * de + dn * dn > kRange * kRange)
                    continue;
                FB_struct o;
                o.source_index = static_cast<int32_t>(i);
                o.transponder_index = static_cast<int32_t>(t);
                const int r = status(rng);
                // r is uniform over 0..99: 0–3 gives status 4 (4%), 4–5 gives status 2 (2%), and
                // 6–99 gives status 3 (94%). None are used.
                o.status = r < 4 ? 4 : (r < 6 ? 2 : 3);
                o.used = false;
                observations.push_back(o);
            }
        }
        model = std::make_unique<NetworkPlotModel>(sources, transponders, observations);
        model->switches.bad = true;
        model->ZoomExtents();
    }
};

WholeJobSurvey& JobSurvey() {
    static WholeJobSurvey survey;
    return survey;
}

BigSurvey& Survey() {
    static BigSurvey survey;
    return survey;
}

// The resulting page and plot size is 3 * 1916 = 5,748 by 3 * 1076 = 3,228 pixels. The box origin
// is set to the view size itself, so the hit-test window below starts at x = 1920, y = 1080.
NetworkSurface Screen() {
    NetworkSurface s;
    s.box_width = kViewWidth, s.box_height = kViewHeight;
    s.box_x = kViewWidth, s.box_y = kViewHeight;
    s.page_width = s.plot_width = 3 * (kViewWidth - 4);
    s.page_height = s.plot_height = 3 * (kViewHeight - 4);
    return s;
}

// The screen picture, kept between drawings as the window keeps it (a fresh
// picture's first touch would dominate every figure).
QImage& Picture() {
    // The lambda runs once on first use, so the black fill happens only before the first benchmark
    // that draws.
    static QImage image = [] {
        const NetworkSurface s = Screen();
        QImage i = MakePlotImage(s.page_width, s.page_height, 96);
        i.fill(Qt::black);
        return i;
    }();
    return image;
}

const QtTextMeasure& Measure() {
    static const QtTextMeasure m(96);
    return m;
}

// The build into a local list is thrown away. It only makes sure the timed loop's first Build is
// not the first one after the zoom reset.
void Prepare(bool single) {
    BigSurvey& v = Survey();
    v.model->switches.single = single;
    v.model->ZoomExtents();
    DisplayList list;
    v.model->Build(list, Screen(), Measure());
}

void BM_BuildSelectedTransponder(benchmark::State& state) {
    Prepare(true);
    DisplayList list;
    for (auto _ : state) {
        Survey().model->Build(list, Screen(), Measure());
        // Keeps the build from being optimised away, since the list is otherwise unread inside the
        // loop.
        benchmark::DoNotOptimize(list.points.data());
    }
    // The count is read from the last iteration's list, after the loop.
    state.counters["lines"] = static_cast<double>(list.SegmentCount());
}

void BM_PaintSelectedTransponder(benchmark::State& state) {
    Prepare(true);
    DisplayList list;
    Survey().model->Build(list, Screen(), Measure());
    const NetworkSurface s = Screen();
    QImage& image = Picture();
    for (auto _ : state) {
        QPainter p(&image);
        PaintDisplayList(p, list, 96);
    }
}

void BM_PanRelease(benchmark::State& state) {
    Prepare(true);
    DisplayList list;
    const NetworkSurface s = Screen();
    QImage& image = Picture();
    // The sign flips every iteration, so the pans alternate between (40, 25) and (-40, -25).
    int sign = 1;
    for (auto _ : state) {
        Survey().model->Pan(40 * sign, 25 * sign);
        sign = -sign;
        Survey().model->Build(list, s, Measure());
        QPainter p(&image);
        PaintDisplayList(p, list, 96);
    }
}

void BM_ZoomStep(benchmark::State& state) {
    Prepare(true);
    DisplayList list;
    const NetworkSurface s = Screen();
    QImage& image = Picture();
    int k = 0;
    for (auto _ : state) {
        // k = 0 gives -60 and k = 1 gives 60, so steps alternate, starting with -60.
        Survey().model->ZoomStep(k++ % 2 ? 60 : -60);
        Survey().model->Build(list, s, Measure());
        QPainter p(&image);
        PaintDisplayList(p, list, 96);
    }
}

void BM_HitTestPerMouseMove(benchmark::State& state) {
    Prepare(false);
    std::mt19937 rng(3);
    const NetworkSurface s = Screen();
    // uniform_int_distribution includes both ends, so x runs over 1920..3840 and y over
    // 1080..2160.
    std::uniform_int_distribution<int> x(s.box_x, s.box_x + kViewWidth),
        y(s.box_y, s.box_y + kViewHeight);
    std::size_t found = 0;
    for (auto _ : state) {
        const NetworkHits h = Survey().model->HitTest(x(rng), y(rng));
        found += h.sources.size() + h.transponders.size();
    }
    // kAvgIterations divides the total hit count by the number of iterations, giving hits per
    // mouse move.
    state.counters["hits/move"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

void BM_BuildWholeNetwork(benchmark::State& state) {
    Prepare(false);
    // Kept between repetitions as the window keeps it: only the first
    // drawing touches fresh memory.
    static DisplayList list;
    // Summed over every iteration; kIsRate then divides by the elapsed time to give lines per
    // second.
    int64_t lines = 0;
    for (auto _ : state) {
        Survey().model->Build(list, Screen(), Measure());
        lines += list.SegmentCount(0x008000) + list.SegmentCount(0x0000FF);
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void BM_PaintWholeNetwork(benchmark::State& state) {
    Prepare(false);
    DisplayList list;
    Survey().model->Build(list, Screen(), Measure());
    const NetworkSurface s = Screen();
    QImage& image = Picture();
    // Counted once, because the painted list does not change inside the loop; the counter below
    // multiplies it by the iteration count.
    const int64_t lines = list.SegmentCount(0x008000) + list.SegmentCount(0x0000FF);
    for (auto _ : state) {
        QPainter p(&image);
        PaintDisplayList(p, list, 96);
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The display list, kept between drawings as the window keeps it.
DisplayList& SurveyList() {
    static DisplayList list;
    return list;
}

// The CPU time of all threads per iteration since cpu, in ms: on a shared
// machine, steadier than the time the drawing took.
void SetProcessCpu(benchmark::State& state, double cpu) {
    // Example: 0.6 s of process CPU over 3 iterations gives 1000 * 0.6 / 3 = 200 ms.
    state.counters["all_threads_cpu_ms"] =
        1000 * (ProcessCpuSeconds() - cpu) / static_cast<double>(state.iterations());
}

// Display list and painting of the whole network, as a redraw does it;
// painterOnly leaves every line to the painter.
void Redraw(DisplayList& list, QImage& image, bool painterOnly) {
    JobSurvey().model->Build(list, Screen(), Measure());
    QPainter p(&image);
    // Both modes build the same list; only this clip setting differs, so any difference between
    // the pictures comes from the painting.
    if (painterOnly)
        p.setClipRect(image.rect());
    PaintDisplayList(p, list, 96);
}

void BM_FullRedrawSurvey(benchmark::State& state) {
    WholeJobSurvey& v = JobSurvey();
    v.model->ZoomExtents();
    DisplayList& list = SurveyList();
    QImage& image = Picture();
    for (auto _ : state)
        Redraw(list, image, false);
    // Lines are read from the list as the last iteration left it.
    state.counters["lines"] = static_cast<double>(list.SegmentCount());
    state.counters["observations"] = static_cast<double>(v.observations.size());
}

void BM_FullRedrawSurveyPainterOnly(benchmark::State& state) {
    JobSurvey().model->ZoomExtents();
    DisplayList& list = SurveyList();
    QImage& image = Picture();
    for (auto _ : state)
        Redraw(list, image, true);
}

void BM_BuildSurvey(benchmark::State& state) {
    JobSurvey().model->ZoomExtents();
    DisplayList& list = SurveyList();
    for (auto _ : state)
        JobSurvey().model->Build(list, Screen(), Measure());
}

// The argument: zoom-out steps from the whole network.
void BM_PaintSurvey(benchmark::State& state) {
    JobSurvey().model->ZoomExtents();
    DisplayList& list = SurveyList();
    JobSurvey().model->Build(list, Screen(), Measure());
    // Arg 30 applies thirty ZoomStep(60) calls after the whole-network fit; Arg 0 leaves the fit
    // as it is.
    for (int64_t k = 0; k < state.range(0); ++k)
        JobSurvey().model->ZoomStep(60);
    JobSurvey().model->Build(list, Screen(), Measure());
    QImage& image = Picture();
    const double cpu = ProcessCpuSeconds();
    for (auto _ : state) {
        QPainter p(&image);
        PaintDisplayList(p, list, 96);
    }
    SetProcessCpu(state, cpu);
    // The pixels the lines walk (what the painting's time goes with), and
    // how many lines of one colour share both end pixels with another (the
    // drawing could skip them).
    double steps = 0, shared = 0;
    std::vector<uint64_t> ends;
    for (const PlotCommand& c : list.commands)
        if (c.op == PlotOp::Lines) {
            ends.clear();
            // Points are read two at a time: points first + 2j and first + 2j + 1 are the two ends
            // of segment j.
            for (int32_t i = c.first; i < c.first + c.count; i += 2) {
                const PlotPoint& a = list.points[static_cast<std::size_t>(i)];
                const PlotPoint& b = list.points[static_cast<std::size_t>(i) + 1];
                // Counts the pixels a line covers along its longer axis. From (10, 20) to (13,
                // 27), that is max(3, 7) + 1 = 8.
                steps += std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)) + 1;
                // Truncates a coordinate to an integer and offsets it by 32,768 into 16 bits, so
                // 5.7 becomes 32,773. Keys for integers from -32,768 to 32,767 do not collide.
                const auto pack = [](float v) { return static_cast<uint64_t>(v + 32768) & 0xFFFF; };
                ends.push_back(pack(a.x) << 48 | pack(a.y) << 32 | pack(b.x) << 16 | pack(b.y));
            }
            std::sort(ends.begin(), ends.end());
            // After sorting, std::unique leaves one key per run. The removed tail is the number of
            // repeats, so three segments with the same end pixels add 2. Keys are per command, and
            // a segment from a to b differs from one from b to a.
            shared += static_cast<double>(ends.end() - std::unique(ends.begin(), ends.end()));
        }
    state.counters["pixel_steps"] = steps;
    state.counters["same_end_pixels"] = shared;
    // Leaves the shared model at the whole-network fit for the benchmarks that follow.
    JobSurvey().model->ZoomExtents();
}

// One zoom step in (then out) and one pan release of the whole network.
void BM_ZoomStepSurvey(benchmark::State& state) {
    JobSurvey().model->ZoomExtents();
    DisplayList& list = SurveyList();
    QImage& image = Picture();
    int k = 0;
    const double cpu = ProcessCpuSeconds();
    for (auto _ : state) {
        JobSurvey().model->ZoomStep(k++ % 2 ? 60 : -60);
        Redraw(list, image, false);
    }
    SetProcessCpu(state, cpu);
    JobSurvey().model->ZoomExtents();
}

void BM_PanReleaseSurvey(benchmark::State& state) {
    JobSurvey().model->ZoomExtents();
    DisplayList& list = SurveyList();
    QImage& image = Picture();
    int sign = 1;
    const double cpu = ProcessCpuSeconds();
    for (auto _ : state) {
        JobSurvey().model->Pan(40 * sign, 25 * sign);
        sign = -sign;
        Redraw(list, image, false);
    }
    SetProcessCpu(state, cpu);
    JobSurvey().model->ZoomExtents();
}

// Pixels in which the direct drawing differs from the painter's own.
void BM_DirectAgainstPainterPixels(benchmark::State& state) {
    JobSurvey().model->ZoomExtents();
    // Uses its own list and two fresh images, not the shared list and picture.
    DisplayList list;
    const NetworkSurface s = Screen();
    QImage direct = MakePlotImage(s.page_width, s.page_height, 96);
    QImage painter = MakePlotImage(s.page_width, s.page_height, 96);
    int64_t differing = 0;
    for (auto _ : state) {
        Redraw(list, direct, false);
        Redraw(list, painter, true);
        // Reset each iteration, so the counter reports the last comparison only.
        differing = 0;
        for (int y = 0; y < direct.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(painter.constScanLine(y));
            for (int x = 0; x < direct.width(); ++x)
                differing += a[x] != b[x];
        }
    }
    state.counters["differing_pixels"] = static_cast<double>(differing);
}

// A 32-bit hash of the pictures of a sequence of zoom steps and pans of the
// whole network (with the good and bad counts), to compare the drawing of
// two builds.
void BM_SurveyStepsPictureHash(benchmark::State& state) {
    WholeJobSurvey& v = JobSurvey();
    DisplayList& list = SurveyList();
    QImage& image = Picture();
    // FNV-1a offset basis and prime, applied to whole 32-bit words instead of bytes.
    uint32_t hash = 2166136261u;
    const auto mix = [&hash](uint32_t word) { hash = (hash ^ word) * 16777619u; };
    for (auto _ : state) {
        v.model->ZoomExtents();
        // The first row redraws without changing the view. A nonzero first entry means a zoom
        // step; otherwise, a nonzero second or third entry means a pan by those amounts. The order
        // is part of what the hash covers.
        const int steps[][3] = {{0, 0, 0},    {-60, 0, 0}, {-60, 0, 0}, {0, 40, 25},
                                {0, -95, 60}, {-20, 0, 0}, {60, 0, 0},  {0, 300, -200}};
        for (const auto& step : steps) {
            if (step[0] != 0)
                v.model->ZoomStep(step[0]);
            else if (step[1] != 0 || step[2] != 0)
                v.model->Pan(step[1], step[2]);
            Redraw(list, image, false);
            for (int y = 0; y < image.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    mix(row[x]);
            }
            // The model's counts after each step go into the hash together with its pixels.
            mix(static_cast<uint32_t>(v.model->GoodCount()));
            mix(static_cast<uint32_t>(v.model->BadCount()));
        }
    }
    v.model->ZoomExtents();
    // A 32-bit value fits exactly in a double, so the counter shows the hash unchanged.
    state.counters["picture_hash"] = static_cast<double>(hash);
}

double Minimum(const std::vector<double>& v) {
    // Gives the smallest per-repetition value, reported as the "min" aggregate next to the
    // library's mean, median and standard deviation.
    return *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_BuildSelectedTransponder)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PaintSelectedTransponder)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PanRelease)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ZoomStep)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HitTestPerMouseMove)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
// The iteration count is fixed at three per repetition. With the static list in the benchmark, the
// first build of each run is the only one that starts from an empty list.
BENCHMARK(BM_BuildWholeNetwork)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PaintWholeNetwork)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);

BENCHMARK(BM_FullRedrawSurvey)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FullRedrawSurveyPainterOnly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BuildSurvey)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
// Two runs: the whole-network fit, and the fit after thirty zoom-out steps.
BENCHMARK(BM_PaintSurvey)
    ->Arg(0)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ZoomStepSurvey)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PanReleaseSurvey)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(5)
    ->ComputeStatistics("min", Minimum)
    ->ReportAggregatesOnly(true);
// These two report a pixel count and a hash rather than a time, and run a single iteration.
BENCHMARK(BM_DirectAgainstPainterPixels)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurveyStepsPictureHash)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    // Offscreen is set only when the caller has not chosen a platform.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    // The Qt application is created first; it takes its own options out of argc and argv before
    // the benchmark library reads the remaining arguments. It also exists before any
    // function-static text measure or picture is made.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
