#pragma once
// The one road from core code to the user. Core code never includes a window
// header: it asks the installed bridge to show a message, change the cursor,
// run something on the main thread or ask one of the few questions it needs.
// The Qt implementation lives in common/ui; tests install ScriptedUiBridge.
#include <functional>
#include <string>

namespace Ui {

enum class MessageKind { Information, Warning, Error };

// Screen cursors the core sets (the rest of the cursors are the windows' own
// business).
enum class Cursor { Default, HourGlass, AppStart };

// Message-box button codes and results travel as plain ints (InfoBox takes
// and returns an int), so each has a fixed value of its own.
enum ButtonCode : int {
    mbOK = 0,
    mbOKCancel = 1,
    mbAbortRetryIgnore = 2,
    mbYesNoCancel = 3,
    mbYesNo = 4,
    mbRetryCancel = 5,
    // Added to a code: the second button (No, Cancel) is the default, for a
    // question whose safe answer is not to go on.
    mbDefaultSecond = 0x100
};
enum ResultCode : int {
    idOK = 1,
    idCancel = 2,
    idAbort = 3,
    idRetry = 4,
    idIgnore = 5,
    idYes = 6,
    idNo = 7
};

class UiBridge {
public:
    virtual ~UiBridge() = default;

    // Shows a modal message box and returns its result code (1 to 7). May be
    // called from any thread; the box itself is always shown on the main
    // thread and the caller waits for it.
    virtual int ShowMessage(const std::string& text, MessageKind kind, int buttons) = 0;

    virtual Cursor GetCursor() = 0;
    virtual void SetCursor(Cursor cursor) = 0;

    // Runs fn on the main thread and returns when it has run. Called on the
    // main thread it runs fn at once.
    virtual void Synchronize(const std::function<void()>& fn) = 0;

    // Queues fn to run on the main thread from its event loop and returns at
    // once, from any thread (the main thread included: fn then runs later).
    // A bridge without an event loop of its own runs fn at once on the
    // calling thread, which is what this default does.
    virtual void Post(std::function<void()> fn);

    // Lets pending window events run (repaints, button presses) during a long
    // operation on the main thread.
    virtual void ProcessMessages() = 0;

    // A short progress text for the main window's status line; empty clears it.
    virtual void SetStatusText(const std::string& text) = 0;

    // Asks which SPS revision a file is written in: 0 for 1.0, 1 for 2.1, or
    // kSpsRevisionDeclined when the user cancels (the reading then ends as a
    // stop ends it). sample holds the file's first lines.
    virtual int AskSpsRevision(const std::string& path, const std::string& sample) = 0;

    // Opens a file, web link or "mailto:" address with the desktop's default
    // handler. Returns a value above 32 on success and 32 or less on failure
    // (the convention callers test). Without a desktop nothing can be opened.
    virtual int ShellOpen(const std::string& target, const std::string& parameters);
};

// AskSpsRevision's answer when the user cancels the question.
inline constexpr int kSpsRevisionDeclined = -1;

// ShellOpen's results: any value above 32 means success.
inline constexpr int kShellOpenOk = 33;
inline constexpr int kShellOpenFileNotFound = 2;
inline constexpr int kShellOpenNoHandler = 31;

// The installed bridge, or a fallback that writes texts to standard error,
// answers every question with 1 and runs Synchronize inline.
UiBridge& Bridge();

// Installs a bridge (nullptr restores the fallback). The caller keeps
// ownership and must keep it alive while installed.
void InstallUiBridge(UiBridge* bridge);
// The bridge installed now, or nullptr when the fallback is in use.
UiBridge* InstalledUiBridge();

// Installs a bridge for the lifetime of the object and puts back the bridge
// (or the fallback) that was installed before.
class BridgeInstaller {
public:
    explicit BridgeInstaller(UiBridge& bridge) : previous_(InstalledUiBridge()) {
        InstallUiBridge(&bridge);
    }
    ~BridgeInstaller() { InstallUiBridge(previous_); }
    BridgeInstaller(const BridgeInstaller&) = delete;
    BridgeInstaller& operator=(const BridgeInstaller&) = delete;

private:
    UiBridge* previous_;
};

// True on the thread that installed the current bridge (the main thread).
bool IsMainThread();

// Sets the cursor for a scope and restores the previous one.
class CursorGuard {
public:
    explicit CursorGuard(Cursor cursor);
    ~CursorGuard();
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    Cursor previous_;
};

} // namespace Ui
