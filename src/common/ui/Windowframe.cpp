#include "common/ui/Windowframe.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The frame the window manager gives window, or none while it is unframed.
QMargins FrameMargins(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle && window.isVisible() ? handle->frameMargins() : QMargins();
}

// The frame of another framed window of the program: every top-level window
// gets the same decoration, so it stands in until window is framed itself.
QMargins BorrowedFrameMargins(const QWidget& window) {
    for (QWidget* other : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = other->windowType();
        if (other == &window || (type != Qt::Window && type != Qt::Dialog))
            continue;
        const QMargins m = FrameMargins(*other);
        if (!m.isNull())
            return m;
    }
    return {};
}

// The client size that gives outer with the frame m, within the window's
// own limits.
QSize ClientSize(const QWidget& window, const QRect& outer, const QMargins& m) {
    return QSize(std::max(1, outer.width() - m.left() - m.right()),
                 std::max(1, outer.height() - m.top() - m.bottom()))
        .expandedTo(window.minimumSize())
        .boundedTo(window.maximumSize());
}

void Apply(QWidget& window, const QRect& outer, const QMargins& m) {
    window.move(outer.topLeft()); // a top-level window moves by its frame
    window.resize(ClientSize(window, outer, m));
}

// Watches a window placed before it was framed, and corrects its place (and
// size) once its own frame is known: before that, Qt may have put the client
// area where the frame was to go, so the title bar would stand above the
// place asked for, off the screen at the top of the work area. A size set
// meanwhile by the program, the layout or the user stands; the place is
// still corrected. It gives up a while after the window is shown without a
// frame, so a window that no window manager frames keeps what it was given.
class FrameCorrection : public QObject {
public:
    // before: the window's size before it was placed; a shown window reports
    // its new size only once the window system has applied it.
    FrameCorrection(QWidget& window, const QRect& outer, const QMargins& assumed, QSize before)
        : QObject(&window), window_(&window), outer_(outer), assumed_(assumed),
          client_(ClientSize(window, outer, assumed)), before_(before) {
        setObjectName(QStringLiteral("FrameCorrection"));
        window.installEventFilter(this);
        // The wait starts when the window shows: a window placed long before
        // it is shown (a plot set up while a survey is read) is framed only then.
        if (window.isVisible())
            StartWaiting();
    }

    // Where the window is going.
    const QRect& Outer() const { return outer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && window_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show || event->type() == QEvent::Expose ||
             event->type() == QEvent::WindowActivate)) {
            if (event->type() == QEvent::Show)
                StartWaiting();
            if (window_->size() != client_ && window_->size() != before_)
                sizedElsewhere_ = true; // by the program, its layout or the user: theirs stands
            Check(false);
        }
        return false;
    }

private:
    void StartWaiting() {
        if (waiting_)
            return;
        waiting_ = true;
        QTimer::singleShot(10000, this, [this] { Check(true); });
    }

    // Corrects the window once it is framed; last: the wait is over either way.
    void Check(bool last) {
        if (finished_)
            return;
        if (!window_) {
            Finish();
            return;
        }
        // Asked of the window system, so a frame that came while the program
        // was busy is known even before its events are handled.
        const QMargins m = FrameMargins(*window_);
        if (m.isNull()) {
            if (last)
                Finish();
            return;
        }
        QWidget& window = *window_;
        const QRect now = window.geometry().marginsAdded(m);
        Finish(); // first, so that the correction's own events pass by
        if (!sizedElsewhere_) {
            if (m != assumed_ || now != outer_)
                Apply(window, outer_, m);
            return;
        }
        // The size stands; the frame's corner goes where it was asked to, with
        // the whole frame on the work area.
        const QRect wanted =
            Gui::FitInside(QRect(outer_.topLeft(), now.size()), Gui::WorkAreaFor(outer_));
        if (now.topLeft() != wanted.topLeft())
            window.move(wanted.topLeft());
    }

    void Finish() {
        finished_ = true;
        if (window_)
            window_->removeEventFilter(this);
        setObjectName(QString()); // no longer pending
        deleteLater();
    }

    QPointer<QWidget> window_;
    QRect outer_;
    QMargins assumed_;
    QSize client_; // the size the placement asked for
    QSize before_;
    bool sizedElsewhere_ = false;
    bool waiting_ = false;
    bool finished_ = false;
};

