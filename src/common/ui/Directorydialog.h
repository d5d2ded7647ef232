#pragma once
// The folder picker: a folder edit above a tree of folders. The edit's text
// is the answer, so a typed folder that does not exist yet is accepted
// (checking it is the caller's task).
#include "common/ui/Xform.h"

#include <string>

class QFileSystemModel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTreeView;

class TDirectoryDialog : public XForm {
    Q_OBJECT
public:
    explicit TDirectoryDialog(QWidget* owner);

    // Where the tree opens; "." when it does not exist.
    void SetStartFolder(const std::string& folder);
    std::string GetDirectory() const { return directory_; }
    bool Accepted() const { return accepted_; }

    QLineEdit* Directory;
    QTreeView* DirectoryList;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

public slots:
    // Cancel, Esc and closing the window.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OKBtnClick();
    void DirectoryListChange(const QModelIndex& index);

    QFileSystemModel* model_;
    std::string directory_;
    std::string startFolder_;
    bool accepted_ = false;
};

// The chosen folder, or the start folder after Cancel.
std::string InvokeDirectoryDialog(const std::string& startFolder, const std::string& caption);
// The chosen folder; accepted is true after OK and false after Cancel.
std::string InvokeDirectoryDialog(const std::string& startFolder, const std::string& caption,
                                  bool& accepted);
