#pragma once
// The UI bridge on Qt: message boxes, the screen cursor, running work on the
// main thread, event pumping, the status line and the SPS revision question.
// Construct it on the main thread after the QApplication and install it with
// Ui::BridgeInstaller; every method may then be called from any thread.
#include "common/Uibridge.h"

#include <QMessageBox>

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace Ui {

class QtUiBridge final : public UiBridge {
public:
    using StatusTextHook = std::function<void(const std::string& text)>;
    using SpsRevisionHook = std::function<int(const std::string& path, const std::string& sample)>;

    QtUiBridge();
    ~QtUiBridge() override;
    QtUiBridge(const QtUiBridge&) = delete;
    QtUiBridge& operator=(const QtUiBridge&) = delete;

    int ShowMessage(const std::string& text, MessageKind kind, int buttons) override;
    Cursor GetCursor() override;
    void SetCursor(Cursor cursor) override;
    void Synchronize(const std::function<void()>& fn) override;
    void Post(std::function<void()> fn) override;
    void ProcessMessages() override;
    void SetStatusText(const std::string& text) override;
    int AskSpsRevision(const std::string& path, const std::string& sample) override;
    int ShellOpen(const std::string& target, const std::string& parameters) override;

    // Set on the main thread (the main window and main() do), called only on
    // the main thread. Without a status hook texts are dropped; without a
    // revision hook the answer is 1 (revision 2.1).
    void SetStatusTextHook(StatusTextHook hook) { statusHook_ = std::move(hook); }
    void SetSpsRevisionHook(SpsRevisionHook hook) { revisionHook_ = std::move(hook); }

    // The buttons a button code shows (any unknown code shows OK alone), the
    // one a plain Enter presses, and the result code of a pressed button
    // (anything not in the result table gives 1).
    static QMessageBox::StandardButtons ButtonsFor(int buttonCode);
    static QMessageBox::StandardButton DefaultButtonFor(int buttonCode);
    static int ResultFor(QMessageBox::StandardButton button);
    static QString CaptionFor(MessageKind kind); // "Information", "Warning", "Error"

private:
    bool OnMainThread() const;
    int ExecMessageBox(const std::string& text, MessageKind kind, int buttons);

    // Lives on the main thread: the receiver of calls marshalled there, and
    // gone with the bridge, so a late queued status text is dropped.
    std::unique_ptr<QObject> context_;
    StatusTextHook statusHook_;
    SpsRevisionHook revisionHook_;
};

} // namespace Ui
