#include "common/Messageboxes.h"

#include <cstring>

int ShowMessageBox(const std::string& text, Ui::MessageKind kind, int buttons) {
    Ui::UiBridge& bridge = Ui::Bridge();
    if (buttons < Ui::mbOK || buttons > Ui::mbRetryCancel)
        buttons = Ui::mbOK;
    const Ui::Cursor before = bridge.GetCursor();
    int result = bridge.ShowMessage(text, kind, buttons);
    // The box may have been shown under an hourglass; put back what was there.
    bridge.SetCursor(Ui::Cursor::Default);
    bridge.SetCursor(before);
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
    return ErrorBox("File: " + path + " - " + std::strerror(errorNumber), Ui::mbOKCancel);
}

int ReportFileAccessError(const std::string& path, int errorNumber) {
    if (errorNumber > 0)
        return ShowFileError(path, errorNumber);
    return ErrorBox("Unable to access file - " + path, Ui::mbOKCancel);
}
