#pragma once
// One of the three file pages of the main window ("Source Files", "Receiver
// Files", "Data Files"): the folder, the files in it, the files the project
// uses, and the page's own switches. The page keeps the core's used list and
// record up to date itself: a change of the used files calls
// TFBMainCore::UsedFilesChanged, a new folder TFBMainCore::SetFolder; a
// change of selection alone changes nothing.
#include "app/Filepagelists.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <string>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TFBFormat;
class TFBMainCore;
class TOutputPanel;

// The rows of one file list, sorted by the clicked column with its sign.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        FolderFile file;
        std::string modifiedText;
        int32_t number = 0;   // receiver index, or format number (0: none)
        bool missing = false; // a used file that is not there: shown marked
    };
    // numberCaption: "Index" or "Format" for a fourth column, "" for none.
    FileListModel(const QString& numberCaption, QObject* parent = nullptr);

    const std::vector<Row>& Rows() const { return rows_; }
    // The rows, then sorted by the current comparison unless sort is false.
    void SetRows(std::vector<Row> rows, bool sort = true);
    void Sort();
    // A header click: the column's sign is negated, it becomes the comparison, and the rows
    // are sorted.
    void ColumnClick(int column);
    int SortColumn() const { return sortColumn_; }
    int Sign(int column) const { return signs_[column]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static Row RowOf(const FolderFile& file, int32_t number = 0);

private:
    QString numberCaption_;
    std::vector<Row> rows_;
    int signs_[4] = {1, 1, 1, 1};
    int sortColumn_ = 0;
};

class TFilePage : public QWidget {
    Q_OBJECT
public:
    // page: kSourcePage, kReceiverPage or kDataPage.
    TFilePage(TFBMainCore& core, int page, QWidget* parent = nullptr);
    ~TFilePage() override;

    int Page() const { return page_; }

    // The record and used list were replaced (a project was loaded): the
    // controls show them; nothing is written back.
    void LoadFromCore();
    // Lists the folder. Without refresh mode the folder edit's text becomes
    // the page's folder (a new folder empties the used list); in refresh mode
    // used files that vanished are dropped and new files listed.
    void FillFolderList(bool refresh);
    // The used files' missing marks follow the disk: when one changed, the
    // folder is listed again (a file that is back shows its time and size).
    // Called when the page is shown and after a reading.
    void FollowDisk();
    // While inputs are read or a run is under way the page takes no input.
    void SetReading(bool reading);

    void ShowFirstRecord();
    void UpdateMoveButtons();

    // The commands, callable directly (tests, menus).
    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExcAllBtnClick();
    void BrowseClick();
    void FolderEditingFinished();
    void FileListRefreshClick();
    void PopupMenuEditFileClick();
    void PopupMenuDeleteFileClick();
    void PopupMenuSetReceiverIndexClick();
    void FBFileFormatBtnClick();
    // Applies the Data Format dialog's format to the files selected when it
    // opened (show) or gives the used files without a format one (not show).
    void EditDataFormat(bool show);
    // The open Data Format dialog, or null.
    TFBFormat* FormatDialog() const;

    // The list the pop-up menu and keys act on: the one that has the focus
    // (the used list when neither has it).
    QTreeView* ActiveList() const;
    void SetActiveList(QTreeView* list) { active_ = list; }

    // Containers for the column and parsing edits the option form places here.
    QWidget* LineParsePanel() const { return lineParsePanel_; }
    QWidget* SpsPanel() const { return spsPanel_; }
    QWidget* P1Panel() const { return p1Panel_; }
    // The width of the "Files in Folder" panel: the splitter's once it is
    // laid out, else the width it is to take (0: none given).
    int FolderPanelWidth() const;
    // Gives the "Files in Folder" panel this width (above 0); the move
    // buttons keep theirs and the used list takes the rest. A page not laid
    // out yet takes it when it is first shown.
    void SetFolderPanelWidth(int width);
    TOutputPanel* OutputPanel() const { return outputPanel_; }

    QLineEdit* Folder;
    QPushButton* BrowseBtn;
    QTreeView* SrcList;
    QTreeView* DstList;
    FileListModel* SrcModel;
    FileListModel* DstModel;
    QPushButton *IncludeBtn, *IncAllBtn, *ExcludeBtn, *ExcAllBtn;
    QLineEdit* Record1 = nullptr; // source and receiver pages
    QLabel* Col = nullptr;
    QCheckBox* LineParse = nullptr;
    QRadioButton* FormatSPS = nullptr; // source page
    QRadioButton* FormatP1 = nullptr;
    QPushButton* FBFileFormatBtn = nullptr; // data page
    QGroupBox* TransponderMatchingOption = nullptr;
    QRadioButton* MatchingOffset = nullptr;
    QRadioButton* MatchingIdNumber = nullptr;
    QCheckBox* SourceMatchingTime = nullptr;
    QCheckBox* SourceMatchingID = nullptr;
    QMenu* FileListPopupMenu;
    QAction *EditItem, *DeleteItem, *RefreshItem, *SetReceiverIndexItem;

signals:
    // The core's used list, record or flags changed.
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    std::vector<int> SelectedRows(const QTreeView* list) const;
    void SelectRow(QTreeView* list, int row);
    // Moves the selected rows (in list order) from one list to the other.
    void MoveRows(QTreeView* from, bool toUsed);
    void ReselectAfterMove(QTreeView* list, int index);
    // The used list as the used model's rows show it, row for row.
    UsedFileList UsedFromRows() const;
    // The used model's rows become the core's used list; then UsedFilesChanged.
    void UsedListChanged();
    void UsedRowsFromCore(const std::vector<FolderFile>& listing);
    // Lists folder in the folder list beside the used files (marking in used
    // those not there) and the used list from the core's. A folder that is
    // there but cannot be read is reported.
    void ListFolderBesideUsed(const std::string& folder, UsedFileList& used);
    // Another folder typed or chosen while files of the old one are used:
    // true when the user agrees to their removal from the used list.
    bool ConfirmFolderChange(const std::string& folder);
    // The used rows take their index or format numbers from the core's list.
    void ShowUsedNumbers();
    std::string FolderText() const;
    std::string PathOf(const std::string& name) const;
    void Record1Column();
    void FormatClick(bool p1);
    void ParseLineClick();
    void TransponderMatchingOptionClick();
    void SourceMatchingOptionClick(QCheckBox* unchecked);
    void ApplyDataFormat(TFBFormat* dialog);
    // Gives the named used files the format (reused or appended, unused ones
    // dropped); the project changes only when a number or format did.
    void AssignFormat(const std::vector<std::string>& files, const fbformat_struct& format);
    void ShowPopup(QTreeView* list, const QPoint& at);

    // Applies the width it was given, when the splitter is laid out.
    void ApplyFolderPanelWidth();

    TFBMainCore& core_;
    int page_;
    class QSplitter* splitter_ = nullptr;
    int folderPanelWidth_ = 0; // given and not yet applied; 0: none
    bool loading_ = false;
    bool askingFolder_ = false; // the folder question is open
    QTreeView* active_ = nullptr;
    QWidget* lineParsePanel_ = nullptr;
    QWidget* spsPanel_ = nullptr;
    QWidget* p1Panel_ = nullptr;
    TOutputPanel* outputPanel_ = nullptr;
    QPointer<TFBFormat> formatDialog_;
    std::vector<std::string> formatTargets_; // the files the open dialog applies to
};
