/*
 * Tests QtUiBridge, installed for each test. Message boxes raised on a worker thread open on the
 * main thread and block the worker until closed, and button codes map to Qt buttons and back.
 * Synchronize and Post run work on the main thread, the override cursor is tracked, hooks run on
 * the main thread and ShellOpen reports a missing file. RunOnWorker keeps the main event loop
 * alive while work runs on a std::thread and hands the first message box to a callback.
 */
#include "common/ui/Qtbridge.h"

#include "common/Messageboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

QMessageBox* OpenMessageBox() {
    // The active modal widget is checked first, and a box shown without becoming it is found among
    // the visible top-level widgets.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        return box;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Runs work on a worker thread while the main thread keeps its event loop
// going; onBox is called (on the main thread) for the first message box that
// opens and must close it. Returns false on timeout.
bool RunOnWorker(const std::function<void()>& work, const std::function<void(QMessageBox*)>& onBox,
                 int timeoutMs = 10000) {
    // done is atomic because the worker sets it while the main thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    bool handled = false;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // handled makes onBox run for one box only, even if later boxes open.
        if (!handled && onBox)
            if (QMessageBox* box = OpenMessageBox()) {
                handled = true;
                onBox(box);
            }
        if (done)
            loop.quit();
    });
    // Polling every 2 ms both looks for a box and notices the worker finishing.
    poll.start(2);
    QElapsedTimer clock;
    clock.start();
    // The single-shot timer ends the loop at the timeout even if the worker never finishes.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Never leave the worker stuck in a box on a failed run.
    while (!done) {
        if (QMessageBox* box = OpenMessageBox())
            box->done(0);
        // Processing events lets the worker's queued box requests reach the main thread so they
        // can be closed.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();
    // A run that reached the timeout reports false even though the worker was freed and joined.
    return clock.elapsed() < timeoutMs;
}

// Taken inside onBox while the box is still open, then checked after RunOnWorker returns.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

} // namespace

class QtBridge : public ::testing::Test {
protected:
    Ui::QtUiBridge bridge;
    // installed is declared after bridge, so it is built from a fully constructed bridge and
    // destroyed before it.
    Ui::BridgeInstaller installed{bridge};
};

// Each button code from a worker: the box shows the code's buttons, the
// worker waits until the test presses one and gets that button's result.
TEST_F(QtBridge, WorkerBoxBlocksUntilAButtonIsPressed) {
    // Each case gives a button code, the buttons the box must show, the one pressed and the result
    // the worker must get; code 9 is outside the named codes and falls back to a box with OK
    // alone.
    const struct {
        int code;
        QMessageBox::StandardButtons shown;
        QMessageBox::StandardButton press;
        int result;
    } cases[] = {
        {Ui::mbOK, QMessageBox::Ok, QMessageBox::Ok, Ui::idOK},
        {Ui::mbOKCancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, Ui::idCancel},
        {Ui::mbAbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Abort, Ui::idAbort},
        {Ui::mbAbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
         QMessageBox::Ignore, Ui::idIgnore},
        {Ui::mbYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::No, Ui::idNo},
        {Ui::mbYesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, Ui::idYes},
        {Ui::mbRetryCancel, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry,
         Ui::idRetry},
        {9, QMessageBox::Ok, QMessageBox::Ok, Ui::idOK},
    };
    for (const auto& c : cases) {
        SeenBox seen;
        int result = 0;
        // returned is atomic because the worker writes it while onBox reads it on the main thread.
        std::atomic<bool> returned{false};
        bool waitingWhileShown = false;
        QThread* boxThread = nullptr;
        ASSERT_TRUE(RunOnWorker(
            [&] {
                // The text is UTF-8 here and must be shown decoded.
                result = WarningBox("Disk \xC3\xA9 full", c.code);
                returned = true;
            },
            [&](QMessageBox* box) {
                seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
                boxThread = QThread::currentThread();
                // Had the worker already returned, the box would not have been blocking it.
                waitingWhileShown = !returned;
                box->button(c.press)->click();
            }))
            << "code " << c.code;
        EXPECT_EQ(result, c.result) << "code " << c.code;
        EXPECT_EQ(seen.buttons, c.shown) << "code " << c.code;
        EXPECT_EQ(seen.title, QStringLiteral("Warning"));
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.text, QString::fromUtf8("Disk \xC3\xA9 full"));
        // The box runs on the main thread even though WarningBox was called on the worker.
        EXPECT_EQ(boxThread, qApp->thread());
        EXPECT_TRUE(waitingWhileShown) << "the worker waits for the box";
    }
}

TEST_F(QtBridge, KindsCaptionsAndClosingWithoutAButton) {
    const struct {
        Ui::MessageKind kind;
        const char* caption;
        QMessageBox::Icon icon;
    } kinds[] = {{Ui::MessageKind::Information, "Information", QMessageBox::Information},
                 {Ui::MessageKind::Warning, "Warning", QMessageBox::Warning},
                 {Ui::MessageKind::Error, "Error", QMessageBox::Critical}};
    for (const auto& k : kinds) {
        SeenBox seen;
        int result = 0;
        // Latin-1 bytes from a file (not UTF-8) are shown byte for byte.
        ASSERT_TRUE(RunOnWorker(
            [&] { result = ShowMessageBox("Line \xE9", k.kind, Ui::mbAbortRetryIgnore); },
            [&](QMessageBox* box) {
                seen = {box->windowTitle(), box->text(), box->icon(), {}};
                // done(0) closes the box without any of its buttons.
                box->done(0); // closed, no button pressed
            }));
        EXPECT_EQ(seen.title, QLatin1String(k.caption));
        EXPECT_EQ(seen.icon, k.icon);
        EXPECT_EQ(seen.text, QString::fromLatin1("Line \xE9"));
        EXPECT_EQ(result, Ui::idOK) << "any other outcome gives 1";
    }
}

