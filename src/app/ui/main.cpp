#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Uibridge.h"
#include "common/ui/Qtbridge.h"
#include "common/ui/Qtstrings.h"
#include "input/ui/Spsformat.h"

#include <QApplication>
#include <QMainWindow>
#include <QString>

#include <clocale>

int main(int argc, char* argv[]) {
    // The application folder is the working folder at start-up; take it
    // before anything can change it.
    CaptureApplicationFolder();
    QApplication app(argc, argv);
    // Qt takes the C library's locale from the desktop; numbers in files are
    // always written and read with ".", so keep the numeric category neutral.
    std::setlocale(LC_NUMERIC, "C");

    Ui::QtUiBridge bridge;
    bridge.SetSpsRevisionHook(AskSpsRevisionWithDialog);
    Ui::BridgeInstaller installedBridge(bridge);

    QMainWindow window;
    window.setWindowTitle(Ui::MessageToQString(MainWindowTitle("")));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
