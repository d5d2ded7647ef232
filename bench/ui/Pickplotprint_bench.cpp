// Options > Print of the pick plot on a large survey, through the window:
// 2,000 transponders, 501,860 shots and 4.87 million first-break picks (the
// size of the generated survey of a whole job), the picture at 1050 x 700,
// the page written as a PDF file on an A4 landscape page at the printer's
// high resolution. The picks lie along a travel-time curve through water
// with scatter; about one in thirty is rejected or re-weighted, as a run
// leaves them.
//
// Printed per print: the wall time from the start of the print to the
// written file (min and median), how late a 5 ms timer on the window's
// thread came meanwhile (p50, p99, max in ms: the window repaints when it
// comes), and the size of the PDF file. Targets: the page in at most 10 s,
// no tick later than 100 ms, the file under 20 MB; printed, never asserted.
#include "Benchfigures.h"
#include "Latencyprobe.h"
#include "common/ui/Qtbridge.h"
#include "engine/Computeparms.h"
#include "plots/ui/Pickplot.h"
#include "synth/Synthsurvey.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QScrollArea>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTransponders = 2000;
constexpr int kShots = 501860;
constexpr int kPicks = 4870000;
constexpr double kHearingRange = 2000;  // metres
constexpr double kWaterDepth = 100;     // metres
constexpr double kWaterVelocity = 1500; // metres per second
constexpr double kPickDelay = 4;        // milliseconds
constexpr int kPictureWidth = 1050, kPictureHeight = 700;

struct Survey {
    SourceVector sources;
    ReceiverVector transponders;
    ObservationVector observations;
};

// The picks of the shots each transponder hears: distances spread as over
// a disc of the hearing range, times on the direct-arrival curve.
std::unique_ptr<Survey> MakeSurvey() {
    auto s = std::make_unique<Survey>();
    s->sources.resize(kShots);
    for (int i = 0; i < kShots; ++i) {
        s->sources[static_cast<std::size_t>(i)].line = 1000 + i / 1000;
        s->sources[static_cast<std::size_t>(i)].point = 1001 + i % 1000;
    }
    s->transponders.resize(kTransponders);
    for (int i = 0; i < kTransponders; ++i) {
        receiver_struct& t = s->transponders[static_cast<std::size_t>(i)];
        t.line = 5001 + i / 100;
        t.number = 1001 + 2 * (i % 100);
        t.index = 1;
    }
    synth::Rng rng(48);
    s->observations.resize(kPicks);
    for (int i = 0; i < kPicks; ++i) {
        FB_struct& o = s->observations[static_cast<std::size_t>(i)];
        o.type = kObsPick;
        const double d = kHearingRange * std::sqrt(rng.Uniform(0, 1));
        o.adjusted = d;
        o.raw = 1000 * std::sqrt(d * d + kWaterDepth * kWaterDepth) / kWaterVelocity + kPickDelay +
                0.5 * rng.Normal();
        const int k = i % 60;
        o.status = k == 0 ? kObsAutoRejected
                          : (k == 1 ? kObsRejected : (k == 2 ? kObsAutoWeighted : kObsGood));
        o.pick_plot = true;
        o.source_index = static_cast<int32_t>(rng.Uniform(0, kShots - 1));
        o.transponder_index =
            static_cast<int32_t>(static_cast<int64_t>(i) * kTransponders / kPicks);
    }
    return s;
}

void BM_PickPlotPrintLargeSurvey(benchmark::State& state) {
    static const std::unique_ptr<Survey> survey = MakeSurvey();
    Ui::QtUiBridge bridge;
    Ui::BridgeInstaller installer(bridge);
    auto* plot = new TPickPlot(nullptr, nullptr, nullptr, &survey->sources, &survey->transponders,
                               &survey->observations);
    plot->show();
    // The picture at 1050 x 700: the window grows by what its frame takes.
    plot->resize(plot->width() + kPictureWidth + 4 - plot->ImageBase->width(),
                 plot->height() + kPictureHeight + 4 - plot->ImageBase->height());
    while (plot->Settling())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    plot->DrawPlot(true);
    plot->title = "Large survey";

    const fs::path pdf =
        fs::temp_directory_path() / ("lodrex_pick_print_" + std::to_string(getpid()) + ".pdf");
    QPrinter& printer = plot->Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);

    std::vector<double> seconds, late, megabytes;
    LatencyProbe probe;
    for (auto _ : state) {
        bool done = false, printed = false;
        probe.Start();
        QElapsedTimer clock;
        clock.start();
        if (!plot->StartPrint(printer, [&](bool ok) {
                done = true;
                printed = ok;
            }))
            state.SkipWithError("the print did not start");
        while (!done)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const std::vector<double> l = probe.Stop();
        late.insert(late.end(), l.begin(), l.end());
        if (!printed)
            state.SkipWithError("nothing was printed");
        seconds.push_back(s);
        megabytes.push_back(static_cast<double>(fs::file_size(pdf)) / 1e6);
        state.SetIterationTime(s);
    }
    state.counters["picks"] = static_cast<double>(plot->Model().PickList().size());
    state.counters["print_min_s"] = *std::min_element(seconds.begin(), seconds.end());
    state.counters["print_median_s"] = Percentile(seconds, 0.5);
    state.counters["late_p50_ms"] = Percentile(late, 0.5);
    state.counters["late_p99_ms"] = Percentile(late, 0.99);
    state.counters["late_max_ms"] = *std::max_element(late.begin(), late.end());
    state.counters["pdf_MB"] = *std::max_element(megabytes.begin(), megabytes.end());
    std::fprintf(stderr, "print:");
    for (double x : seconds)
        std::fprintf(stderr, " %.2f s", x);
    std::fprintf(stderr, " (target at most 10 s), PDF %.3f MB (target under 20 MB)\n",
                 megabytes.back());
    if (const char* keep = std::getenv("LODREX_PRINT_BENCH_KEEP"); keep && *keep)
        fs::copy_file(pdf, keep, fs::copy_options::overwrite_existing);
    std::error_code ec;
    fs::remove(pdf, ec);
    plot->close();
    delete plot;
}
BENCHMARK(BM_PickPlotPrintLargeSurvey)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
