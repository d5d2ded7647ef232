// The main window over the demo project and small generated surveys, on the
// offscreen platform. Message boxes are answered by the scripted bridge.
#include "app/ui/Fbmain.h"

#include "app/ui/Computeoptionspage.h"
#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "testsupport/Testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kDemoFolder = fs::path(LODREX_SOURCE_DIR) / "examples" / "demo";

class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : before_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() {
        std::error_code ec;
        fs::current_path(before_, ec);
    }

private:
    fs::path before_;
};

// A copy of the demo as the application folder, a scripted bridge answering
// every question with its default, and the window.
class DemoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(kDemoFolder, app.Path(), fs::copy_options::recursive);
        // "fb.prm" exists, so start-up reports no missing recent file.
        testsupport::WriteFile(app.File("fb.prm"), std::string(260, '\0'));
        window = std::make_unique<TFBMain>(app.Path().string());
    }
    void Open() { window->StartUp({"Project/demo.fbp"}); }
    std::string ProjectFile() const { return app.File("Project/demo.fbp"); }

    testsupport::TempDir app;
    WorkingFolder cwd{app.Path()};
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed{bridge};
    std::unique_ptr<TFBMain> window;
};

// Where screenshots go when asked for (LODREX_SHOT_DIR); none otherwise.
void Shot(QWidget* w, const std::string& name) {
    const char* dir = std::getenv("LODREX_SHOT_DIR");
    if (!dir || !*dir)
        return;
    fs::create_directories(dir);
    QApplication::processEvents();
    w->grab().save(QString::fromStdString((fs::path(dir) / (name + ".png")).string()));
}

TEST_F(DemoWindow, OpensTheDemoFromTheCommandLine) {
    Open();
    EXPECT_EQ(window->Core().StatusText(), "Project: demo");
    EXPECT_FALSE(window->Core().Transponders().empty());
    EXPECT_FALSE(window->Core().Modified());
    // The controls show the record.
    TComputeOptionsPage* page = window->OptionsPage;
    const lodrex_parms_struct& p = window->Core().Parms();
    EXPECT_EQ(page->MaxIterations->text().toStdString(), std::to_string(p.Max_Iterations));
    EXPECT_EQ(page->ConfidenceList->currentIndex(), p.Confidence);
}

TEST_F(DemoWindow, Screenshots) {
    Open();
    for (QSize size : {QSize(746, 672), QSize(1280, 900)}) {
        window->resize(size);
        window->show();
        const std::string suffix =
            std::to_string(size.width()) + "x" + std::to_string(size.height());
        for (int page = 0; page < window->PageControl->count(); ++page) {
            window->PageControl->setCurrentIndex(page);
            Shot(window.get(), "page" + std::to_string(page) + "_" + suffix);
        }
        window->OpenOptionGroup(kGroupObservationRejection);
        Shot(window.get(), "group_open_" + suffix);
    }
}

} // namespace
