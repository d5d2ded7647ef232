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

// "File: <path> - <strerror(errorNumber)>", error box with OK and Cancel.
// errorNumber is the errno captured at the failing call.
int ShowFileError(const std::string& path, int errorNumber);
// As ShowFileError when errorNumber > 0, else "Unable to access file - <path>".
int ReportFileAccessError(const std::string& path, int errorNumber);
