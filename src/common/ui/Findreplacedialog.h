#pragma once
// The text window's find and replace dialog (one class, two modes). It is
// modeless and only reports what the user asked for; the window searches.
#include "common/Textsearch.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFindReplaceDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Find, Replace };

    TFindReplaceDialog(QWidget* owner, Mode mode);

    Mode DialogMode() const { return mode_; }
    std::string FindText() const;
    std::string ReplaceText() const;
    SearchOptions Options() const;
    // Downward search; the replace dialog always searches down.
    bool Down() const;

    QLineEdit* FindEdit;
    QLineEdit* ReplaceEdit;
    QCheckBox* WholeWordCheck;
    QCheckBox* MatchCaseCheck;
    QRadioButton* UpRadio;
    QRadioButton* DownRadio;
    QPushButton* FindNextBtn;
    QPushButton* ReplaceBtn;
    QPushButton* ReplaceAllBtn;
    QPushButton* CancelBtn;

signals:
    void findNext();
    void replaceOne();
    void replaceAll();

private:
    void UpdateButtons();

    Mode mode_;
};
