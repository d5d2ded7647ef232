#include "common/Messageboxes.h"

#include <cstring>

namespace {

int ShowOnMainThread(Ui::UiBridge& bridge, const std::string& text, Ui::MessageKind kind,
                     int buttons) {
    const Ui::Cursor before = bridge.GetCursor();
    int result = bridge.ShowMessage(text, kind, buttons);
    // The box may have been shown under an hourglass; put back what was there.
    bridge.SetCursor(Ui::Cursor::Default);
    bridge.SetCursor(before);
    return result;
}

// The system's text for an error number. strerror may share one buffer
// between threads, and the worker reports file errors too, so use the
// re-entrant form (GNU returns the text, XSI fills the buffer).
[[maybe_unused]] const char* ErrorText(int xsiResult, const char* buffer) {
    return xsiResult == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* ErrorText(const char* gnuResult, const char*) {
    return gnuResult;
}

std::string SystemErrorText(int errorNumber) {
    char buffer[256] = {};
    return ErrorText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
}

} // namespace

std::string FileErrorText(int errorNumber) {
    if (errorNumber == kNotRegularFileError)
        return "not a regular file";
    return SystemErrorText(errorNumber);
}

int ShowMessageBox(const std::string& text, Ui::MessageKind kind, int buttons) {
    Ui::UiBridge& bridge = Ui::Bridge();
    const int set = buttons & ~Ui::mbDefaultSecond;
    if (set < Ui::mbOK || set > Ui::mbRetryCancel)
        buttons = Ui::mbOK;
    int result = Ui::idOK;
    // From a worker the whole box, cursor included, runs on the main thread,
    // so the cursor read and restored is the one the main thread shows.
    if (Ui::IsMainThread())
        result = ShowOnMainThread(bridge, text, kind, buttons);
    else
        bridge.Synchronize([&] { result = ShowOnMainThread(bridge, text, kind, buttons); });
    if (result < Ui::idOK || result > Ui::idNo)
        result = Ui::idOK;
    return result;
}

int InfoBox(const std::string& text, int buttons) {
    return ShowMessageBox(text, Ui::MessageKind::Information, buttons);
}
int WarningBox(const std::string& text, int buttons) {
    return ShowMessageBox(text, Ui::MessageKind::Warning, buttons);
}
int ErrorBox(const std::string& text, int buttons) {
    return ShowMessageBox(text, Ui::MessageKind::Error, buttons);
}

int ShowFileError(const std::string& path, int errorNumber) {
    return ErrorBox("File: " + path + " - " + FileErrorText(errorNumber), Ui::mbOKCancel);
}

int ReportFileAccessError(const std::string& path, int errorNumber) {
    if (errorNumber > 0)
        return ShowFileError(path, errorNumber);
    return ErrorBox("Unable to access file - " + path, Ui::mbOKCancel);
}
