/*
 * Asks the user which SPS format revision a file uses when it cannot be detected.
 * AskSpsRevisionWithDialog fills in the file's path, with a sample of its content as the tooltip,
 * then runs the dialog modally. OK is refused until a revision is picked. The answer comes back as
 * 0 or 1, or Ui::kSpsRevisionDeclined if the dialog is cancelled.
 */
#include "input/ui/Spsformat.h"

#include "common/Messageboxes.h"
#include "common/Uibridge.h"
#include "common/ui/Windowframe.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSPSFormat::TSPSFormat(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("SPS Format Revision"));
    // A fixed dialog frame with a title and a close button (which cancels),
    // no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* prompt = new QLabel(
        QStringLiteral("Tessaline is unable to detect the format revision version for the file:"),
        this);
    layout->addWidget(prompt);

    fileNameLabel_ = new QLabel(this);
    fileNameLabel_->setObjectName(QStringLiteral("FileNameLabel"));
    fileNameLabel_->setWordWrap(true);
    // Long paths wrap onto further lines instead of widening the dialog past this minimum.
    fileNameLabel_->setMinimumWidth(360);
    layout->addWidget(fileNameLabel_);

    auto* group = new QGroupBox(QStringLiteral("Specify Format Revision"), this);
    auto* grid = new QGridLayout(group);
    // Button ids are 0 and 1, matching the caption index. Nothing starts checked, so checkedId()
    // is -1 until the user picks a revision.
    revisions_ = new QButtonGroup(this);
    const char* captions[] = {"Revision 1.0", "Revision 2.1"};
    const char* names[] = {"Revision10", "Revision21"};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(captions[i]), group);
        button->setObjectName(QString::fromLatin1(names[i]));
        revisions_->addButton(button, i);
        grid->addWidget(button, 0, i); // two columns
    }
    layout->addWidget(group);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void TSPSFormat::SetFileName(const std::string& path, const std::string& sample) {
    // Latin-1 conversion maps each byte to one character, so any byte sequence shows without
    // failing.
    fileNameLabel_->setText(QString::fromLatin1(path.data(), static_cast<qsizetype>(path.size())));
    fileNameLabel_->setToolTip(
        QString::fromLatin1(sample.data(), static_cast<qsizetype>(sample.size())));
}

// Returns -1 while no revision is checked.
int TSPSFormat::ItemIndex() const {
    return revisions_->checkedId();
}

// Ids other than 0 and 1 have no button and are ignored, leaving the current choice as it was.
void TSPSFormat::SetItemIndex(int index) {
    if (QAbstractButton* button = revisions_->button(index))
        button->setChecked(true);
}

QRadioButton* TSPSFormat::RevisionButton(int index) const {
    return qobject_cast<QRadioButton*>(revisions_->button(index));
}

// Only ever clears canClose, so the caller must start it as true.
void TSPSFormat::FormCloseQuery(bool& canClose) {
    if (ItemIndex() < 0) {
        InfoBox("Specify a format", Ui::mbOK);
        canClose = false;
    }
}

// Only Accepted is checked. Cancel, Escape and the close button reach reject and close even with
// no choice made, while OK without a choice shows the message and keeps the dialog open.
void TSPSFormat::done(int result) {
    bool canClose = true;
    if (result == QDialog::Accepted)
        FormCloseQuery(canClose);
    if (canClose)
        QDialog::done(result);
}

void TSPSFormat::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, not on any window, title bar and all.
    Gui::CentreOnWorkArea(*this);
}

int AskSpsRevisionWithDialog(const std::string& path, const std::string& sample) {
    TSPSFormat dialog;
    dialog.SetFileName(path, sample);
    if (dialog.exec() != QDialog::Accepted)
        return Ui::kSpsRevisionDeclined;
    // Accepting requires a checked button, so ItemIndex is 0 or 1 here; Revision 2.1 (id 1) maps
    // to 1.
    return dialog.ItemIndex() == 0 ? 0 : 1;
}
