#pragma once
// The one-line input box: a prompt, an edit, optionally a browse button and a
// check box. Cancel (or Esc) empties the answer.
#include "common/ui/Xform.h"

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TDialog : public XForm {
    Q_OBJECT
public:
    TDialog(const std::string& caption, const std::string& prompt, const std::string& defaultText);

    // The edit's text as 8-bit text.
    std::string Text() const;

    QLabel* Label;
    QLineEdit* Edit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* OpenFileBtn; // hidden unless asked for
    QCheckBox* CheckBox;      // hidden unless it has a caption

    // Designed client size; a long prompt widens the box.
    static constexpr int kDesignWidth = 370;
    static constexpr int kDesignHeight = 105;

public slots:
    void reject() override;

private:
    void OpenFileBtnClick();
    void FitToPrompt();
};

// The text in the edit when the box closed, or "" after Cancel.
std::string ShowInputDialog(const std::string& caption, const std::string& prompt,
                            const std::string& defaultText, bool showBrowseButton);
// As ShowInputDialog; the check box shows when its caption is not empty and
// checked receives its state when the box closed.
std::string ShowInputDialogWithCheck(const std::string& caption, const std::string& prompt,
                                     const std::string& defaultText,
                                     const std::string& checkCaption, bool& checked);
