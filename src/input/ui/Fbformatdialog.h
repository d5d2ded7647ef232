#pragma once
// The "Data Format" dialog: edits one data-file format while it shows the
// data file the format is for, the format string set over the file's lines in
// the same fixed-pitch font so that a fixed-width format reads as a template
// of the columns below it.
//
// The dialog is modeless and stays on top. Its owner connects to Closed and
// there fetches the result with GetDataFormat unless ClosedWithCancel() is
// set; Modified() says whether OK changed the format. Closing it before it was
// ever shown (the owner applying a format without asking) counts as OK
// without a change. Closed is emitted from inside the dialog's own close, so
// the owner releases it with deleteLater.
#include "input/Fbformat.h"

#include <QDialog>

#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFont;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

class TFBFormat : public QDialog {
    Q_OBJECT
public:
    // format: the file's current format, kept to tell whether OK changed it.
    // path: the data file, a plain file or "<archive>.zip > <member>" (may be
    // empty); its first lines are read when the dialog is first shown.
    TFBFormat(QWidget* owner, fbformat_struct format, const std::string& path);

    // The controls' values as a format record.
    void GetDataFormat(fbformat_struct& format) const;
    // Set by OK when the controls differ from the format given at
    // construction; cleared by Cancel.
    bool Modified() const { return modified_; }
    // True after Cancel, Escape or the window's close button.
    bool ClosedWithCancel() const { return closedWithCancel_; }

    // Handlers of the controls; public so the owner's tests can drive them.
    void FieldClick();            // Delimiter enabled exactly for "Delimited"
    void FileFormatChange();      // applies the chosen predefined format
    void DetailsBtnClick();       // shows or hides the help
    void ShowFormatColumn();      // selects the Data character under the format's caret
    void OkBtnClick();            // sets the modified flag and closes
    void CancelBtnClick();        // clears the modified flag and closes
    void OverrideRLineNumClick(); // RLineNumber visible exactly while checked

    // Reads the data file's preview into Data if that has not happened yet
    // and widens the dialog to the preview's third line. Showing the dialog
    // does it.
    void LoadPreview();
    bool PreviewLoaded() const { return previewLoaded_; }
    // The preview stops short of the file's end.
    bool PreviewTruncated() const { return previewTruncated_; }

    QPlainTextEdit* Data() const { return data_; }
    QLineEdit* Format() const { return format_; }
    QComboBox* FileFormat() const { return fileFormat_; }
    QLabel* FormatDescription() const { return formatDescription_; }
    QWidget* FieldPanel() const { return fieldPanel_; }
    QRadioButton* FieldButton(int fieldType) const;
    QLineEdit* Delimiter() const { return delimiter_; }
    QCheckBox* IgnoreConsecutiveDelimiters() const { return ignoreConsecutive_; }
    QCheckBox* OverrideRLineNum() const { return overrideRLineNum_; }
    QLineEdit* RLineNumber() const { return rLineNumber_; }
    QPushButton* DetailsBtn() const { return detailsBtn_; }
    QPushButton* OkBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }
    QWidget* BottomPanel() const { return bottomPanel_; }
    QWidget* DescriptionPanel() const { return descriptionPanel_; }
    QPlainTextEdit* Format1() const { return format1_; }
    QPlainTextEdit* Format2() const { return format2_; }

    // Every way of closing a shown dialog ends here: records whether it was
    // cancelled, hides it and emits Closed.
    void done(int result) override;

signals:
    // Emitted once each time the dialog closes.
    void Closed(TFBFormat* dialog);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, built part by part from the top down.
    void BuildControls();
    QGridLayout* BuildFormatAndData(const QFont& fixed);
    QVBoxLayout* BuildFileFormatColumn();
    QWidget* BuildFieldPanel(const QFont& fixed);
    QVBoxLayout* BuildLineOverride();
    QWidget* BuildHelp(const QFont& fixed, int spacing);
    QHBoxLayout* BuildButtons();
    void ConnectControls();
    // Gives the format's text and the data's lines the same left edge, so a
    // format character stands over the data column it describes.
    void AlignFormatWithData();
    int FieldType() const;

    fbformat_struct given_;
    std::string path_;
    bool modified_ = false;
    bool closedWithCancel_ = false;
    bool previewLoaded_ = false;
    bool previewTruncated_ = false;
    bool placed_ = false;
    int heightWithoutHelp_ = 0;  // the dialog's height before the help was shown
    bool closeReported_ = false; // Closed was emitted since the dialog was last shown

    QPlainTextEdit* data_ = nullptr;
    QLabel* previewNote_ = nullptr;
    QLineEdit* format_ = nullptr;
    QComboBox* fileFormat_ = nullptr;
    QLabel* formatDescription_ = nullptr;
    QWidget* fieldPanel_ = nullptr;
    QButtonGroup* field_ = nullptr;
    QLabel* delimiterLabel_ = nullptr;
    QLineEdit* delimiter_ = nullptr;
    QCheckBox* ignoreConsecutive_ = nullptr;
    QCheckBox* overrideRLineNum_ = nullptr;
    QWidget* rLineNumberPanel_ = nullptr; // the edit with its "Line No." label
    QLineEdit* rLineNumber_ = nullptr;
    QPushButton* detailsBtn_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    QWidget* bottomPanel_ = nullptr;
    QWidget* descriptionPanel_ = nullptr;
    QPlainTextEdit* format1_ = nullptr;
    QPlainTextEdit* format2_ = nullptr;
};