FrameCorrection* PendingCorrection(const QWidget& window) {
    return dynamic_cast<FrameCorrection*>(
        window.findChild<QObject*>(QStringLiteral("FrameCorrection"), Qt::FindDirectChildrenOnly));
}

} // namespace

namespace Gui {

QRect OuterRect(const QWidget& window) {
    // Asked before the window manager has framed it: where it is going.
    if (const FrameCorrection* pending = PendingCorrection(window))
        return pending->Outer();
    // QWidget::frameGeometry() adds the frame Qt cached at the window's last
    // move or resize; when that came before the window manager announced its
    // frame, the cache holds no frame until the window moves again. The
    // window system's own frame is current.
    const QMargins m = FrameMargins(window);
    if (!m.isNull())
        return window.geometry().marginsAdded(m);
    return window.frameGeometry();
}

QMargins ExpectedFrameMargins(const QWidget& window) {
    const QMargins m = FrameMargins(window);
    return m.isNull() ? BorrowedFrameMargins(window) : m;
}

void CentreOnWorkArea(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect outer(QPoint(), window.size().grownBy(ExpectedFrameMargins(window)));
    outer.moveCenter(area.center());
    outer.moveTop(std::max(outer.top(), area.top()));
    PlaceOuterRect(window, outer);
}

QRect FitInside(const QRect& outer, const QRect& area) {
    if (area.isEmpty())
        return outer;
    const int w = std::clamp(outer.width(), 1, area.width());
    const int h = std::clamp(outer.height(), 1, area.height());
    const int left = std::clamp(outer.left(), area.left(), area.left() + area.width() - w);
    const int top = std::clamp(outer.top(), area.top(), area.top() + area.height() - h);
    return {left, top, w, h};
}

QRect WorkAreaFor(const QRect& rect) {
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestOverlap = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect o = s->availableGeometry().intersected(rect);
        const qint64 area = o.isEmpty() ? 0 : qint64{o.width()} * o.height();
        if (area > bestOverlap) {
            bestOverlap = area;
            best = s;
        }
    }
    return best ? best->availableGeometry() : QRect();
}

void PlaceOuterRect(QWidget& window, const QRect& outer) {
    const QRect fitted = FitInside(outer, WorkAreaFor(outer));
    delete PendingCorrection(window);
    QMargins m = FrameMargins(window);
    const bool framed = !m.isNull();
    if (!framed)
        m = BorrowedFrameMargins(window);
    // A hidden window takes a new size at once, so only a shown one can still
    // report its old size while the window system applies the new one; for a
    // hidden window any other size is somebody's later resize.
    const QSize before = window.isVisible() ? window.size() : QSize();
    Apply(window, fitted, m);
    if (!framed)
        new FrameCorrection(window, fitted, m, before);
}

QRect HintRectNearPointer(QSize size, QPoint cursor, const QRect& area) {
    // Above the pointer's hot spot, or below its arrow.
    constexpr int kGapAbove = 5, kGapBelow = 22;
    const int w = std::clamp(size.width(), 1, std::max(1, area.width()));
    const int h = std::clamp(size.height(), 1, std::max(1, area.height()));
    const int areaRight = area.left() + area.width(), areaBottom = area.top() + area.height();
    int left = std::clamp(cursor.x() - w / 2, area.left(), areaRight - w);
    int top = cursor.y() - kGapAbove - h;
    if (top < area.top())
        top = cursor.y() + kGapBelow;
    if (top + h > areaBottom) {
        // Too tall for either: beside the pointer.
        top = std::clamp(cursor.y() - h / 2, area.top(), areaBottom - h);
        left = cursor.x() + kGapBelow + w <= areaRight ? cursor.x() + kGapBelow
                                                       : cursor.x() - kGapBelow - w;
        left = std::clamp(left, area.left(), areaRight - w);
    }
    return {left, top, w, h};
}

} // namespace Gui
