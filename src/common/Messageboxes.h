#pragma once
// Modal message boxes through which the whole program reports to the user.
// Every box goes through the installed UI bridge, so the worker thread may
// call these too: the bridge shows the box on the main thread.
#include "common/Uibridge.h"

#include <string>

// Button codes 0..5 pick the buttons (see Ui::ButtonCode); any other value
// shows OK alone. Returns the result code 1..7 (see Ui::ResultCode).
int ShowMessageBox(const std::string& text, Ui::MessageKind kind, int buttons);
int InfoBox(const std::string& text, int buttons = Ui::mbOK);
int WarningBox(const std::string& text, int buttons = Ui::mbOK);
int ErrorBox(const std::string& text, int buttons = Ui::mbOK);

// An error number of the program's own, beside the system's: the path names
// something other than a regular file or folder (a FIFO, a socket, a device),
// which the program neither reads nor replaces. Above every errno value.
inline constexpr int kNotRegularFileError = 0x10000;

// The text for an error number: the system's, or "not a regular file" for
// kNotRegularFileError.
std::string FileErrorText(int errorNumber);

// "File: <path> - <FileErrorText(errorNumber)>", error box with OK and Cancel.
// errorNumber is the errno captured at the failing call.
int ShowFileError(const std::string& path, int errorNumber);
// As ShowFileError when errorNumber > 0, else "Unable to access file - <path>".
int ReportFileAccessError(const std::string& path, int errorNumber);
