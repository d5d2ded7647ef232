#include "common/Systemutils.h"

#include "common/Uibridge.h"

// The desktop is the bridge's business: core code never talks to it itself.
int ShellOpen(const std::string& target, const std::string& parameters) {
    return Ui::Bridge().ShellOpen(target, parameters);
}
