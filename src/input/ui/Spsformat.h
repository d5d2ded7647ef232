#pragma once
// The "SPS Format Revision" dialog: asks which SPS revision a file is written
// in when the detection cannot tell. It cannot be closed without an answer.
#include <QDialog>

#include <string>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

class TSPSFormat : public QDialog {
    Q_OBJECT
public:
    explicit TSPSFormat(QWidget* parent = nullptr);

    // Shows the file's path (its bytes decoded as Latin-1) and, as the label's
    // tool tip, the file's first lines.
    void SetFileName(const std::string& path, const std::string& sample = std::string());
    // The chosen item: 0 for revision 1.0, 1 for revision 2.1, -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // Refuses to close while no revision is chosen, and says so.
    void FormCloseQuery(bool& canClose);

    QLabel* FileNameLabel() const { return fileNameLabel_; }
    QPushButton* OkButton() const { return okButton_; }
    QRadioButton* RevisionButton(int index) const;

    // Every way of closing (OK, Escape, the window's close) ends here.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* fileNameLabel_ = nullptr;
    QButtonGroup* revisions_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

// Shows the dialog modally, without owner, for path; returns 0 for revision
// 1.0 or 1 for revision 2.1 (the UI bridge's answer for the SPS revision
// question).
int AskSpsRevisionWithDialog(const std::string& path, const std::string& sample);
