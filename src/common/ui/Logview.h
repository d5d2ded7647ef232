#pragma once
// The program's one text window: warnings, listings and reports open in it,
// and input files can be edited in it. Modeless; it frees itself when closed.
#include "common/Filefilters.h"
#include "common/Textsearch.h"
#include "common/ui/Xform.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPagedPaintDevice;
class QPrinter;
class QStackedWidget;
class QStatusBar;
class TextMemo;
class TFindReplaceDialog;

class TLogView : public XForm {
    Q_OBJECT
public:
    explicit TLogView(QWidget* owner);
    // A window that knows its file (for saving and printing) but shows nothing yet.
    TLogView(QWidget* owner, const std::string& fileName, bool plainText);
    // As above, then loads the file when load is set; editable windows ask
    // to save changes when closed.
    TLogView(QWidget* owner, const std::string& fileName, bool load, bool editable, bool plainText);
    ~TLogView() override;

    // Appends lines. Lines added in a row are shown with one refresh.
    void AddLine(const std::string& text);
    void AddLines(std::vector<std::string> lines);

    // Loads the window's file when load is set ("Unable to find file: " when
    // it is missing); the text is unmodified afterwards in any case.
    void LoadFile(bool load);
    // Saves to the window's file, falling back to Save As when that fails.
    bool SaveFile();
    // Asks for a name and type and saves; false when cancelled or failed.
    bool SaveFileAs();

    // Replaces the save dialog's filter ("Description|pattern|..."), with the
    // 1-based filter to preselect and the default extension ("" for none).
    void SetSaveFilter(const std::string& filter, int filterIndex,
                       const std::string& defaultExtension);

    bool Editable() const { return editable_; }
    void SetEditable(bool editable) { editable_ = editable; }
    const std::string& FileName() const { return fileName_; }
    const std::string& Folder() const { return folder_; }
    // Shows the start of the text (creators call it after filling the window).
    void ScrollToStart();

    // The commands behind the menu, callable directly (the dialogs they show
    // are separate): find, replace, filter and printing.
    void FindText(const std::string& find, const SearchOptions& options, bool down);
    void ReplaceOne(const std::string& find, const std::string& replacement);
    int ReplaceAll(const std::string& find, const std::string& replacement,
                   const SearchOptions& options);
    void ApplyFilter(const std::string& phrase, bool caseSensitive);
    // Prints the text on a printer set up by the caller (a PDF printer writes
    // its file through the safe writer). False when nothing could be printed.
    bool Print(QPrinter& printer);

    // The text (flushed): for creators and tests.
    TextMemo* Text();
    bool FilterRunning() const { return filterRunning_; }

    TextMemo* Memo;
    QStatusBar* StatusBar;
    QMenu* PopupMenu;
    QAction* FindItem;
    QAction* ReplaceItem;
    QAction* FilterItem;
    QAction* SelectAllItem;
    QAction* CopyItem;
    QAction* PasteItem;
    QAction* PrintItem;
    QAction* SaveAsItem;
    QAction* OpenItem;
    QAction* CloseItem;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Init();
    void Flush();
    void UpdateStatus();
    void ShowFindDialog(bool replace);
    void CloseFindDialogs();
    void FilterClick();
    void PrintClick();
    void OpenClick();
    void SetFile(const std::string& path);
    bool LoadText(const std::string& path);
    bool WriteText(const std::string& path, bool richText);
    bool RenderPages(QPagedPaintDevice& device, const QRect& area);
    void SetCommandsEnabled(bool enabled);
    QStringList QtFilters() const;
    int FilterIndexOf(const QString& nameFilter) const;

    std::string fileName_;
    std::string folder_;
    bool editable_ = false;
    bool plainText_ = true;
    std::vector<std::string> saveExtensions_;
    std::vector<FileFilter> filters_;
    int preselectFilter_ = 0; // 0-based
    std::string defaultExtension_;
    std::string lineEnd_ = "\r\n";

    std::vector<std::string> pending_;
    bool flushQueued_ = false;
    std::shared_ptr<TextFilter> filter_;
    bool stopRequested_ = false;
    bool filterRunning_ = false;
    bool closePending_ = false;

    QStackedWidget* pages_ = nullptr;
    QLabel* waitPanel_ = nullptr;
    QLabel* statusText_ = nullptr;
    TFindReplaceDialog* findDialog_ = nullptr;
    TFindReplaceDialog* replaceDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    bool saveDialogPlaced_ = false;
};
