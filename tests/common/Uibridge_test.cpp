/*
 * Checks the process-wide UI bridge. With no bridge installed, Bridge() falls back to answers that
 * need no desktop, and Post runs the call at once. Scoped BridgeInstaller objects nest and put the
 * outer bridge back when they end, and CursorGuard resets the cursor through whichever bridge is
 * installed. A ScriptedUiBridge queues posted calls until the main thread pumps them.
 */
#include "common/Scriptedbridge.h"
#include "common/Systemutils.h"
#include "common/Uibridge.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(UiBridge, InstallersNestAndTheFallbackAnswersOne) {
    EXPECT_EQ(Ui::InstalledUiBridge(), nullptr);
    EXPECT_EQ(
        Ui::Bridge().ShowMessage("to standard error", Ui::MessageKind::Information, Ui::mbYesNo),
        Ui::idOK);
    EXPECT_EQ(Ui::Bridge().AskSpsRevision("x", ""), 1);
    // With no bridge installed, ShellOpen returns 32 or less. Below, with the scripted bridge, it
    // returns more than 32 and records the target.
    EXPECT_LE(ShellOpen("/nowhere.pdf", ""), 32) << "nothing can be opened without a desktop";
    bool ran = false;
    Ui::Bridge().Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);

    Ui::ScriptedUiBridge outer, inner;
    {
        Ui::BridgeInstaller a(outer);
        {
            Ui::BridgeInstaller b(inner);
            EXPECT_EQ(&Ui::Bridge(), &inner);
        }
        EXPECT_EQ(&Ui::Bridge(), &outer) << "the outer bridge comes back";
        EXPECT_GT(ShellOpen("mailto:support@example.invalid", ""), 32);
        EXPECT_EQ(outer.ShellOpenTargets(),
                  std::vector<std::string>{"mailto:support@example.invalid"});
    }
    EXPECT_EQ(Ui::InstalledUiBridge(), nullptr);
}

TEST(UiBridge, CursorGuardRestores) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed(bridge);
    {
        Ui::CursorGuard busy(Ui::Cursor::HourGlass);
        // The guard sets the cursor through the installed bridge, and its destructor puts back the
        // earlier one, here Default.
        EXPECT_EQ(bridge.GetCursor(), Ui::Cursor::HourGlass);
    }
    EXPECT_EQ(bridge.GetCursor(), Ui::Cursor::Default);
}

TEST(UiBridge, PostIsDeferredBySelfPumpingBridgesAndInlineOtherwise) {
    // The fallback has no event loop: the call runs at once.
    bool ran = false;
    Ui::Bridge().Post([&] { ran = true; });
    EXPECT_TRUE(ran);

    // The scripted bridge queues it in either mode until the main thread pumps.
    for (auto mode :
         {Ui::ScriptedUiBridge::SyncMode::Inline, Ui::ScriptedUiBridge::SyncMode::Queued}) {
        Ui::ScriptedUiBridge bridge(mode);
        Ui::BridgeInstaller installed(bridge);
        std::vector<int> order;
        std::thread worker([&] {
            Ui::Bridge().Post([&] { order.push_back(1); });
            Ui::Bridge().Post([&] { order.push_back(2); });
        });
        // Joining the worker before checking order shows that both posts returned without running
        // their calls.
        worker.join();
        EXPECT_TRUE(order.empty());
        // Pump runs the queued calls in the order they were posted and returns how many it ran.
        EXPECT_EQ(bridge.Pump(), 2);
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
        EXPECT_EQ(bridge.SynchronizeCount(), 0) << "posted calls are not synchronised calls";
    }
}
