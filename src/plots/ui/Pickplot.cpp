#include "plots/ui/Pickplot.h"

#include "common/Messageboxes.h"
#include "common/Threadparts.h"
#include "common/Uibridge.h"
#include "common/ui/Qtgraphicsutils.h"
#include "common/ui/Qtstrings.h"
#include "common/ui/Windowframe.h"
#include "plots/Pickplotobserver.h"
#include "plots/ui/Pickplotpaint.h"
#include "plots/ui/Pickplotprint.h"
#include "plots/ui/Plotpainter.h"
#include "plots/ui/Preview.h"
#include "project/Lodrexdefinitions.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

// The picture: shows the plot's bitmap, the zoom rectangle and measuring line
// over it, and hands the mouse to the window.
class PickImageWidget final : public QWidget {
public:
    explicit PickImageWidget(TPickPlot* plot) : QWidget(nullptr), plot_(plot) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, plot_->bitmap_);
        plot_->PaintOverlay(painter);
    }
    void mousePressEvent(QMouseEvent* e) override {
        plot_->ImageMouseDown(e->button(), e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override { plot_->ImageMouseMove(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        plot_->ImageMouseUp(e->position().toPoint());
    }
    void leaveEvent(QEvent* e) override {
        QWidget::leaveEvent(e);
        plot_->HideHint();
    }

private:
    TPickPlot* plot_;
};

namespace {

QRect ScreenArea(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TPickPlot::TPickPlot(QWidget* owner, PickPlotObserver* observer, window_placement_struct* placement,
                     const SourceVector* sources, const ReceiverVector* transponders,
                     ObservationVector* observations)
    : QMainWindow(owner, Qt::Window), observer_(observer), placement_(placement),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), sources_(sources),
      transponders_(transponders), observations_(observations),
      model_(sources, transponders, observations,
             !observations || observations->size() < settle_after_reading_from),
      listed_(!observations || observations->size() < settle_after_reading_from) {
    setWindowTitle(QStringLiteral("Tessaline Lodrex"));
    setAttribute(Qt::WA_DeleteOnClose);

    QToolBar* bar = addToolBar(QStringLiteral("ToolBar"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    ZoomOriginalBtn = bar->addAction(QStringLiteral("1:1"));
    ZoomOriginalBtn->setToolTip(QStringLiteral("Zoom Original"));
    ZoomFixedBtn = bar->addAction(QStringLiteral("Fixed"));
    ZoomFixedBtn->setToolTip(QStringLiteral("Fixed Zoom Window"));
    ZoomFixedBtn->setCheckable(true); // up at start: a rectangle magnifies
    bar->addSeparator();
    GoodBtn = bar->addAction(QStringLiteral("G"));
    GoodBtn->setToolTip(QStringLiteral("Plot Good Obs"));
    GoodBtn->setCheckable(true);
    GoodBtn->setChecked(true);
    BadBtn = bar->addAction(QStringLiteral("B"));
    BadBtn->setToolTip(QStringLiteral("Plot Bad Obs"));
    BadBtn->setCheckable(true);
    BadBtn->setChecked(true);
    if (auto* b = bar->widgetForAction(GoodBtn))
        b->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    if (auto* b = bar->widgetForAction(BadBtn))
        b->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    connect(ZoomOriginalBtn, &QAction::triggered, this, [this] { ZoomOriginalBtnClick(); });
    connect(GoodBtn, &QAction::triggered, this, [this] { GoodBtnClick(); });
    connect(BadBtn, &QAction::triggered, this, [this] { GoodBtnClick(); });

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    const PlotOutputActions outputs = AddPlotOutputMenus(options);
    SavePreview = outputs.save_preview;
    Save = outputs.save;
    PrintPreview = outputs.print_preview;
    Print = outputs.print;
    PrinterSetup = outputs.printer_setup;
    FileExit = options->addAction(QStringLiteral("Exit"));
    connect(SavePreview, &QAction::triggered, this, [this](bool on) { PreviewClick(on); });
    connect(Save, &QAction::triggered, this, [this] { SaveClick(); });
    connect(PrintPreview, &QAction::triggered, this, [this] { PrintPreviewClick(); });
    connect(Print, &QAction::triggered, this, [this] { PrintClick(); });
    connect(PrinterSetup, &QAction::triggered, this, [this] { PrinterSetupClick(); });
    connect(FileExit, &QAction::triggered, this, [this] { close(); });

    ImageBase = new QScrollArea(this);
    ImageBase->setObjectName(QStringLiteral("ImageBase"));
    ImageBase->setBackgroundRole(QPalette::Dark);
    ImageBase->setStyleSheet(QStringLiteral("QScrollArea { background: black; }"));
    ImageBase->setFrameShape(QFrame::NoFrame);
    Image = new PickImageWidget(this);
    ImageBase->setWidget(Image);
    ImageBase->setWidgetResizable(false);
    setCentralWidget(ImageBase);

    // The read-outs of three decimals take the room their usual texts need
    // in the status bar's font.
    const char* const widest[4] = {nullptr, nullptr, "d/t: -99.999", "slope: -999.999"};
    const int widths[4] = {100, 100, 65, 65};
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(this);
        int width = widths[i];
        if (widest[i]) {
            const QMargins m = Panels[i]->contentsMargins();
            width = std::max(
                width, Panels[i]->fontMetrics().horizontalAdvance(QString::fromLatin1(widest[i])) +
                           m.left() + m.right() + 4);
        }
        Panels[i]->setFixedWidth(width);
        statusBar()->addWidget(Panels[i]);
    }

    HintWindow =
        new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    HintWindow->setAttribute(Qt::WA_TransparentForMouseEvents);
    HintWindow->setFont(PlotFont(kPlotFontSize, SurfacePixelsPerInch(*this)));
    HintWindow->setStyleSheet(
        QStringLiteral("QLabel { background: #ffffe1; color: black; border: 1px solid black; }"));
    HintWindow->hide();

    resize(kDesignWidth, kDesignHeight + 60);
    if (placement_) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect wa = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const WorkArea area{wa.left(), wa.top(), wa.right() + 1, wa.bottom() + 1};
        const WindowRect r = PlacePlotWindow(*placement_, area, width(), height(), false);
        Gui::PlaceOuterRect(*this, QRect(r.left, r.top, r.width, r.height));
    }
}

// A whole drawing beside the window's thread: the pick list (after a
// reading), the ranges found over the picks, then the background, the marks
// stamped in pick-list order, the hits and the axes, on a picture and a model
// of its own that take the shown ones' place when done. It reads the records,
// which nothing changes meanwhile: a run, a reading or any other drawing
// drops it first.
struct TPickPlot::SettleDrawing {
    SettleDrawing(const SourceVector* sources, const ReceiverVector* transponders,
                  ObservationVector* observations)
        : model(sources, transponders, observations, false) {}
    PickPlotModel model;
    PickPaintJob job;
    bool list = false;
    bool scanning = false;
    QImage image;
    std::atomic<bool> drop{false};
    bool complete = false;
    std::thread thread;
};

TPickPlot::~TPickPlot() {
    DropSettle();
}

bool TPickPlot::Busy() const {
    return busy_.Active() || QApplication::activeModalWidget() != nullptr;
}

// A redraw asked while busy runs once, when the window and the application
// are free again (no modal dialog, preview or print under way).
void TPickPlot::RedrawWhenFree() {
    if (pending_redraw_)
        return;
    pending_redraw_ = true;
    auto* timer = new QTimer(this);
    timer->setInterval(50);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (Busy())
            return;
        timer->deleteLater();
        pending_redraw_ = false;
        DrawPlot(false);
    });
    timer->start();
}

void TPickPlot::LiveRedraw() {
    DropSettle();
    if (Busy()) {
        RedrawWhenFree();
        return;
    }
    EnsureListed();
    if (reading_ || bitmap_.isNull()) {
        DrawPlot(false);
        return;
    }
    // A large survey's picture that needs drawing whole again stays as it
    // is until the run waits or ends, when it is drawn beside the window's
    // thread: a whole drawing on the window's thread would hold it for
    // longer than a frame, and marks stamped over it meanwhile would mix
    // two scales.
    const bool large = model_.PickList().size() >= settle_after_reading_from;
    if (frozen_) {
        published_.clear();
        followed_ = true;
        return;
    }
    // The follow takes a share of each frame: what is left waits for the
    // next one (or for the run's end or wait), so that the window answers
    // while a run publishes faster than it can draw.
    bool stamped = false;
    const PickFollow follow = FollowPublished(follow_budget, stamped);
    if ((follow == PickFollow::Rebuild && large) ||
        (follow == PickFollow::Redraw && model_.FollowedCount() >= settle_after_reading_from &&
         settle_after_reading_from > 0)) {
        frozen_ = true;
        followed_ = true;
        published_.clear();
        if (stamped)
            Image->update();
        return;
    }
    if (follow == PickFollow::Redraw) {
        std::vector<int32_t> rest = std::move(published_);
        DrawPicture(false, true);
        followed_ = true;
        published_ = std::move(rest);
        return;
    }
    if (follow == PickFollow::Rebuild) {
        // Whole drawings while a run goes on come at most once a second;
        // meanwhile the picture keeps what it has, and the run's end or
        // wait draws it whole in any case.
        followed_ = true;
        published_.clear();
        if (!lastWhole_.isValid() || lastWhole_.elapsed() >= kWholeDrawingInterval)
            DrawPlot(false);
        return;
    }
    if (!stamped)
        return;
    followed_ = true;
    Image->update();
}

PickFollow TPickPlot::FollowPublished(qint64 budget, bool& stamped) {
    QElapsedTimer clock;
    clock.start();
    const TColor background = PickBackground(paper_style);
    stamped = false;
    auto stamp = [&](std::vector<PickMark>& marks) {
        StampPickMarks(bitmap_, marks, background);
        stamped = true;
    };
    PickFollow follow = PickFollow::Stamp;
    std::vector<int32_t> chunk;
    std::size_t done = 0;
    while (done < published_.size()) {
        const std::size_t end = std::min(published_.size(), done + kFollowChunk);
        chunk.assign(published_.begin() + static_cast<std::ptrdiff_t>(done),
                     published_.begin() + static_cast<std::ptrdiff_t>(end));
        follow = model_.FollowTransponders(chunk, added_, stamp);
        done = end;
        if (follow != PickFollow::Stamp)
            break;
        if (!added_.empty())
            stamp(added_);
        if (budget >= 0 && clock.elapsed() >= budget)
            break;
    }
    published_.erase(published_.begin(), published_.begin() + static_cast<std::ptrdiff_t>(done));
    return follow;
}

void TPickPlot::TransponderPublished(int32_t index) {
    DropSettle();
    published_.push_back(index);
}

void TPickPlot::SettleRun() {
    settleFollowing_ = false;
    // A picture that is drawn whole below in any case (marks were added
    // since the last whole drawing, or the ranges grew) needs no follow of
    // what is left: the whole drawing shows it.
    if (followed_ || model_.RunRanges())
        published_.clear();
    // Transponders published since the last frame are followed now: their
    // new picks are stamped, or the whole drawing below shows them. A frame's
    // share at a time: a run over a large survey publishes faster than the
    // window follows, and a follow of all that is left at once would hold
    // it; the rest is followed at the next turns of the event loop.
    if (!published_.empty() && !Busy() && !reading_ && !bitmap_.isNull() && !frozen_) {
        EnsureListed();
        bool stamped = false;
        const PickFollow follow = FollowPublished(follow_budget, stamped);
        if (follow != PickFollow::Stamp || stamped)
            followed_ = true;
        if (stamped)
            Image->update();
        if (follow == PickFollow::Stamp && !published_.empty()) {
            settleFollowing_ = true;
            QTimer::singleShot(0, this, [this] {
                if (settleFollowing_)
                    SettleRun();
            });
            return;
        }
    }
    if (!published_.empty())
        followed_ = true;
    published_.clear();
    const bool ranges = model_.RunRanges();
    model_.EndFollow();
    if (!followed_ && !ranges)
        return;
    if (Busy())
        RedrawWhenFree();
    else if (reading_ || bitmap_.isNull() || model_.PickList().size() < settle_after_reading_from)
        DrawPlot(false);
    else
        StartSettle(false);
}

void TPickPlot::RunResumes() {
    // The run follows its published transponders again.
    settleFollowing_ = false;
    DropSettle();
}

void TPickPlot::DropSettle() {
    if (!settle_)
        return;
    settle_->drop.store(true, std::memory_order_relaxed);
    if (settle_->thread.joinable())
        settle_->thread.join();
    const bool listing = settle_->list;
    settle_.reset();
    ++settleGeneration_;
    // The picture still shows what the run followed, or "drawing...".
    followed_ = true;
    if (listing)
        preparing_ = false;
}

void TPickPlot::EnsureListed() {
    if (listed_ || reading_)
        return;
    model_.RebuildPickList();
    listed_ = true;
}

void TPickPlot::StartSettle(bool list) {
    DropSettle();
    auto s = std::make_unique<SettleDrawing>(sources_, transponders_, observations_);
    s->list = list || !listed_;
    if (!s->list)
        s->model.SharePickList(model_);
    s->model.CopySettingsFrom(model_);
    s->job.surface.plot_width = s->job.surface.page_width = bitmap_.width();
    s->job.surface.plot_height = s->job.surface.page_height = bitmap_.height();
    s->job.surface.page = paper_style;
    s->job.screen = true;
    s->job.title = title;
    s->scanning = !model_.fixed_extents && !model_.RunRanges();
    s->image = QImage(bitmap_.size(), bitmap_.format());
    s->image.setDotsPerMeterX(bitmap_.dotsPerMeterX());
    s->image.setDotsPerMeterY(bitmap_.dotsPerMeterY());
    preparing_ = s->list;
    const unsigned generation = ++settleGeneration_;
    SettleDrawing* job = s.get();
    settle_ = std::move(s);
    try {
        job->thread = std::thread([this, job, generation] {
            RunSettle(*job);
            QMetaObject::invokeMethod(
                this, [this, generation] { FinishSettle(generation); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to spare: drawn here, as a small survey is.
        settle_.reset();
        preparing_ = false;
        EnsureListed();
        DrawPlot(false);
    }
}

void TPickPlot::RunSettle(SettleDrawing& s) {
    PickPlotModel& model = s.model;
    const auto dropped = [&s] { return s.drop.load(std::memory_order_relaxed); };
    if (s.list)
        model.RebuildPickList();
    if (dropped())
        return;
    // The picks in shares, each on a thread of its own: the ranges and the
    // marks of each share are those one pass in pick-list order makes.
    const std::size_t picks = model.PickList().size();
    // A core is left to the window's thread, which goes on painting.
    const unsigned parts = static_cast<unsigned>(std::clamp<std::size_t>(
        std::min<std::size_t>(std::max(2u, std::thread::hardware_concurrency()) - 1, 8), 1,
        std::max<std::size_t>(1, picks / kSettleSlice)));
    const auto shareStart = [&](unsigned k) { return picks * k / parts; };
    PickExtentsScan scan;
    if (s.scanning) {
        std::vector<PickExtentsScan> scans(parts);
        RunParts(parts, [&](unsigned k) {
            PickExtentsScan& own = scans[k];
            own.next = shareStart(k);
            const std::size_t end = shareStart(k + 1);
            while (own.next < end && !dropped())
                model.ScanExtents(own, std::min(kSettleSlice, end - own.next));
        });
        if (dropped())
            return;
        for (const PickExtentsScan& own : scans) {
            scan.min_time = std::min(scan.min_time, own.min_time);
            scan.max_time = std::max(scan.max_time, own.max_time);
            scan.min_distance = std::min(scan.min_distance, own.min_distance);
            scan.max_distance = std::max(scan.max_distance, own.max_distance);
        }
        scan.next = picks;
        model.UseScannedExtents(scan);
    }
    QPainter painter(&s.image);
    PaintPickBackground(painter, model, s.job);
    // Each share's marks, and the same by bands of rows (the rows a mark's
    // ring touches, from the band's first row), so that each band is then
    // stamped on a thread of its own with its marks in pick-list order: the
    // pixels are those of one pass.
    const int height = s.image.height();
    const auto bands = static_cast<unsigned>(std::max(1, std::min<int>(int(parts), height)));
    std::vector<int> bandTop(bands + 1);
    for (unsigned b = 0; b <= bands; ++b)
        bandTop[b] = static_cast<int>(int64_t(height) * b / bands);
    std::vector<std::vector<PickMark>> shares(parts);
    std::vector<std::vector<std::vector<PickMark>>> banded(
        parts, std::vector<std::vector<PickMark>>(bands));
    std::vector<std::size_t> starts(parts + 1);
    for (unsigned k = 0; k <= parts; ++k)
        starts[k] = shareStart(k);
    RunParts(parts, [&](unsigned k) {
        std::vector<PickMark>& own = shares[k];
        own.reserve(starts[k + 1] - starts[k]);
        for (std::size_t next = starts[k]; next < starts[k + 1] && !dropped(); next += kSettleSlice)
            model.AppendMarks(own, next, std::min(next + kSettleSlice, starts[k + 1]));
        for (auto& band : banded[k])
            band.reserve(own.size() / bands + 1024);
        for (const PickMark& m : own) {
            // Bands whose rows the ring (rows y - 1 to y + 1) touches.
            auto b = static_cast<unsigned>(
                std::upper_bound(bandTop.begin(), bandTop.end(), std::max(0, m.y - 1)) -
                bandTop.begin() - 1);
            for (; b < bands && bandTop[b] <= m.y + 1; ++b) {
                banded[k][b].push_back(m);
                banded[k][b].back().y -= bandTop[b];
            }
        }
    });
    if (dropped())
        return;
    const TColor background = PickBackground(s.job.surface.page);
    const qsizetype stride = s.image.bytesPerLine();
    uchar* bits = s.image.bits();
    RunParts(bands, [&](unsigned b) {
        QImage band(bits + bandTop[b] * stride, s.image.width(), bandTop[b + 1] - bandTop[b],
                    stride, s.image.format());
        for (unsigned k = 0; k < parts; ++k)
            StampPickMarks(band, banded[k][b], background);
    });
    if (dropped())
        return;
    model.ScreenDrawnInShares(shares, starts);
    if (dropped())
        return;
    PaintPickAxes(painter, model);
    s.complete = true;
}

void TPickPlot::FinishSettle(unsigned generation) {
    if (!settle_ || generation != settleGeneration_)
        return;
    settle_->thread.join();
    std::unique_ptr<SettleDrawing> s = std::move(settle_);
    preparing_ = false;
    if (!s->complete) {
        followed_ = true;
        return;
    }
    // Both models are of the survey as it stands: nothing changed it while
    // the drawing went on.
    model_.TakeScreenDrawing(std::move(s->model), s->list);
    listed_ = true;
    bitmap_ = std::move(s->image);
    last_plot_width_ = bitmap_.width();
    last_plot_height_ = bitmap_.height();
    followed_ = false;
    frozen_ = false;
    lastWhole_.start();
    Image->update();
}

void TPickPlot::SetReading(bool reading) {
    settleFollowing_ = false;
    DropSettle();
    if (reading)
        PrintSeesReading();
    reading_ = reading;
    setEnabled(!reading);
    if (reading) {
        // What the model lists and drew is of the survey being replaced.
        model_.ForgetPicks();
        listed_ = false;
        DrawPlaceholder(false);
        return;
    }
    DrawWhole(false);
}

void TPickPlot::DrawWhole(bool rebuild) {
    const std::size_t observations = observations_ ? observations_->size() : 0;
    if (reading_ || busy_.Active() || observations < settle_after_reading_from) {
        EnsureListed();
        DrawPlot(rebuild);
        return;
    }
    // A picture of the window's size without the records first (cheap), then
    // the records beside the window's thread.
    DrawPlaceholder(rebuild);
    StartSettle(!listed_);
}

void TPickPlot::SizePicture(bool rebuild) {
    view_width_ = std::max(1, ImageBase->width() - 4);
    view_height_ = std::max(1, ImageBase->height() - 4);
    if (rebuild || bitmap_.isNull()) {
        int32_t w = 0, h = 0;
        PickPlotModel::PictureSize(view_width_, view_height_, model_.zoom_x, model_.zoom_y, w, h);
        bitmap_ = QImage(w, h, QImage::Format_RGB32);
        Image->resize(w, h);
    }
}

void TPickPlot::DrawPlaceholder(bool rebuild) {
    DropSettle();
    SizePicture(rebuild);
    frozen_ = false;
    const bool page = paper_style;
    QPainter painter(&bitmap_);
    painter.fillRect(bitmap_.rect(), ColourToQColor(PickBackground(page)));
    painter.setPen(ColourToQColor(PickForeground(page)));
    painter.setFont(PlotFont(kTickFontSize, SurfacePixelsPerInch(bitmap_)));
    painter.drawText(bitmap_.rect(), Qt::AlignCenter, QStringLiteral("drawing..."));
    painter.end();
    // Nothing of the records is shown: nothing can be hit.
    if (listed_)
        model_.ClearScreenDrawn();
    if (rebuild) {
        ImageBase->horizontalScrollBar()->setValue(model_.scroll_x);
        ImageBase->verticalScrollBar()->setValue(model_.scroll_y);
    }
    Image->update();
}

void TPickPlot::DrawPlot(bool rebuild) {
    DrawPicture(rebuild, false);
}

void TPickPlot::DrawPicture(bool rebuild, bool followed) {
    if (busy_.Active()) {
        RedrawWhenFree();
        return;
    }
    PlotBusy::Scope busy(busy_);
    DropSettle();
    if (reading_) {
        DrawPlaceholder(rebuild);
        return;
    }
    EnsureListed();
    published_.clear();
    if (!followed) {
        followed_ = false;
        frozen_ = false;
        lastWhole_.start();
    }
    SizePicture(rebuild);
    PickPaintJob job;
    job.surface.plot_width = job.surface.page_width = bitmap_.width();
    job.surface.plot_height = job.surface.page_height = bitmap_.height();
    job.surface.page = paper_style;
    job.screen = true;
    last_plot_width_ = bitmap_.width();
    last_plot_height_ = bitmap_.height();
    job.records = !reading_;
    job.followed = followed;
    job.title = title;
    {
        QPainter painter(&bitmap_);
        PaintPickPlot(painter, &bitmap_, model_, job);
    }
    if (rebuild) {
        ImageBase->horizontalScrollBar()->setValue(model_.scroll_x);
        ImageBase->verticalScrollBar()->setValue(model_.scroll_y);
    }
    Image->update();
}

void TPickPlot::DrawPicks(int32_t index) {
    if (index == -1 || reading_ || preparing_) {
        DrawPlot(false);
        return;
    }
    if (busy_.Active() || bitmap_.isNull()) {
        RedrawWhenFree();
        return;
    }
    if (settle_) {
        // The single mark would go on a picture about to be replaced.
        DrawPlot(false);
        return;
    }
    PickMark mark;
    switch (model_.DrawPicks(index, mark)) {
    case PickUpdate::Nothing:
        return;
    case PickUpdate::RedrawWhole:
        DrawPlot(true);
        return;
    case PickUpdate::DrawOne:
        StampPickMarks(bitmap_, {mark}, paper_style ? kWhite : kBlack);
        model_.ScreenDrawnOne(mark);
        Image->update(QRect(mark.x - 1, mark.y - 1, 3, 3));
        return;
    }
}

PreviewPage TPickPlot::PreviewPageOfScreen() const {
    return PlotPreviewPage(*printer_, ScreenArea(this),
                           last_plot_width_ ? last_plot_width_ : view_width_,
                           last_plot_height_ ? last_plot_height_ : view_height_);
}

void TPickPlot::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    DrawWhole(true);
    resize_handler_ = true;
}

void TPickPlot::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Every move is recorded, also of a window moved without being focused.
    if (isVisible())
        StoreWindowPlacement(*this, placement_);
}

void TPickPlot::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible())
        StoreWindowPlacement(*this, placement_);
    // Every size after the first picture is drawn counts: under a window
    // manager the first resize is the frame's or the user's own.
    if (!resize_handler_)
        return;
    const int h = ImageBase->horizontalScrollBar()->value();
    const int v = ImageBase->verticalScrollBar()->value();
    DrawPlot(true);
    ImageBase->horizontalScrollBar()->setValue(h);
    ImageBase->verticalScrollBar()->setValue(v);
}

void TPickPlot::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        HideHint();
        StoreWindowPlacement(*this, placement_);
    }
}

