#pragma once
// The "SPS Format Revision" dialog: asks which SPS revision a file is written
// in when the detection cannot tell. OK needs a choice; Cancel, Escape and the
// window's close decline the question.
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

    // Refuses to close with OK while no revision is chosen, and says so.
    void FormCloseQuery(bool& canClose);

    QLabel* FileNameLabel() const { return fileNameLabel_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QRadioButton* RevisionButton(int index) const;

    // Every way of closing (OK, Cancel, Escape, the window's close) ends here;
    // only OK asks for a choice.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* fileNameLabel_ = nullptr;
    QButtonGroup* revisions_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// Shows the dialog modally, without owner, for path; returns 0 for revision
// 1.0, 1 for revision 2.1 or Ui::kSpsRevisionDeclined after Cancel (the UI
// bridge's answer for the SPS revision question).
int AskSpsRevisionWithDialog(const std::string& path, const std::string& sample);
