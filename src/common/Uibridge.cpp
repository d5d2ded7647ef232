/*
 * Holds the one process-wide pointer to the installed bridge and a fallback that writes to
 * standard error. Bridge() hands back the installed bridge or that fallback. InstallUiBridge also
 * records the calling thread as the main thread that IsMainThread compares against. CursorGuard
 * goes through Bridge() at both ends of its scope.
 */
#include "common/Uibridge.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace Ui {
namespace {

// The fallback behind Bridge(): a message becomes one "Caption: text" line on standard error and
// reads as OK, AskSpsRevision answers 1, and Synchronize runs fn at once on the calling thread.
class StderrBridge final : public UiBridge {
public:
    int ShowMessage(const std::string& text, MessageKind kind, int) override {
        const char* caption = kind == MessageKind::Error     ? "Error"
                              : kind == MessageKind::Warning ? "Warning"
                                                             : "Information";
        std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
        return idOK;
    }
    Cursor GetCursor() override { return cursor_.load(); }
    void SetCursor(Cursor cursor) override { cursor_.store(cursor); }
    void Synchronize(const std::function<void()>& fn) override { fn(); }
    void ProcessMessages() override {}
    void SetStatusText(const std::string&) override {}
    int AskSpsRevision(const std::string&, const std::string&) override { return 1; }

private:
    std::atomic<Cursor> cursor_{Cursor::Default};
};

StderrBridge fallbackBridge;
std::atomic<UiBridge*> installed{nullptr};
// Starts as the thread that runs static initialisation and is replaced by each InstallUiBridge
// call.
std::thread::id mainThread = std::this_thread::get_id();

} // namespace

int UiBridge::ShellOpen(const std::string&, const std::string&) {
    return kShellOpenNoHandler;
}

void UiBridge::Post(std::function<void()> fn) {
    if (fn)
        fn();
}

UiBridge& Bridge() {
    // The acquire load pairs with the release store in InstallUiBridge.
    UiBridge* b = installed.load(std::memory_order_acquire);
    return b ? *b : fallbackBridge;
}

void InstallUiBridge(UiBridge* bridge) {
    mainThread = std::this_thread::get_id();
    installed.store(bridge, std::memory_order_release);
}

UiBridge* InstalledUiBridge() {
    return installed.load(std::memory_order_acquire);
}

bool IsMainThread() {
    return std::this_thread::get_id() == mainThread;
}

// The previous cursor comes from the bridge installed at construction, but the destructor restores
// it through whichever bridge is installed when the scope ends.
CursorGuard::CursorGuard(Cursor cursor) : previous_(Bridge().GetCursor()) {
    Bridge().SetCursor(cursor);
}
CursorGuard::~CursorGuard() {
    Bridge().SetCursor(previous_);
}

} // namespace Ui
