/*
 * Builds the input box as a grid: the prompt across the top, the edit with an optional browse
 * button below it, and a row holding an optional check box, OK and Cancel. The free functions
 * create a box, run it modally and read the edit's text after it closes. Cancel clears the edit in
 * reject, so the text read after Cancel is empty. The box starts at its design size and widens for
 * a long prompt.
 */
#include "common/ui/Inputdialog.h"

#include "common/ui/Qtdialogutils.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TDialog::TDialog(const std::string& caption, const std::string& prompt,
                 const std::string& defaultText)
    : XForm(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(Gui::FromBytes(caption));
    SetCentredOnScreen(true);

    Label = new QLabel(QStringLiteral("Prompt:"), this);
    Edit = new QLineEdit(this);
    OpenFileBtn = new QPushButton(QStringLiteral("..."), this);
    OpenFileBtn->setFixedWidth(30);
    OpenFileBtn->setToolTip(QStringLiteral("Browse"));
    OpenFileBtn->hide();
    CheckBox = new QCheckBox(this);
    CheckBox->hide();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(6);
    grid->addWidget(Label, 0, 0, 1, 2);
    grid->addWidget(Edit, 1, 0);
    grid->addWidget(OpenFileBtn, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 2, 0, 1, 2);

    Label->setText(Gui::FromBytes(prompt));
    Edit->setText(Gui::FromBytes(defaultText));
    // Selected so that typing replaces the default text at once.
    Edit->selectAll();

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TDialog::reject);
    connect(OpenFileBtn, &QPushButton::clicked, this, &TDialog::OpenFileBtnClick);
    // Runs after the prompt text is set, because the width it picks depends on the label's size
    // hint.
    FitToPrompt();
}

void TDialog::FitToPrompt() {
    resize(kDesignWidth, kDesignHeight);
    // Activating the layout places Label, so the x read below is its real position.
    layout()->activate();
    // Widen to the prompt's right edge plus 30 pixels when it is longer.
    const int needed = Label->x() + Label->sizeHint().width() + 30;
    if (needed > width())
        resize(needed, height());
}

std::string TDialog::Text() const {
    return Gui::ToBytes(Edit->text());
}

void TDialog::reject() {
    // Clearing before rejecting is what makes Text() return an empty string after Cancel or Esc.
    Edit->clear();
    QDialog::reject();
}

void TDialog::OpenFileBtnClick() {
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, true);
    // The edit's current text is passed as the path the file dialog starts from.
    PrepareOpenDialog(dialog, Gui::ToPath(Edit->text()), std::string());
    // The edit changes only when a file was accepted; a cancelled browse leaves the typed text as
    // it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Edit->setText(dialog.selectedFiles().constFirst());
}

std::string ShowInputDialog(const std::string& caption, const std::string& prompt,
                            const std::string& defaultText, bool showBrowseButton) {
    TDialog dialog(caption, prompt, defaultText);
    dialog.OpenFileBtn->setVisible(showBrowseButton);
    // The result of exec is not needed: after Cancel the edit has already been cleared, so Text()
    // covers both cases.
    dialog.exec();
    return dialog.Text();
}

std::string ShowInputDialogWithCheck(const std::string& caption, const std::string& prompt,
                                     const std::string& defaultText,
                                     const std::string& checkCaption, bool& checked) {
    TDialog dialog(caption, prompt, defaultText);
    if (!checkCaption.empty()) {
        dialog.CheckBox->setText(Gui::FromBytes(checkCaption));
        dialog.CheckBox->show();
    }
    dialog.exec();
    // Read after exec returns, whichever button closed the box; Cancel does not reset the check
    // box.
    checked = dialog.CheckBox->isChecked();
    return dialog.Text();
}
