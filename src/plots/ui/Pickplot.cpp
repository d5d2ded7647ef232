#include "plots/ui/Pickplot.h"

#include "common/Messageboxes.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Qtstrings.h"
#include "plots/Pickplotobserver.h"
#include "plots/ui/Pickplotpaint.h"
#include "project/Lodrexdefinitions.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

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

private:
    TPickPlot* plot_;
};

namespace {

class HintMeasure final : public PickTextMeasure {
public:
    explicit HintMeasure(const QFont& font) : metrics_(font) {}
    int32_t TextWidth(const std::string& text) const override {
        return metrics_.horizontalAdvance(Ui::Latin1ToQString(text));
    }
    int32_t TextHeight(const std::string&) const override { return metrics_.height(); }

private:
    QFontMetrics metrics_;
};

QRect ScreenArea(const QWidget* w) {
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TPickPlot::TPickPlot(QWidget* owner, PickPlotObserver* observer, window_placement_struct* placement,
                     const SourceVector* sources, const ReceiverVector* transponders,
                     ObservationVector* observations)
    : QMainWindow(owner, Qt::Window), observer_(observer), placement_(placement),
      model_(sources, transponders, observations) {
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
    connect(ZoomOriginalBtn, &QAction::triggered, this, [this] { ZoomOriginalBtnClick(); });
    connect(GoodBtn, &QAction::triggered, this, [this] { GoodBtnClick(); });
    connect(BadBtn, &QAction::triggered, this, [this] { GoodBtnClick(); });

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    QMenu* saveMenu = options->addMenu(QStringLiteral("Save"));
    SavePreview = saveMenu->addAction(QStringLiteral("Preview"));
    SavePreview->setCheckable(true);
    Save = saveMenu->addAction(QStringLiteral("Save"));
    Save->setEnabled(false);
    QMenu* printMenu = options->addMenu(QStringLiteral("Print"));
    PrintPreview = printMenu->addAction(QStringLiteral("Preview"));
    Print = printMenu->addAction(QStringLiteral("Print"));
    PrinterSetup = printMenu->addAction(QStringLiteral("Printer Setup"));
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

    const int widths[4] = {100, 100, 65, 65};
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(this);
        Panels[i]->setFixedWidth(widths[i]);
        statusBar()->addWidget(Panels[i]);
    }

    HintWindow = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    HintWindow->setFont(QFont(QStringLiteral("Arial")));
    HintWindow->setStyleSheet(
        QStringLiteral("QLabel { background: #ffffe1; color: black; border: 1px solid black; }"));
    HintWindow->hide();

    resize(kDesignWidth, kDesignHeight + 60);
    if (placement_) {
        PickWorkArea area;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect wa = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        area = {wa.left(), wa.top(), wa.right() + 1, wa.bottom() + 1};
        const PickWindowRect r = PlacePickPlot(*placement_, area, width(), height());
        setGeometry(r.left, r.top, r.width, r.height);
    }
}

TPickPlot::~TPickPlot() = default;

bool TPickPlot::Busy() const {
    return drawing_ || QApplication::activeModalWidget() != nullptr;
}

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
    if (Busy()) {
        RedrawWhenFree();
        return;
    }
    DrawPlot(false);
}

void TPickPlot::SetReading(bool reading) {
    reading_ = reading;
    setEnabled(!reading);
    if (!reading)
        model_.RebuildPickList();
    DrawPlot(false);
}

void TPickPlot::DrawPlot(bool rebuild) {
    if (drawing_) {
        RedrawWhenFree();
        return;
    }
    drawing_ = true;
    view_width_ = std::max(1, ImageBase->width() - 4);
    view_height_ = std::max(1, ImageBase->height() - 4);
    if (rebuild || bitmap_.isNull()) {
        int32_t w = 0, h = 0;
        PickPlotModel::PictureSize(view_width_, view_height_, model_.zoom_x, model_.zoom_y, w, h);
        bitmap_ = QImage(w, h, QImage::Format_RGB32);
        Image->resize(w, h);
    }
    PickPaintJob job;
    job.surface.plot_width = job.surface.page_width = bitmap_.width();
    job.surface.plot_height = job.surface.page_height = bitmap_.height();
    job.surface.page = paper_style;
    job.screen = true;
    job.records = !reading_;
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
    drawing_ = false;
}

