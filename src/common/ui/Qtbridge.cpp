#include "common/ui/Qtbridge.h"

#include "common/ui/Qtstrings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QUrl>
#include <QWidget>

namespace Ui {

QtUiBridge::QtUiBridge() : context_(std::make_unique<QObject>()) {}

QtUiBridge::~QtUiBridge() = default;

bool QtUiBridge::OnMainThread() const {
    return QThread::currentThread() == context_->thread();
}

void QtUiBridge::Synchronize(const std::function<void()>& fn) {
    if (OnMainThread() || !QCoreApplication::instance()) {
        fn();
        return;
    }
    // The caller waits until the main thread has run fn; the main thread
    // must therefore never wait for this thread meanwhile.
    QMetaObject::invokeMethod(
        context_.get(), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void QtUiBridge::Post(std::function<void()> fn) {
    if (!fn)
        return;
    if (!QCoreApplication::instance()) {
        fn();
        return;
    }
    // Dropped with the bridge's context when the bridge goes first.
    QMetaObject::invokeMethod(
        context_.get(), [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

QMessageBox::StandardButtons QtUiBridge::ButtonsFor(int buttonCode) {
    switch (buttonCode & ~mbDefaultSecond) {
    case mbOKCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case mbAbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case mbYesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case mbYesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case mbRetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::StandardButton QtUiBridge::DefaultButtonFor(int buttonCode) {
    // The first button of each set, as the user of these boxes expects,
    // unless the question asks for its second.
    if (buttonCode & mbDefaultSecond) {
        switch (buttonCode & ~mbDefaultSecond) {
        case mbOKCancel:
        case mbRetryCancel:
            return QMessageBox::Cancel;
        case mbAbortRetryIgnore:
            return QMessageBox::Retry;
        case mbYesNoCancel:
        case mbYesNo:
            return QMessageBox::No;
        default:
            return QMessageBox::Ok;
        }
    }
    switch (buttonCode) {
    case mbAbortRetryIgnore:
        return QMessageBox::Abort;
    case mbYesNoCancel:
    case mbYesNo:
        return QMessageBox::Yes;
    case mbRetryCancel:
        return QMessageBox::Retry;
    default:
        return QMessageBox::Ok;
    }
}

int QtUiBridge::ResultFor(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return idOK;
    case QMessageBox::Cancel:
        return idCancel;
    case QMessageBox::Abort:
        return idAbort;
    case QMessageBox::Retry:
        return idRetry;
    case QMessageBox::Ignore:
        return idIgnore;
    case QMessageBox::Yes:
        return idYes;
    case QMessageBox::No:
        return idNo;
    default:
        return idOK;
    }
}

QString QtUiBridge::CaptionFor(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("Warning");
    case MessageKind::Error:
        return QStringLiteral("Error");
    case MessageKind::Information:
        break;
    }
    return QStringLiteral("Information");
}

int QtUiBridge::ExecMessageBox(const std::string& text, MessageKind kind, int buttons) {
    const QMessageBox::Icon icon = kind == MessageKind::Error     ? QMessageBox::Critical
                                   : kind == MessageKind::Warning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
    QMessageBox box(icon, CaptionFor(kind), MessageToQString(text), ButtonsFor(buttons),
                    QApplication::activeWindow());
    box.setDefaultButton(DefaultButtonFor(buttons));
    box.exec();
    // Closed without a button (or by one outside the table): 1.
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? ResultFor(box.standardButton(clicked)) : idOK;
}

int QtUiBridge::ShowMessage(const std::string& text, MessageKind kind, int buttons) {
    int result = idOK;
    Synchronize([&] { result = ExecMessageBox(text, kind, buttons); });
    return result;
}

// The program's cursor is one state, kept as at most one override cursor.
Cursor QtUiBridge::GetCursor() {
    Cursor cursor = Cursor::Default;
    Synchronize([&] {
        const QCursor* current = QGuiApplication::overrideCursor();
        if (!current)
            return;
        if (current->shape() == Qt::WaitCursor)
            cursor = Cursor::HourGlass;
        else if (current->shape() == Qt::BusyCursor)
            cursor = Cursor::AppStart;
    });
    return cursor;
}

void QtUiBridge::SetCursor(Cursor cursor) {
    Synchronize([cursor] {
        if (cursor == Cursor::Default) {
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
            return;
        }
        const QCursor shape(cursor == Cursor::HourGlass ? Qt::WaitCursor : Qt::BusyCursor);
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(shape);
        else
            QGuiApplication::setOverrideCursor(shape);
    });
}

void QtUiBridge::ProcessMessages() {
    // Only the main thread has events of its own to pump. Posted calls (a
    // worker's Synchronize among them) are sent first and directly: called
    // from inside the handler of a posted event, processEvents alone may not
    // deliver them (the GLib event dispatcher does not re-enter the source
    // that is dispatching).
    if (OnMainThread()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void QtUiBridge::SetStatusText(const std::string& text) {
    if (OnMainThread()) {
        if (statusHook_)
            statusHook_(text);
        return;
    }
    // A worker's progress text need not wait for the window.
    QMetaObject::invokeMethod(
        context_.get(),
        [this, text] {
            if (statusHook_)
                statusHook_(text);
        },
        Qt::QueuedConnection);
}

int QtUiBridge::AskSpsRevision(const std::string& path, const std::string& sample) {
    int revision = 1;
    Synchronize([&] {
        if (revisionHook_)
            revision = revisionHook_(path, sample);
    });
    return revision;
}

int QtUiBridge::ShellOpen(const std::string& target, const std::string&) {
    int result = kShellOpenNoHandler;
    Synchronize([&] {
        const QString text = PathToQString(target);
        QUrl url;
        if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("://"))) {
            url = QUrl(text);
        } else {
            const QFileInfo file(text);
            if (!file.exists()) {
                result = kShellOpenFileNotFound;
                return;
            }
            url = QUrl::fromLocalFile(file.absoluteFilePath());
        }
        result =
            url.isValid() && QDesktopServices::openUrl(url) ? kShellOpenOk : kShellOpenNoHandler;
    });
    return result;
}

} // namespace Ui