bool TPickPlot::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::Hide)
        HideHint();
    return QMainWindow::event(event);
}

void TPickPlot::HideHint() {
    if (HintWindow)
        HintWindow->hide();
    hint_showing = false;
}

void TPickPlot::closeEvent(QCloseEvent* event) {
    settleFollowing_ = false;
    DropSettle();
    CancelPrint();
    resize_handler_ = false;
    HintWindow->hide();
    // The placement is kept here rather than at destruction: the owner's record
    // may be gone by the time the owner destroys this window.
    StoreWindowPlacement(*this, placement_);
    if (!closed_) {
        closed_ = true;
        if (observer_)
            observer_->PickPlotClosed();
    }
    event->accept();
}

void TPickPlot::PaintOverlay(QPainter& painter) const {
    if (!zoom_band && !measuring)
        return;
    QPen pen(QColor(0x80, 0x80, 0x80));
    pen.setStyle(zoom_band ? Qt::DashLine : Qt::SolidLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (zoom_band)
        painter.drawRect(QRect(drag_start, drag_end).normalized());
    else
        painter.drawLine(drag_start, drag_end);
}

void TPickPlot::ShowHint(const PickHint& hint, QPoint p) {
    // A compact box beside the pointer, wholly on the screen and never under
    // the pointer, so that it neither hides the pick nor takes the mouse.
    HintWindow->setText(Ui::Latin1ToQString(hint.text));
    HintWindow->adjustSize();
    const QRect area = Gui::WorkAreaFor(QRect(p, QSize(1, 1)));
    HintWindow->setGeometry(Gui::HintRectNearPointer(HintWindow->size(), p, area));
    HintWindow->show();
}

void TPickPlot::ImageMouseMove(QPoint p) {
    if (reading_ || preparing_)
        return;
    const PickReadout r = model_.Readout(p.x(), p.y());
    Panels[0]->setText(Ui::Latin1ToQString(r.time));
    Panels[1]->setText(Ui::Latin1ToQString(r.distance));
    Panels[2]->setText(Ui::Latin1ToQString(r.time_distance));
    hits.clear();
    if (!zoom_band && !hint_showing) {
        model_.HitTest(p.x(), p.y(), hits);
        if (hits.empty()) {
            HintWindow->hide();
        } else {
            const PickHint hint = model_.HintText(hits, QtTextMeasure(SurfacePixelsPerInch(*this)),
                                                  ScreenArea(this).width());
            ShowHint(hint, Image->mapToGlobal(p));
        }
    }
    if (zoom_band) {
        drag_end = p;
        Image->update();
    }
    if (measuring) {
        Panels[3]->setText(
            Ui::Latin1ToQString(model_.SlopeText(drag_start.x(), drag_start.y(), p.x(), p.y())));
        drag_end = p;
        Image->update();
    }
}

void TPickPlot::ImageMouseDown(Qt::MouseButton button, QPoint p) {
    if (reading_ || preparing_)
        return;
    drag_start = drag_end = p;
    if (button != Qt::LeftButton) {
        measuring = true;
        return;
    }
    zoom_band = true;
    // The main window decides whether a run under way lets the pick select.
    const int32_t t = model_.PickedTransponder(hits);
    if (t >= 0 && observer_)
        observer_->TransponderPicked(t);
}

void TPickPlot::ImageMouseUp(QPoint p) {
    if (hint_showing) {
        HintWindow->hide();
        hint_showing = false;
    }
    if (zoom_band) {
        zoom_band = false;
        drag_end = p;
        Image->update();
        switch (model_.ZoomRectangle(drag_start.x(), drag_start.y(), drag_end.x(), drag_end.y(),
                                     ZoomFixedBtn->isChecked(), statusBar()->height(), view_width_,
                                     view_height_)) {
        case PickZoom::Ignored:
            break;
        case PickZoom::Ranges:
            DrawPlot(false);
            break;
        case PickZoom::Magnify:
            DrawPlot(true);
            break;
        }
    } else if (measuring) {
        measuring = false;
        Image->update();
    }
}

void TPickPlot::ZoomOriginalBtnClick() {
    DrawPlot(model_.ZoomOriginal());
}

void TPickPlot::GoodBtnClick() {
    model_.good_shown = GoodBtn->isChecked();
    model_.bad_shown = BadBtn->isChecked();
    DrawPlot(true);
}

void TPickPlot::PreviewClick(bool paperStyle) {
    paper_style = paperStyle;
    SavePreview->setChecked(paperStyle);
    Save->setEnabled(paperStyle);
    if (paper_style)
        title = AskPlotTitle(busy_, "Network Caption");
    DrawPlot(true);
}

void TPickPlot::SaveClick() {
    if (const auto path = AskBitmapPath(busy_, this))
        SavePicture(*path);
}

bool TPickPlot::SavePicture(const std::string& path) {
    return SavePlotBitmap(bitmap_, path);
}

void TPickPlot::PrintPreviewClick() {
    if (print_)
        return;
    title = AskPlotTitle(busy_, "Network Caption");
    // The page is built as a printed one is, the window answering meanwhile;
    // the preview shows it once it is drawn (not when the window closed).
    StartPreview([this](bool built) {
        if (!built)
            return;
        PlotBusy::Scope busy(busy_);
        ShowPreviewDialog(this, last_preview_page_, preview);
    });
}

void TPickPlot::PrintClick() {
    if (print_)
        return;
    title = AskPlotTitle(busy_, "Print Caption");
    if (!ChoosePlotPrinter(busy_, *printer_, this,
                           PlotPdfPath(project_path ? project_path() : std::string(), "PickPlot")))
        return;
    const bool pdf = printer_->outputFormat() == QPrinter::PdfFormat;
    const std::string path = Ui::QStringToPath(printer_->outputFileName());
    StartPrint(*printer_, [this, pdf, path](bool printed) {
        // A PDF file written is named to the user, so it is never left where
        // nobody looks.
        if (printed && pdf) {
            PlotBusy::Scope scope(busy_);
            InfoBox("Page written to " + path, Ui::mbOK);
        }
    });
}

void TPickPlot::PrinterSetupClick() {
    PlotPrinterSetup(busy_, *printer_, this);
}
