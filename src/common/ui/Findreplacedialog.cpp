/*
 * Builds a find or replace dialog in one grid layout, hiding the replace fields in Find mode and
 * the direction box in Replace mode. Its buttons only emit findNext, replaceOne and replaceAll;
 * the owner connects to these and reads FindText, ReplaceText, Options and Down to do the work
 * itself. The three action buttons stay disabled while the find edit is empty.
 */
#include "common/ui/Findreplacedialog.h"

#include "common/ui/Xform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindReplaceDialog::TFindReplaceDialog(QWidget* owner, Mode mode)
    : QDialog(owner, Qt::Dialog | Qt::WindowCloseButtonHint), mode_(mode) {
    const bool replace = mode == Mode::Replace;
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // Modeless, so the user can keep working in the owning window while the dialog is open.
    setModal(false);

    FindEdit = new QLineEdit(this);
    ReplaceEdit = new QLineEdit(this);
    WholeWordCheck = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    MatchCaseCheck = new QCheckBox(QStringLiteral("Match &case"), this);
    UpRadio = new QRadioButton(QStringLiteral("&Up"), this);
    DownRadio = new QRadioButton(QStringLiteral("&Down"), this);
    // Down is the starting direction; Down() reads this radio only in Find mode.
    DownRadio->setChecked(true);
    FindNextBtn = new QPushButton(QStringLiteral("&Find Next"), this);
    FindNextBtn->setDefault(true);
    ReplaceBtn = new QPushButton(QStringLiteral("&Replace"), this);
    ReplaceAllBtn = new QPushButton(QStringLiteral("Replace &All"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);

    auto* fields = new QGridLayout;
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    findLabel->setBuddy(FindEdit);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(FindEdit, 0, 1);
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    replaceLabel->setBuddy(ReplaceEdit);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(ReplaceEdit, 1, 1);
    fields->addWidget(WholeWordCheck, 2, 0, 1, 2);
    fields->addWidget(MatchCaseCheck, 3, 0, 1, 2);

    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto* dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(UpRadio);
    dirLayout->addWidget(DownRadio);
    // The direction box sits beside the two check boxes, in column 2, spanning rows 2 and 3.
    fields->addWidget(direction, 2, 2, 2, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FindNextBtn);
    buttons->addWidget(ReplaceBtn);
    buttons->addWidget(ReplaceAllBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    // Hidden widgets take no room in the layout, so the fixed size set below fits only the widgets
    // this mode shows.
    replaceLabel->setVisible(replace);
    ReplaceEdit->setVisible(replace);
    ReplaceBtn->setVisible(replace);
    ReplaceAllBtn->setVisible(replace);
    direction->setVisible(!replace);

    connect(FindNextBtn, &QPushButton::clicked, this, &TFindReplaceDialog::findNext);
    connect(ReplaceBtn, &QPushButton::clicked, this, &TFindReplaceDialog::replaceOne);
    connect(ReplaceAllBtn, &QPushButton::clicked, this, &TFindReplaceDialog::replaceAll);
    // Cancel only closes the window; the dialog object stays alive and can be shown again with its
    // fields intact.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(FindEdit, &QLineEdit::textChanged, this, &TFindReplaceDialog::UpdateButtons);
    // Called once here because textChanged fires only on later edits, so the buttons start out
    // disabled for the empty edit.
    UpdateButtons();
    // Fixed to the hint computed after the mode's widgets were hidden, so the user cannot resize
    // the dialog.
    setFixedSize(sizeHint());
}

void TFindReplaceDialog::UpdateButtons() {
    const bool any = !FindEdit->text().isEmpty();
    FindNextBtn->setEnabled(any);
    ReplaceBtn->setEnabled(any);
    ReplaceAllBtn->setEnabled(any);
}

std::string TFindReplaceDialog::FindText() const {
    return Gui::ToBytes(FindEdit->text());
}
std::string TFindReplaceDialog::ReplaceText() const {
    return Gui::ToBytes(ReplaceEdit->text());
}

SearchOptions TFindReplaceDialog::Options() const {
    SearchOptions o;
    o.matchCase = MatchCaseCheck->isChecked();
    o.wholeWord = WholeWordCheck->isChecked();
    return o;
}

bool TFindReplaceDialog::Down() const {
    // In Replace mode the radios are hidden and the answer is true whatever they hold.
    return mode_ == Mode::Replace || DownRadio->isChecked();
}
