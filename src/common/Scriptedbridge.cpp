/*
 * Implements the scripted test bridge: every call records what it was given under one mutex, and
 * answers come from queues filled beforehand. In Queued mode a Synchronize from a worker thread
 * parks a Pending on its own stack, queues its address and waits on the condition variable until
 * Pump, on the main thread, runs it and sets done. Post only queues; Pump and PumpUntil drain both
 * queues, Synchronize calls first.
 */
#include "common/Scriptedbridge.h"

#include <chrono>

namespace Ui {

int ScriptedUiBridge::ShowMessage(const std::string& text, MessageKind kind, int buttons) {
    // With no queued answer left the box answers idOK, and that answer is still recorded with the
    // message.
    int answer = idOK;
    auto record = [&] {
        std::lock_guard lock(mutex_);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        messages_.push_back({text, kind, buttons, answer});
    };
    // A box shown off the main thread goes through the main thread, as the
    // real bridge's does.
    if (!IsMainThread())
        Synchronize(record);
    else
        record();
    return answer;
}

Cursor ScriptedUiBridge::GetCursor() {
    std::lock_guard lock(mutex_);
    return cursor_;
}

void ScriptedUiBridge::SetCursor(Cursor cursor) {
    std::lock_guard lock(mutex_);
    cursor_ = cursor;
    cursors_.push_back(cursor);
}

void ScriptedUiBridge::Synchronize(const std::function<void()>& fn) {
    // Inline mode, or a call already on the main thread, runs fn at once; queuing it from the main
    // thread would wait for a Pump that the same thread would have to run.
    if (mode_ == SyncMode::Inline || IsMainThread()) {
        {
            std::lock_guard lock(mutex_);
            ++syncCount_;
        }
        fn();
        return;
    }
    // pending lives on this thread's stack; the wait below keeps it alive until Pump has set done.
    Pending pending{fn};
    std::unique_lock lock(mutex_);
    queue_.push_back(&pending);
    cv_.notify_all();
    cv_.wait(lock, [&] { return pending.done; });
}

void ScriptedUiBridge::Post(std::function<void()> fn) {
    if (!fn)
        return;
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
    cv_.notify_all();
}

int ScriptedUiBridge::Pump(int maxCalls) {
    int ran = 0;
    for (; maxCalls < 0 || ran < maxCalls;) {
        Pending* p = nullptr;
        std::function<void()> posted;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                p = queue_.front();
                queue_.pop_front();
                // Only Synchronize calls count toward SynchronizeCount; posted calls do not.
                ++syncCount_;
            } else if (!posted_.empty()) {
                posted = std::move(posted_.front());
                posted_.pop_front();
            } else {
                return ran;
            }
        }
        if (posted) {
            posted();
            ++ran;
            continue;
        }
        // fn runs outside the lock, so it may itself call recording methods such as ShowMessage or
        // SetCursor.
        p->fn();
        {
            // done is set under the lock that the waiter's predicate reads it with; p is not
            // touched afterwards, since the waiting Synchronize may then return and destroy it.
            std::lock_guard lock(mutex_);
            p->done = true;
        }
        cv_.notify_all();
        ++ran;
    }
    return ran;
}

bool ScriptedUiBridge::PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One call at a time, so a fast worker cannot run far past the
        // moment the predicate first holds.
        while (Pump(1) > 0)
            if (pred())
                return true;
        if (pred())
            return true;
        // The deadline is checked only after pred, so a predicate that comes true just as time
        // runs out still returns true.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Sleeps at most 2 ms for new work, then loops to check pred and the deadline again, so a
        // state change that queues nothing is still seen.
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(2),
                     [&] { return !queue_.empty() || !posted_.empty(); });
    }
}

void ScriptedUiBridge::ProcessMessages() {
    Pump();
}

void ScriptedUiBridge::SetStatusText(const std::string& text) {
    std::lock_guard lock(mutex_);
    statusTexts_.push_back(text);
}

int ScriptedUiBridge::AskSpsRevision(const std::string& path, const std::string&) {
    std::lock_guard lock(mutex_);
    revisionQuestions_.push_back(path);
    // With no queued revision the question answers 1.
    if (revisions_.empty())
        return 1;
    int r = revisions_.front();
    revisions_.pop_front();
    return r;
}

int ScriptedUiBridge::ShellOpen(const std::string& target, const std::string&) {
    std::lock_guard lock(mutex_);
    shellOpenTargets_.push_back(target);
    return shellOpenResult_;
}

void ScriptedUiBridge::SetShellOpenResult(int result) {
    std::lock_guard lock(mutex_);
    shellOpenResult_ = result;
}

std::vector<std::string> ScriptedUiBridge::ShellOpenTargets() const {
    std::lock_guard lock(mutex_);
    return shellOpenTargets_;
}

std::vector<std::string> ScriptedUiBridge::RevisionQuestions() const {
    std::lock_guard lock(mutex_);
    return revisionQuestions_;
}

void ScriptedUiBridge::QueueAnswer(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void ScriptedUiBridge::QueueRevision(int revision) {
    std::lock_guard lock(mutex_);
    revisions_.push_back(revision);
}

std::vector<ScriptedMessage> ScriptedUiBridge::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<Cursor> ScriptedUiBridge::CursorHistory() const {
    std::lock_guard lock(mutex_);
    return cursors_;
}

std::vector<std::string> ScriptedUiBridge::StatusTexts() const {
    std::lock_guard lock(mutex_);
    return statusTexts_;
}

int ScriptedUiBridge::SynchronizeCount() const {
    std::lock_guard lock(mutex_);
    return syncCount_;
}

void ScriptedUiBridge::Clear() {
    // Leaves queued Synchronize and posted calls, the current cursor and the shell-open result as
    // they are.
    std::lock_guard lock(mutex_);
    messages_.clear();
    cursors_.clear();
    statusTexts_.clear();
    shellOpenTargets_.clear();
    revisionQuestions_.clear();
    answers_.clear();
    revisions_.clear();
    syncCount_ = 0;
}

} // namespace Ui
