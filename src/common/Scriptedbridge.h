#pragma once
// A UI bridge for tests and benchmarks: records every message and cursor
// change, answers message boxes and revision questions from queues, and runs
// Synchronize either inline or through a queue that the main thread pumps, so
// that tests can see a worker wait for the main thread.
#include "common/Uibridge.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace Ui {

struct ScriptedMessage {
    std::string text;
    MessageKind kind;
    int buttons;
    int answer;
};

class ScriptedUiBridge final : public UiBridge {
public:
    enum class SyncMode { Inline, Queued };

    explicit ScriptedUiBridge(SyncMode mode = SyncMode::Inline) : mode_(mode) {}

    int ShowMessage(const std::string& text, MessageKind kind, int buttons) override;
    Cursor GetCursor() override;
    void SetCursor(Cursor cursor) override;
    void Synchronize(const std::function<void()>& fn) override;
    // Queued in either mode; Pump runs posted calls after the waiting
    // Synchronize calls, in the order they were posted.
    void Post(std::function<void()> fn) override;
    void ProcessMessages() override;
    void SetStatusText(const std::string& text) override;
    int AskSpsRevision(const std::string& path, const std::string& sample) override;
    // Records the target and answers SetShellOpenResult's value (33 unless set).
    int ShellOpen(const std::string& target, const std::string& parameters) override;

    // Answers for the next message boxes, in order; when empty, boxes answer 1.
    void QueueAnswer(int answer);
    void QueueRevision(int revision);
    void SetShellOpenResult(int result);

    // Runs queued Synchronize and posted calls until none is left (or
    // maxCalls have run, when it is not negative); returns how many ran.
    int Pump(int maxCalls = -1);
    // Pumps until pred() holds or the timeout passes; returns pred().
    bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

    std::vector<ScriptedMessage> Messages() const;
    std::vector<Cursor> CursorHistory() const;
    std::vector<std::string> StatusTexts() const;
    std::vector<std::string> ShellOpenTargets() const;
    // The paths the SPS revision question was asked for, in order.
    std::vector<std::string> RevisionQuestions() const;
    int SynchronizeCount() const;
    void Clear();

private:
    struct Pending {
        std::function<void()> fn;
        bool done = false;
    };

    SyncMode mode_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<int> answers_;
    std::deque<int> revisions_;
    std::vector<ScriptedMessage> messages_;
    std::vector<Cursor> cursors_;
    std::vector<std::string> statusTexts_;
    std::vector<std::string> shellOpenTargets_;
    std::vector<std::string> revisionQuestions_;
    int shellOpenResult_ = kShellOpenOk;
    std::deque<Pending*> queue_;
    std::deque<std::function<void()>> posted_;
    Cursor cursor_ = Cursor::Default;
    int syncCount_ = 0;
};

} // namespace Ui
