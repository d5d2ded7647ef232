/*
 * Checks the message box wrappers against a scripted UI bridge that records each box and returns
 * queued answers. The tests cover the button codes passed on, the outcome mapping, the kind each
 * wrapper uses, cursor restoring and file error texts. A last test raises a box from a worker
 * thread with the bridge in queued mode. The main thread must pump the bridge until the worker's
 * call returns, and the whole box must take a single trip.
 */
#include "common/Messageboxes.h"
#include "common/Scriptedbridge.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

using Ui::Cursor;
using Ui::MessageKind;

class MessageBoxes : public ::testing::Test {
protected:
    // Built before installed, which takes it by reference and is destroyed first.
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed{bridge};
};

TEST_F(MessageBoxes, ButtonCodesReachTheBridgeAndUnknownCodesShowOK) {
    // Codes 0 to 5 reach the bridge unchanged; 9, -1 and 6 are all shown as 0.
    const struct {
        int code;
        int shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {9, 0}, {-1, 0}, {6, 0}};
    for (const auto& c : cases) {
        bridge.Clear();
        ShowMessageBox("text", MessageKind::Warning, c.code);
        ASSERT_EQ(bridge.Messages().size(), 1u);
        EXPECT_EQ(bridge.Messages()[0].buttons, c.shown) << "code " << c.code;
    }
}

TEST_F(MessageBoxes, ResultsOutsideTheTableReturnOne) {
    // Answers are consumed in queue order, one per box, so each box gets the outcome queued for
    // it.
    for (int answer : {1, 2, 3, 4, 5, 6, 7})
        bridge.QueueAnswer(answer);
    for (int answer : {1, 2, 3, 4, 5, 6, 7})
        EXPECT_EQ(InfoBox("q", Ui::mbYesNoCancel), answer);
    // Platform outcomes outside 1 to 7 come back as idOK, whatever buttons were asked for.
    for (int odd : {0, 8, -1, 100}) {
        bridge.QueueAnswer(odd);
        EXPECT_EQ(WarningBox("q", Ui::mbYesNo), Ui::idOK) << "platform outcome " << odd;
    }
}

TEST_F(MessageBoxes, KindsOfTheWrappers) {
    InfoBox("i");
    WarningBox("w");
    ErrorBox("e", Ui::mbRetryCancel);
    const auto m = bridge.Messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].kind, MessageKind::Information);
    EXPECT_EQ(m[0].buttons, Ui::mbOK);
    EXPECT_EQ(m[1].kind, MessageKind::Warning);
    EXPECT_EQ(m[2].kind, MessageKind::Error);
    EXPECT_EQ(m[2].buttons, Ui::mbRetryCancel);
}

TEST_F(MessageBoxes, TheCursorInForceComesBack) {
    // The cursor is set before Clear so the history holds only what the box itself does.
    bridge.SetCursor(Cursor::HourGlass);
    bridge.Clear();
    InfoBox("busy");
    // The box switches to the default cursor while shown, then restores the hourglass that was in
    // force.
    EXPECT_EQ(bridge.CursorHistory(), (std::vector<Cursor>{Cursor::Default, Cursor::HourGlass}));
    EXPECT_EQ(bridge.GetCursor(), Cursor::HourGlass);
}

TEST_F(MessageBoxes, FileErrorTexts) {
    ShowFileError("/data/a.sps", ENOENT);
    ReportFileAccessError("/data/b.sps", EACCES);
    // An error number of 0, like -1 below, gives the access text, while ShowFileError always
    // appends strerror, even of 0.
    ReportFileAccessError("/data/c.sps", 0);
    ReportFileAccessError("", -1);
    ShowFileError("", 0);
    const auto m = bridge.Messages();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].text, std::string("File: /data/a.sps - ") + std::strerror(ENOENT));
    EXPECT_EQ(m[1].text, std::string("File: /data/b.sps - ") + std::strerror(EACCES));
    EXPECT_EQ(m[2].text, "Unable to access file - /data/c.sps");
    EXPECT_EQ(m[3].text, "Unable to access file - ");
    EXPECT_EQ(m[4].text, std::string("File:  - ") + std::strerror(0)) << "whatever the number is";
    for (const auto& msg : m) {
        EXPECT_EQ(msg.kind, MessageKind::Error);
        EXPECT_EQ(msg.buttons, Ui::mbOKCancel);
    }
}

TEST(MessageBoxesFromWorker, ShownOnTheMainThreadWhileTheWorkerWaits) {
    // Queued mode: a call from another thread waits until the main thread pumps the bridge.
    Ui::ScriptedUiBridge bridge(Ui::ScriptedUiBridge::SyncMode::Queued);
    Ui::BridgeInstaller installed(bridge);
    bridge.QueueAnswer(Ui::idRetry);
    bridge.SetCursor(Cursor::AppStart);
    int result = 0;
    std::atomic<bool> done{false};
    // The worker writes result and then sets done; the join below lets the test read result
    // safely.
    std::thread worker([&] {
        result = ErrorBox("disk full", Ui::mbRetryCancel);
        done = true;
    });
    // PumpUntil runs queued work until the predicate holds and returns true once it does.
    EXPECT_TRUE(bridge.PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, Ui::idRetry);
    // The cursor changes and the box itself travel together in one synchronisation, and the
    // worker's AppStart cursor is back afterwards.
    EXPECT_EQ(bridge.SynchronizeCount(), 1) << "one trip to the main thread for the whole box";
    EXPECT_EQ(bridge.GetCursor(), Cursor::AppStart);
}
