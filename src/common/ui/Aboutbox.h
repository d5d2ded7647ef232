#pragma once
// The About box: the program's icon, title, version, build date, support
// and web links, and the copyright line.
#include "common/ui/Xform.h"

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

struct AboutInfo {
    std::string title;
    // Day number counted from 30 December 1899; below 1 means none (the row hides).
    std::int32_t build_date = 0;
};

// The About information of the running program: its product name as the
// title and its build date.
AboutInfo ProgramAboutInfo();

namespace Gui {

class TAboutBox : public XForm {
    Q_OBJECT
public:
    TAboutBox(QWidget* owner, const std::string& caption, const AboutInfo& info);

    QLabel* ProgramIcon;
    QLabel* Title;
    QLabel* VersionCaption;
    QLabel* Version;
    QLabel* BuildDateCaption;
    QLabel* BuildDate;
    QLabel* SupportCaption;
    QLabel* EmailLink;
    QLabel* WebCaption;
    QLabel* WebLink;
    QLabel* Copyright;
    QPushButton* OKBtn;
};

} // namespace Gui

// Shows the About box modally and deletes it.
void ShowAboutBox(const std::string& caption, const AboutInfo& info);
