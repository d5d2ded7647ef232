// The pick plot's printed page. A large survey has millions of picks: the
// window's thread only gathers their marks, a share per turn of the event
// loop, and the page is drawn on a thread of its own, so that the window
// repaints and tells how far the print is meanwhile. Marks beyond what the
// page can show apart go onto the page as one picture (PaintPrintedMarks).
#include "plots/ui/Pickplotprint.h"

#include "common/Graphicsutils.h"
#include "common/Messageboxes.h"
#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Qtstrings.h"
#include "plots/Plotpage.h"
#include "plots/ui/Pickplotpaint.h"
#include "plots/ui/Plotpainter.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// Each turn of the event loop gathers for about kPrintBudget, looking at the
// clock every kPrintSlice picks.
constexpr qint64 kPrintBudget = 10;       // ms
constexpr std::size_t kPrintSlice = 4096; // picks

// The page, on the drawing thread: the furniture, the marks, the axes. A
// preview's page is the printed one on paper of the page's colour.
void DrawPage(TPickPlot::PrintJob& job) {
    QPainter painter;
    QPaintDevice* device = job.preview ? static_cast<QPaintDevice*>(&job.page)
                                       : static_cast<QPaintDevice*>(job.target.Device());
    if (!painter.begin(device)) {
        if (!job.preview)
            job.target.Complete(false);
        job.finished = true;
        return;
    }
    if (job.preview)
        painter.fillRect(QRect(0, 0, job.page.width(), job.page.height()),
                         ColourToQColor(PickBackground(true)));
    bool going = true;
    if (job.records) {
        const int32_t ppi = job.pixels_per_inch;
        PaintDisplayList(painter, job.background, ppi);
        going = PaintPrintedMarks(painter, job.marks, job.paper, ppi, job.as_image,
                                  [&job](std::size_t done) {
                                      job.painted = done;
                                      return !job.cancel;
                                  });
        if (going) {
            PaintDisplayList(painter, job.axes, ppi);
            painter.setFont(PlotFont(kTickFontSize, ppi));
            painter.setPen(ColourToQColor(job.ink));
            TextOutRotated(painter, job.distance_title.x, job.distance_title.y,
                           job.distance_title.text, 90);
        }
    }
    job.drawn = painter.end() && going && !job.cancel;
    // Freed here rather than on the window's thread.
    std::vector<PickMark>().swap(job.marks);
    if (!job.preview)
        job.target.Complete(job.drawn);
    job.finished = true;
}

} // namespace

std::unique_ptr<TPickPlot::PrintJob> TPickPlot::NewPageJob() {
    if (print_)
        return nullptr;
    auto job = std::make_unique<PrintJob>();
    job->busy = std::make_unique<PlotBusy::Scope>(busy_);
    job->cursor = std::make_unique<Ui::CursorGuard>(Ui::Cursor::HourGlass);
    return job;
}

bool TPickPlot::BeginPrint(QPrinter& printer) {
    std::unique_ptr<PrintJob> job = NewPageJob();
    if (!job)
        return false;
    if (!job->target.Begin(printer, Ui::Latin1ToQString(PrintJobTitle(title))))
        return false;
    QPagedPaintDevice& device = *job->target.Device();
    const int32_t ppi = SurfacePixelsPerInch(device);
    const QRect r = device.pageLayout().fullRectPixels(device.logicalDpiX());
    SetUpPage(std::move(job),
              PrintPageSizes(r.width(), r.height(), last_plot_width_, last_plot_height_), ppi);
    return true;
}

bool TPickPlot::BeginPreview() {
    std::unique_ptr<PrintJob> job = NewPageJob();
    if (!job)
        return false;
    const PreviewPage pp = PreviewPageOfScreen();
    job->preview = true;
    job->page = MakePlotImage(pp.sizes.page_width, pp.sizes.page_height, pp.pixels_per_inch);
    const int32_t ppi = SurfacePixelsPerInch(job->page);
    SetUpPage(std::move(job), pp.sizes, ppi);
    return true;
}

void TPickPlot::SetUpPage(std::unique_ptr<PrintJob> job, const PageSizes& sizes,
                          int32_t pixelsPerInch) {
    job->pixels_per_inch = pixelsPerInch;
    // A large survey's picks may still be being listed beside the window's
    // thread: the page lists them now.
    EnsureListed();
    job->records = !reading_;
    job->surface.page_width = sizes.page_width;
    job->surface.page_height = sizes.page_height;
    job->surface.plot_width = sizes.plot_width;
    job->surface.plot_height = sizes.plot_height;
    job->surface.page = true;
    // The ranges the page fits are found over the picks a share at a time.
    job->scanning = job->records && !model_.fixed_extents && !model_.RunRanges();
    job->picks = job->records ? model_.PickList().size() : 0;
    for (QAction* a : {Print, PrintPreview, PrinterSetup})
        a->setEnabled(false);
    print_ = std::move(job);
}

void TPickPlot::LayOutPrintedPage() {
    PrintJob& job = *print_;
    // The screen's view stays for its read-outs, hits and zoom.
    const PickViewState screen = model_.View();
    if (job.scanned)
        model_.UseScannedExtents(job.scan);
    const QtTextMeasure measure(job.pixels_per_inch);
    model_.BuildBackground(job.background, job.surface, measure, title, true);
    job.page_view = model_.View();
    job.paper = PickBackground(true);
    job.ink = ContrastTextColour(job.paper);
    const PickAxes axes = model_.DrawAxes(measure);
    PickPlotModel::AddAxes(job.axes, axes, job.ink);
    job.distance_title = axes.distance_title;
    model_.SetView(screen);
    job.marks.reserve(job.picks);
    job.laid_out = true;
}

