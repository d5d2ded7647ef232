#include "app/ui/Fbmain.h"
#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Uibridge.h"
#include "common/Versioninfoutils.h"
#include "common/ui/Qtbridge.h"
#include "common/ui/Qtstrings.h"
#include "input/ui/Spsformat.h"
#include "plots/ui/Chartopener.h"
#include "plots/ui/Plotwindows.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <clocale>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

int ShowFatal(const QString& text) {
    QMessageBox::critical(nullptr, QStringLiteral("Lodrex"), text);
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    // The application folder is the working folder at start-up; take it
    // before anything can change it.
    CaptureApplicationFolder();
    QApplication app(argc, argv);
    // Qt takes the C library's locale from the desktop; numbers in files are
    // always written and read with ".", so keep the numeric category neutral.
    std::setlocale(LC_NUMERIC, "C");
    // A program started from its own folder keeps a copy of itself there
    // under its version's name (never over an existing one), so an older
    // version stays at hand. A copy that cannot be made does not stop the
    // start: the program runs as well without it.
    KeepVersionedExeCopy(ProductName(), ProductVersionText());

    try {
        Ui::QtUiBridge bridge;
        bridge.SetSpsRevisionHook(AskSpsRevisionWithDialog);
        Ui::BridgeInstaller installedBridge(bridge);

        TFBMain window(ApplicationFolder());
        bridge.SetStatusTextHook(
            [&window](const std::string& text) { window.SetStatusText(text); });
        // The network and pick plots; the window selects a transponder picked on them.
        window.SetPlots(std::make_unique<TPlotWindows>(&window, window.Core(), &window));
        // Time-series charts of the chosen lines.
        window.SetTimeSeriesChartOpener(std::make_unique<QtTimeSeriesChartOpener>(&window));

        std::vector<std::string> arguments;
        const QStringList args = QApplication::arguments();
        for (qsizetype i = 1; i < args.size(); ++i)
            arguments.push_back(Ui::QStringToPath(args[i]));
        window.show();
        window.StartUp(arguments);
        return app.exec();
    } catch (const std::exception& e) {
        return ShowFatal(Ui::MessageToQString(e.what()));
    } catch (...) {
        return ShowFatal(QString());
    }
}
