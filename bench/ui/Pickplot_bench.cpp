// The pick plot's work while a run redraws it live: a full redraw of the
// screen picture (ranges, marks, axes, painting, hit grid) with 50,000 and
// 1,000,000 picks, and the hit test of one mouse move. Figures are picks per
// second for the redraws and moves per second for the hit test.
// The entry (an offscreen application) is the network plot benchmark's.
#include "engine/Computeparms.h"
#include "plots/Pickplotmodel.h"
#include "plots/ui/Pickplotpaint.h"
#include "synth/Synthsurvey.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct PickSurvey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
};

// Picks along a travel-time curve with scatter; one in twenty rejected or
// re-weighted, as a run leaves them.
std::unique_ptr<PickSurvey> MakePicks(int n) {
    auto s = std::make_unique<PickSurvey>();
    synth::Rng rng(11);
    s->sources.resize(1000);
    s->transponders.resize(200);
    s->observations.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        FB_struct& o = s->observations[static_cast<std::size_t>(i)];
        o.type = kObsPick;
        const double d = rng.Uniform(50, 3000);
        o.adjusted = d;
        o.raw = 1000 * std::sqrt(d * d + 100 * 100) / 1500 + rng.Uniform(-2, 2);
        o.status = i % 20 == 0 ? kObsAutoRejected : (i % 20 == 1 ? kObsAutoWeighted : kObsGood);
        o.pick_plot = true;
        o.source_index = i % 1000;
        o.transponder_index = i % 200;
    }
    return s;
}

PickPaintJob ScreenJob(const QImage& image) {
    PickPaintJob job;
    job.surface.plot_width = job.surface.page_width = image.width();
    job.surface.plot_height = job.surface.page_height = image.height();
    job.screen = true;
    return job;
}

void BM_PickPlotFullRedraw(benchmark::State& state) {
    const auto survey = MakePicks(static_cast<int>(state.range(0)));
    PickPlotModel model(&survey->sources, &survey->transponders, &survey->observations);
    QImage image(1200, 800, QImage::Format_RGB32);
    const PickPaintJob job = ScreenJob(image);
    for (auto _ : state) {
        QPainter painter(&image);
        PaintPickPlot(painter, &image, model, job);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PickPlotFullRedraw)
    ->Arg(50'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });

void BM_PickPlotHitTest(benchmark::State& state) {
    const auto survey = MakePicks(static_cast<int>(state.range(0)));
    PickPlotModel model(&survey->sources, &survey->transponders, &survey->observations);
    QImage image(1200, 800, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        PaintPickPlot(painter, &image, model, ScreenJob(image));
    }
    synth::Rng rng(3);
    std::vector<int32_t> hits;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto x = static_cast<int32_t>(rng.Uniform(0, 1200));
        const auto y = static_cast<int32_t>(rng.Uniform(0, 800));
        model.HitTest(x, y, hits);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits_per_move"] =
        benchmark::Counter(static_cast<double>(found) / std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PickPlotHitTest)->Arg(50'000)->Arg(1'000'000);

} // namespace