void TPickPlot::DrawPicks(int32_t index) {
    if (index == -1 || reading_) {
        DrawPlot(false);
        return;
    }
    if (drawing_ || bitmap_.isNull()) {
        RedrawWhenFree();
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

QImage TPickPlot::RenderPage(int pageWidth, int pageHeight, QPaintDevice* printer) {
    QImage page;
    if (!printer)
        page = QImage(std::max(1, pageWidth), std::max(1, pageHeight), QImage::Format_RGB32);
    // The plot keeps the last screen picture's proportions inside the page.
    const double r = bitmap_.isNull() ? double(kDesignHeight) / kDesignWidth
                                      : double(bitmap_.height()) / bitmap_.width();
    PickPaintJob job;
    job.surface.page_width = std::max(1, pageWidth);
    job.surface.page_height = std::max(1, pageHeight);
    int plotWidth = std::min(static_cast<int>(job.surface.page_height / r), job.surface.page_width);
    const int plotHeight = std::min(static_cast<int>(plotWidth * r), job.surface.page_height);
    plotWidth = static_cast<int>(plotHeight / r);
    job.surface.plot_width = plotWidth;
    job.surface.plot_height = plotHeight;
    job.surface.page = true;
    job.printing = printer != nullptr;
    job.records = !reading_;
    job.title = title;
    const PickViewState screen = model_.View();
    {
        QPainter painter;
        if (printer ? painter.begin(printer) : painter.begin(&page))
            PaintPickPlot(painter, printer ? nullptr : &page, model_, job);
    }
    model_.SetView(screen);
    return page;
}

void TPickPlot::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    DrawPlot(true);
    resize_handler_ = true;
}

void TPickPlot::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!resize_handler_)
        return;
    if (first_resize_) {
        first_resize_ = false;
        return;
    }
    const int h = ImageBase->horizontalScrollBar()->value();
    const int v = ImageBase->verticalScrollBar()->value();
    DrawPlot(true);
    ImageBase->horizontalScrollBar()->setValue(h);
    ImageBase->verticalScrollBar()->setValue(v);
}

void TPickPlot::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        StorePlacement();
}

void TPickPlot::closeEvent(QCloseEvent* event) {
    resize_handler_ = false;
    HintWindow->hide();
    // The placement is kept here rather than at destruction: the owner's record
    // may be gone by the time the owner destroys this window.
    StorePlacement();
    if (!closed_) {
        closed_ = true;
        if (observer_)
            observer_->PickPlotClosed();
    }
    event->accept();
}

void TPickPlot::StorePlacement() {
    if (!placement_)
        return;
    const QRect g = frameGeometry();
    placement_->Top = g.top();
    placement_->Left = g.left();
    placement_->Height = g.height();
    placement_->Width = g.width();
    placement_->State = 0;
    placement_->Visible = true;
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
    const int screenWidth = ScreenArea(this).width();
    const QFontMetrics fm(HintWindow->font());
    int left = std::max(0, p.x() - hint.width / 2);
    if (screenWidth < left + hint.width + 5)
        left = screenWidth - hint.width - 5;
    const int right = left + hint.width + 5;
    const int top = p.y() - fm.height() * hint.line_breaks - 20;
    const int bottom = p.y() - 5;
    HintWindow->setText(Ui::Latin1ToQString(hint.text));
    HintWindow->setGeometry(left, top, right - left, bottom - top);
    HintWindow->show();
}

void TPickPlot::ImageMouseMove(QPoint p) {
    if (reading_)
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
            const PickHint hint =
                model_.HintText(hits, HintMeasure(HintWindow->font()), ScreenArea(this).width());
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
    if (reading_)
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

std::string TPickPlot::AskTitle(const char* caption) {
    return ShowInputDialog(caption, "Caption:", "", false);
}

void TPickPlot::PreviewClick(bool paperStyle) {
    paper_style = paperStyle;
    SavePreview->setChecked(paperStyle);
    Save->setEnabled(paperStyle);
    if (paper_style)
        title = AskTitle("Network Caption");
    DrawPlot(true);
}

void TPickPlot::SaveClick() {
    QFileDialog dialog(this, QStringLiteral("Save Network Bitmap"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Bitmap (*.bmp)"));
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SavePicture(Ui::QStringToPath(dialog.selectedFiles().front()));
}

bool TPickPlot::SavePicture(const std::string& path) {
    // Through a temporary file renamed over the old one: a failed write leaves
    // the old picture whole.
    QSaveFile file(Ui::PathToQString(path));
    QImageWriter writer(&file, "bmp");
    if (!file.open(QIODevice::WriteOnly) || !writer.write(bitmap_) || !file.commit()) {
        ReportFileAccessError(path, 0);
        return false;
    }
    return true;
}

void TPickPlot::PrintPreviewClick() {
    title = AskTitle("Network Caption");
    // The page at the printer's proportions, 0.8 of the screen's height.
    const QRect screen = ScreenArea(this);
    const double a = 297.0 / 210.0;
    int pageHeight = static_cast<int>(0.8 * screen.height());
    const int pageWidth =
        std::min(static_cast<int>(pageHeight / a), static_cast<int>(0.8 * screen.width()));
    pageHeight = static_cast<int>(pageWidth * a);
    drawing_ = true;
    const QImage page = RenderPage(pageWidth, pageHeight);
    QDialog preview(this);
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    auto* label = new QLabel(&preview);
    label->setPixmap(QPixmap::fromImage(page));
    label->resize(page.size());
    preview.resize(page.width() * 20 / 17, page.height() * 20 / 17);
    preview.exec();
    drawing_ = false;
}

void TPickPlot::PrintClick() {
    title = AskTitle("Print Caption");
}

void TPickPlot::PrinterSetupClick() {}