bool TPickPlot::GatherPrintMarks(qint64 budgetMs) {
    PrintJob& job = *print_;
    if (!job.records)
        return true;
    QElapsedTimer clock;
    clock.start();
    const auto spent = [&] { return budgetMs >= 0 && clock.elapsed() >= budgetMs; };
    if (job.scanning) {
        while (!model_.ScanExtents(job.scan, kPrintSlice))
            if (spent())
                return false;
        job.scanning = false;
        job.scanned = true;
    }
    if (!job.laid_out) {
        LayOutPrintedPage();
        if (spent())
            return false;
    }
    const PickViewState shown = model_.View();
    model_.SetView(job.page_view);
    const std::size_t picks = std::min(job.picks, model_.PickList().size());
    while (job.next < picks) {
        model_.AppendMarks(job.marks, job.next, job.next + kPrintSlice);
        job.next = std::min(picks, job.next + kPrintSlice);
        if (spent())
            break;
    }
    model_.SetView(shown);
    if (job.next < picks)
        return false;
    job.as_image = PrintedMarksAsImage(job.marks.size(), job.page_view.draw_width,
                                       job.page_view.draw_height, job.pixels_per_inch);
    return true;
}

void TPickPlot::DrawPrintedPage() {
    DrawPage(*print_);
}

bool TPickPlot::EndPrint(bool cancelled) {
    std::unique_ptr<PrintJob> job = std::move(print_);
    if (printTimer_)
        printTimer_->stop();
    if (job->worker.joinable())
        job->worker.join();
    statusBar()->clearMessage();
    bool printed = false;
    if (job->preview) {
        printed = job->drawn && !cancelled;
        if (printed)
            last_preview_page_ = std::move(job->page);
    } else {
        printed = job->target.Finish(job->drawn && !cancelled, cancelled);
    }
    for (QAction* a : {Print, PrintPreview, PrinterSetup})
        a->setEnabled(true);
    // The hourglass goes and the redraws put off meanwhile run.
    job.reset();
    return printed;
}

void TPickPlot::CancelPrint() {
    if (!print_)
        return;
    print_->cancel = true;
    EndPrint(true);
}

bool TPickPlot::FinishPageNow() {
    GatherPrintMarks(-1);
    DrawPrintedPage();
    return EndPrint(false);
}

bool TPickPlot::PrintOn(QPrinter& printer) {
    return BeginPrint(printer) && FinishPageNow();
}

bool TPickPlot::StartPrint(QPrinter& printer, std::function<void(bool)> done) {
    if (!BeginPrint(printer))
        return false;
    RunPageJob(std::move(done));
    return true;
}

bool TPickPlot::StartPreview(std::function<void(bool)> done) {
    if (!BeginPreview())
        return false;
    RunPageJob(std::move(done));
    return true;
}

QImage TPickPlot::RenderPreviewPage() {
    if (!BeginPreview() || !FinishPageNow())
        return {};
    return last_preview_page_;
}

void TPickPlot::RunPageJob(std::function<void(bool)> done) {
    print_->done = std::move(done);
    if (!printTimer_) {
        printTimer_ = new QTimer(this);
        printTimer_->setSingleShot(true);
        connect(printTimer_, &QTimer::timeout, this, [this] { PrintStep(); });
    }
    ShowPageProgress(0);
    printTimer_->start(0);
}

void TPickPlot::ShowPageProgress(int percent) {
    statusBar()->showMessage((print_ && print_->preview ? QStringLiteral("Preview... %1%")
                                                        : QStringLiteral("Printing... %1%"))
                                 .arg(percent));
}

void TPickPlot::PrintStep() {
    if (!print_)
        return;
    PrintJob& job = *print_;
    // Gathering (the ranges, then the marks) takes the first fifth of the
    // way, drawing the marks the next seven tenths, and the page's end (its
    // compression and the file) the rest.
    int percent = 0;
    if (!job.worker.joinable()) {
        const bool gathered = GatherPrintMarks(kPrintBudget);
        percent =
            job.picks ? static_cast<int>((5 * job.scan.next + 15 * job.next) / job.picks) : 20;
        if (gathered) {
            job.mark_count = job.marks.size();
            PrintJob* running = &job;
            job.worker = std::thread([running] { DrawPage(*running); });
        }
        ShowPageProgress(percent);
        printTimer_->start(gathered ? 50 : 0);
        return;
    }
    if (!job.finished) {
        const std::size_t n = job.mark_count;
        percent = 20 + (n ? static_cast<int>(70 * std::min(n, job.painted.load()) / n) : 70);
        ShowPageProgress(percent);
        printTimer_->start(50);
        return;
    }
    std::function<void(bool)> done = std::move(job.done);
    const bool printed = EndPrint(false);
    if (done)
        done(printed);
}

void TPickPlot::PrintSeesReading() {
    // The records change under the marks gathered so far; once they are all
    // gathered the page no longer reads them.
    if (!print_ || print_->worker.joinable())
        return;
    // A preview has nothing to show of a survey being replaced: it ends
    // as a close ends it.
    if (print_->preview) {
        CancelPrint();
        return;
    }
    const std::string what = PrintJobTitle(title);
    std::function<void(bool)> done = std::move(print_->done);
    CancelPrint();
    QTimer::singleShot(0, this, [what, done] {
        ErrorBox("Unable to print " + what + ": the inputs are being read", Ui::mbOK);
        if (done)
            done(false);
    });
}