TEST_F(QtBridge, MainThreadBoxRunsInline) {
    int result = 0;
    QTimer poll;
    // No worker here: InfoBox runs its modal loop on the main thread, and the poll timer fires
    // inside that loop to press Cancel.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QMessageBox* box = OpenMessageBox())
            box->button(QMessageBox::Cancel)->click();
    });
    poll.start(2);
    result = InfoBox("Save?", Ui::mbYesNoCancel);
    EXPECT_EQ(result, Ui::idCancel);
}

TEST_F(QtBridge, SynchronizeFromAWorkerRunsOnTheMainThread) {
    QThread* ranOn = nullptr;
    int order = 0;
    ASSERT_TRUE(RunOnWorker(
        [&] {
            Ui::Bridge().Synchronize([&] { ranOn = QThread::currentThread(); });
            // order is set only after Synchronize returns, so ranOn being set by then shows that
            // the worker waited for fn.
            order = ranOn ? 1 : -1; // the worker resumes only after fn ran
        },
        nullptr));
    EXPECT_EQ(ranOn, qApp->thread());
    EXPECT_EQ(order, 1);
    bool inline_ = false;
    // On the main thread Synchronize calls fn directly before returning.
    Ui::Bridge().Synchronize([&] { inline_ = QThread::currentThread() == qApp->thread(); });
    EXPECT_TRUE(inline_);
}

TEST_F(QtBridge, PostFromAWorkerRunsLaterOnTheMainThread) {
    QThread* ranOn = nullptr;
    // The worker returns as soon as it has posted, so the function runs only when the main thread
    // processes events.
    ASSERT_TRUE(RunOnWorker([&] { Ui::Bridge().Post([&] { ranOn = QThread::currentThread(); }); },
                            nullptr));
    QCoreApplication::processEvents();
    EXPECT_EQ(ranOn, qApp->thread());
    // Posted from the main thread it still waits for the event loop.
    bool ran = false;
    Ui::Bridge().Post([&] { ran = true; });
    // ran stays false until the event loop takes the posted function.
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST_F(QtBridge, CursorIsOneOverrideAndABoxPutsItBack) {
    bridge.SetCursor(Ui::Cursor::HourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(bridge.GetCursor(), Ui::Cursor::HourGlass);
    // A second SetCursor changes the shape of the single override instead of adding another.
    bridge.SetCursor(Ui::Cursor::AppStart);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);

    ASSERT_TRUE(RunOnWorker([&] { ErrorBox("x"); },
                            [&](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); }));
    EXPECT_EQ(bridge.GetCursor(), Ui::Cursor::AppStart) << "the cursor in force comes back";

    bridge.SetCursor(Ui::Cursor::Default);
    // Default removes the override altogether.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(bridge.GetCursor(), Ui::Cursor::Default);
}

TEST_F(QtBridge, HooksRunOnTheMainThread) {
    EXPECT_EQ(bridge.AskSpsRevision("a.sps", ""), 1) << "no hook: revision 2.1";
    std::vector<std::string> texts;
    bool textsOnMain = true;
    bridge.SetStatusTextHook([&](const std::string& t) {
        texts.push_back(t);
        textsOnMain = textsOnMain && QThread::currentThread() == qApp->thread();
    });
    bool askedOnMain = false;
    // The hook answers 0 for "old.sps" and 1 for any other path, so the revision below shows the
    // hook was used.
    bridge.SetSpsRevisionHook([&](const std::string& path, const std::string&) {
        askedOnMain = QThread::currentThread() == qApp->thread();
        return path == "old.sps" ? 0 : 1;
    });
    int revision = -1;
    ASSERT_TRUE(RunOnWorker(
        [&] {
            Ui::Bridge().SetStatusText("Reading line 1");
            revision = Ui::Bridge().AskSpsRevision("old.sps", "H00 ...");
            // The empty text is delivered too, not skipped.
            Ui::Bridge().SetStatusText("");
        },
        nullptr));
    QCoreApplication::processEvents(); // the last text need not have been shown yet
    EXPECT_EQ(revision, 0);
    EXPECT_TRUE(askedOnMain);
    EXPECT_EQ(texts, (std::vector<std::string>{"Reading line 1", ""}));
    EXPECT_TRUE(textsOnMain);
    // Both hooks are cleared before the locals they capture go out of scope.
    bridge.SetStatusTextHook(nullptr);
    bridge.SetSpsRevisionHook(nullptr);
}

TEST_F(QtBridge, ShellOpenOfAMissingFileFails) {
    // kShellOpenFileNotFound is the bridge's result for a path that does not exist.
    EXPECT_EQ(bridge.ShellOpen("/no/such/Manual.pdf", ""), Ui::kShellOpenFileNotFound);
}
