// The main window's lists on Qt's offscreen platform: the transponder list
// with 10,000 transponders (reset with its column widths, painting a screen
// of rows, one computed row refreshed and repainted), a list click that marks
// one transponder of a million observations for the plots, and a file page's
// folder of 20,000 files of which 5,000 are used (listing and sorting).
// Figures are milliseconds per operation; a repaint should stay under 16 ms.
#include "app/Fbmaincore.h"
#include "app/Filepagelists.h"
#include "app/ui/Filepage.h"
#include "app/ui/Transponderlist.h"
#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "engine/Computeparms.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kTransponders = 10000;
constexpr int kObservations = 1000000;

// Members initialise in declaration order. The bridge exists before the installer uses it, and
// folder is set before core is built from it. In reverse, the installer is destroyed before the
// bridge.
struct Fixture {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installer{bridge};
    std::string folder =
        (std::filesystem::temp_directory_path() / "lodrex_mainwindow_bench").string();
    TFBMainCore core{folder};

    explicit Fixture(int observations = 0) {
        ReceiverVector& t = core.Transponders();
        t.resize(kTransponders);
        for (int i = 0; i < kTransponders; ++i) {
            t[i].line = 1001 + i / 200;
            t[i].number = 1001 + i % 200 + (i % 7 == 0 ? 0.5 : 0);
            t[i].status = i % 3 == 0 ? kRxSolved : (i % 3 == 1 ? kRxFailed : kRxNotComputed);
            t[i].failures = FailureBit(kFailSma) | FailureBit(kFailUnitVariance);
            t[i].constrained = i % 5 == 0;
        }
        // Observation k belongs to source k / 50, so observations / 50 + 1 sources cover every
        // index. One million observations give 20,001 sources, and zero observations still give
        // one.
        core.Sources().resize(static_cast<std::size_t>(observations / 50 + 1));
        for (source_struct& s : core.Sources())
            s.matched = true;
        ObservationVector& o = core.Observations();
        o.resize(static_cast<std::size_t>(observations));
        for (int k = 0; k < observations; ++k) {
            // Interleaved as a data file links them: shot by shot.
            o[k].transponder_index = k % kTransponders;
            o[k].source_index = k / 50;
            o[k].status = kObsGood;
            o[k].pick_plot = true;
        }
    }
};

void BM_TransponderListReset(benchmark::State& state) {
    Fixture f;
    TTransponderList list(f.core);
    list.resize(500, 700);
    for (auto _ : state)
        list.RefreshTransponderList();
    state.SetLabel("10,000 transponders, column widths and row count");
}
BENCHMARK(BM_TransponderListReset)->Unit(benchmark::kMillisecond);

// The list filled and shown, a screen of rows high.
struct ShownList {
    Fixture f;
    TTransponderList list{f.core};
    ShownList() {
        list.resize(500, 700);
        list.RefreshTransponderList();
        list.show();
        QApplication::processEvents();
    }
};

void BM_TransponderListPaint(benchmark::State& state) {
    ShownList shown;
    TTransponderList& list = shown.list;
    QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
    int row = 0;
    for (auto _ : state) {
        // 997 shares no factor with 10,000, so the selection visits every row before one repeats.
        // Each pass renders the list into an offscreen image.
        list.SelectTransponder(row);
        row = (row + 997) % kTransponders;
        QPainter painter(&image);
        list.render(&painter);
    }
    state.SetLabel("a screen of rows (500 x 700)");
}
BENCHMARK(BM_TransponderListPaint)->Unit(benchmark::kMillisecond);

void BM_RefreshTransponderItem(benchmark::State& state) {
    ShownList shown;
    TTransponderList& list = shown.list;
    int row = 0;
    for (auto _ : state) {
        // Marks the row solved, refreshes only that item and forces a synchronous viewport
        // repaint, stepping one row per pass.
        shown.f.core.Transponders()[static_cast<std::size_t>(row)].status = kRxSolved;
        list.RefreshTransponderItem(row);
        list.viewport()->repaint();
        row = (row + 1) % kTransponders;
    }
    state.SetLabel("one computed row, made current and repainted");
}
BENCHMARK(BM_RefreshTransponderItem)->Unit(benchmark::kMillisecond);

void BM_ListClickMillionObservations(benchmark::State& state) {
    Fixture f(kObservations);
    // Doing this click before the loop keeps the one-off build out of the timed iterations. The
    // step of 37 is coprime with 10,000.
    f.core.TransponderListClick(0, true); // the index is built once per reading
    int item = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.core.TransponderListClick(item, true));
        item = (item + 37) % kTransponders;
    }
    state.SetLabel("10,000 transponders, 1,000,000 observations");
}
BENCHMARK(BM_ListClickMillionObservations)->Unit(benchmark::kMicrosecond);

struct FolderFixture {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "lodrex_mainwindow_bench_files";
    // When the last file already exists the folder is reused, so the 20,000 files are written once
    // across benchmarks and runs. The contents vary in length, so file sizes differ.
    FolderFixture() {
        if (std::filesystem::exists(dir / "f19999.txt"))
            return;
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 20000; ++i) {
            std::FILE* file = std::fopen((dir / Format("f%05d.txt", i)).c_str(), "wb");
            if (file) {
                std::fprintf(file, "%d\n", i * 7919 % 100000);
                std::fclose(file);
            }
        }
    }
};

// Every fourth file of the folder in use.
UsedFileList FilesInUse() {
    UsedFileList used;
    for (int i = 0; i < 5000; ++i)
        used.push_back(UsedFileItem{Format("f%05d.txt", i * 4), 1, 1});
    return used;
}

void BM_FolderListing(benchmark::State& state) {
    FolderFixture folder;
    for (auto _ : state) {
        // The listing and the used list are both rebuilt inside the loop, so the timing covers
        // reading the folder as well as the comparison.
        std::vector<FolderFile> listing = ListFolder(folder.dir.string());
        UsedFileList used = FilesInUse();
        benchmark::DoNotOptimize(FolderListBesideUsed(folder.dir.string(), listing, used));
    }
    state.SetLabel("20,000 files, 5,000 used");
}
BENCHMARK(BM_FolderListing)->Unit(benchmark::kMillisecond);

void BM_FilePageLoadAndSort(benchmark::State& state) {
    FolderFixture folder;
    Fixture f;
    f.core.Parms().Fb_Folder = folder.dir.string();
    f.core.UsedFiles(kDataPage) = FilesInUse();
    TFilePage page(f.core, kDataPage);
    for (auto _ : state) {
        // Each pass reloads the page, then sorts by modified time and size on one model and by
        // number on the other.
        page.LoadFromCore();
        page.SrcModel->ColumnClick(kColumnModified);
        page.SrcModel->ColumnClick(kColumnSize);
        page.DstModel->ColumnClick(kColumnNumber);
    }
    state.SetLabel("listing, 15,000 + 5,000 rows, three sorts");
}
BENCHMARK(BM_FilePageLoadAndSort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is chosen only when none is set, so the run needs no display. The
    // QApplication must exist before any widget is made.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
