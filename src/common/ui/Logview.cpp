/*
 * Implements a text and log viewer window: a text area stacked with a wait panel, a status bar
 * showing the caret's line and column, and a context menu whose commands double as shortcuts.
 * Lines added from outside are queued in pending_ and moved into the buffer by one deferred Flush,
 * and the methods that read or change the text flush first. Files load through LoadText and save
 * through SaveFile or SaveFileAs, as RTF or plain text. Find and replace run through two modeless
 * dialogs. ApplyFilter pumps events while it works; Esc stops it, and a close waits for it to end.
 */
#include "common/ui/Logview.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Rtfwriter.h"
#include "common/Stringutils.h"
#include "common/ui/Findreplacedialog.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Printing.h"
#include "common/ui/Qtdialogutils.h"
#include "common/ui/Textmemo.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Drive and folder of a path, with the trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
    // Only '/' counts as a separator; e.g. "logs/a.txt" gives "logs/" and "a.txt" gives "".
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// E.g. "logs/" gives an empty name, which SaveFile and PrintClick treat as having no file name.
std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

TLogView::TLogView(QWidget* owner) : XForm(owner, Qt::Window) {
    Init();
}

TLogView::TLogView(QWidget* owner, const std::string& fileName, bool plainText)
    : XForm(owner, Qt::Window) {
    Init();
    // Set after Init has built the widgets; plainText_ decides the format SaveFile writes.
    plainText_ = plainText;
    SetFile(fileName);
}

TLogView::TLogView(QWidget* owner, const std::string& fileName, bool load, bool editable,
                   bool plainText)
    : XForm(owner, Qt::Window) {
    Init();
    plainText_ = plainText;
    editable_ = editable;
    SetFile(fileName);
    // LoadFile(false) reads nothing but still marks the text unmodified.
    LoadFile(load);
}

TLogView::~TLogView() = default;

void TLogView::Init() {
    // The window frees itself when it closes, so no pointer to it stays usable after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("LogView"));
    SetCentredOnScreen(true);
    // Held by shared pointer so ApplyFilter can keep the filter alive while events run.
    filter_ = std::make_shared<TextFilter>();
    filters_ = ParseFileFilter(kLogViewFilter);
    // Save As uses the extension list derived here to preselect the type that matches the file's
    // extension.
    saveExtensions_ = BuildSaveExtensions(filters_);

    Memo = new TextMemo(this);
    waitPanel_ = new QLabel(QStringLiteral("Please wait\n\n(Esc stops the filter)"), this);
    waitPanel_->setAlignment(Qt::AlignCenter);
    waitPanel_->setFocusPolicy(Qt::StrongFocus);
    // The text area is the first page and the wait panel the second; ApplyFilter switches between
    // them.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(Memo);
    pages_->addWidget(waitPanel_);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(true);
    statusText_ = new QLabel(StatusBar);
    statusText_->setContentsMargins(4, 0, 4, 0);
    StatusBar->addWidget(statusText_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pages_, 1);
    layout->addWidget(StatusBar);

    PopupMenu = new QMenu(this);
    // Adds a menu entry with its key and connects it; windowShortcut decides whether the key works
    // anywhere in the window or only reaches the menu.
    auto item = [this](const char* text, const QKeySequence& keys, bool windowShortcut, auto slot) {
        QAction* a = PopupMenu->addAction(QString::fromLatin1(text));
        a->setShortcut(keys);
        if (windowShortcut) {
            // Live in the whole window, not only while the menu is open.
            addAction(a);
            a->setShortcutContext(Qt::WindowShortcut);
        } else {
            // The text area handles these keys itself; the menu only shows them.
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    FindItem = item("Find", QKeySequence::Find, true, [this] { ShowFindDialog(false); });
    ReplaceItem =
        item("Replace", QKeySequence(Qt::CTRL | Qt::Key_H), true, [this] { ShowFindDialog(true); });
    FilterItem =
        item("Filter", QKeySequence(Qt::CTRL | Qt::Key_L), true, [this] { FilterClick(); });
    PopupMenu->addSeparator();
    SelectAllItem =
        item("Select All", QKeySequence::SelectAll, false, [this] { Text()->SelectAll(); });
    CopyItem = item("Copy", QKeySequence::Copy, false, [this] { Text()->Copy(); });
    PasteItem = item("Paste", QKeySequence::Paste, false, [this] { Text()->Paste(); });
    PopupMenu->addSeparator();
    PrintItem = item("Print", QKeySequence::Print, true, [this] { PrintClick(); });
    SaveAsItem = item("Save As", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), true,
                      [this] { SaveFileAs(); });
    OpenItem = item("Open", QKeySequence::Open, true, [this] { OpenClick(); });
    PopupMenu->addSeparator();
    // Close has no key and is reached only from the menu.
    CloseItem = item("Close", QKeySequence(), false, [this] { close(); });

    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(Memo->viewport()->mapToGlobal(pos)); });
    connect(Memo, &TextMemo::caretMoved, this, &TLogView::UpdateStatus);

    // Leaves 311 pixels for the text plus whatever height the status bar needs.
    resize(764, 311 + StatusBar->sizeHint().height());
    UpdateStatus();
    Memo->setFocus();
}

void TLogView::SetFile(const std::string& path) {
    fileName_ = path;
    folder_ = FolderOf(path);
}

// A burst of calls posts one Flush to the event loop; e.g. three AddLine calls in a row post one
// Flush that appends all three lines.
void TLogView::AddLine(const std::string& text) {
    pending_.push_back(text);
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
}

void TLogView::AddLines(std::vector<std::string> lines) {
    // Moving into an empty queue avoids copying the lines one by one.
    if (pending_.empty())
        pending_ = std::move(lines);
    else
        pending_.insert(pending_.end(), std::make_move_iterator(lines.begin()),
                        std::make_move_iterator(lines.end()));
    if (!flushQueued_) {
        flushQueued_ = true;
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
}

void TLogView::Flush() {
    // Cleared first, so an AddLine arriving after this point posts a new flush.
    flushQueued_ = false;
    if (pending_.empty())
        return;
    TextBuffer& buffer = Memo->Buffer();
    // Appended lines do not count as edits, so the modified flag is put back after appending.
    const bool modified = buffer.Modified();
    buffer.AppendLines(pending_);
    buffer.SetModified(modified);
    pending_.clear();
    Memo->BufferChanged();
}

// Flushes before handing out the text area, so callers see every added line.
TextMemo* TLogView::Text() {
    Flush();
    return Memo;
}

void TLogView::ScrollToStart() {
    Flush();
    Memo->SetCaret({});
}

void TLogView::UpdateStatus() {
    const TextPos p = Memo->SelStart();
    statusText_->setText(QStringLiteral("Line: %1  Col: %2").arg(p.line + 1).arg(p.col + 1));
}

void TLogView::showEvent(QShowEvent* event) {
    // Lines queued before the window appeared are shown at once.
    Flush();
    UpdateStatus();
    XForm::showEvent(event);
}

bool TLogView::LoadText(const std::string& path) {
    FileByteReader reader;
    std::vector<std::string> lines;
    TextLayout layout;
    // On failure the buffer is left as it was and the error is shown with the reader's error
    // number.
    if (!reader.Open(path) || !ReadTextLines(reader, lines, layout)) {
        ShowFileError(path, reader.ErrorNumber());
        return false;
    }
    // Saving writes the line breaks the file came with.
    if (layout.anyLineBreak)
        lineEnd_ = layout.crlf ? "\r\n" : "\n";
    // Queued lines are dropped so they are not appended to the new file's text.
    pending_.clear();
    // A loaded file ends any filter: its snapshot is of the text replaced.
    filter_->Reset();
    Memo->Buffer().SetLines(std::move(lines), layout.finalLineBreak);
    Memo->BufferChanged();
    Memo->SetCaret({});
    return true;
}

void TLogView::LoadFile(bool load) {
    if (load) {
        Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
        if (FileExists(fileName_)) {
            if (LoadText(fileName_))
                setWindowTitle(Gui::FromPath(fileName_));
        } else {
            ErrorBox("Unable to find file: " + fileName_, Ui::mbOK);
        }
    }
    // Runs whether loading happened or failed, so a new window starts unmodified.
    Memo->SetModified(false);
}

bool TLogView::WriteText(const std::string& path, bool richText) {
    Flush();
    const TextBuffer& buffer = Memo->Buffer();
    // RTF is built from the buffer's lines; plain text uses lineEnd_, which is the file's own line
    // break after a load.
    const std::string bytes =
        richText ? PlainTextToRtf(buffer.Lines(), buffer.FinalLineBreak()) : buffer.Text(lineEnd_);
    return WriteFileSafely(path, bytes);
}

bool TLogView::SaveFile() {
    Flush();
    // Writes in place only when there is a file name that is not a folder; a missing name or a
    // failed write falls back to Save As. The format follows plainText_, not the file's extension.
    if (!NameOf(fileName_).empty() && !DirectoryExists(fileName_) &&
        WriteText(fileName_, !plainText_)) {
        Memo->SetModified(false);
        return true;
    }
    return SaveFileAs();
}

void TLogView::SetSaveFilter(const std::string& filter, int filterIndex,
                             const std::string& defaultExtension) {
    filters_ = ParseFileFilter(filter);
    saveExtensions_ = BuildSaveExtensions(filters_);
    // filterIndex counts from 1; e.g. 3 with two filters gives index 1, and 0 gives 0. With no
    // filters the upper bound is 0.
    preselectFilter_ =
        std::clamp(filterIndex - 1, 0, std::max(0, static_cast<int>(filters_.size()) - 1));
    defaultExtension_ = defaultExtension;
    // A dialog that already exists is updated here; otherwise SaveFileAs reads these fields when
    // it builds one.
    if (saveDialog_) {
        saveDialog_->setNameFilters(QtFilters());
        saveDialog_->selectNameFilter(QtFilters().value(preselectFilter_));
        saveDialog_->setDefaultSuffix(Gui::FromBytes(defaultExtension_));
    }
}

QStringList TLogView::QtFilters() const {
    QStringList list;
    for (const FileFilter& f : filters_) {
        QString description = Gui::FromBytes(f.description).trimmed();
        // The patterns go in parentheses at the end, where Qt reads them;
        // names are case-sensitive here, so both cases of an extension show.
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype open = description.lastIndexOf(QLatin1Char('('));
            // open > 0 keeps a description that starts with '(' whole.
            if (open > 0)
                description = description.left(open).trimmed();
        }
        QStringList patterns;
        for (const QString& p :
             Gui::FromBytes(f.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern =
                p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed();
            for (const QString& variant : {pattern, pattern.toLower(), pattern.toUpper()})
                if (!patterns.contains(variant))
                    patterns << variant;
        }
        list << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                    QLatin1Char(')');
    }
    return list;
}

int TLogView::FilterIndexOf(const QString& nameFilter) const {
    // Matches only the exact strings QtFilters builds; gives -1 when none matches.
    return static_cast<int>(QtFilters().indexOf(nameFilter));
}

bool TLogView::SaveFileAs() {
    Flush();
    const QStringList qtFilters = QtFilters();
    if (!saveDialog_) {
        // Built once and kept, so later calls reuse the same dialog with the folder and type the
        // user last chose.
        saveDialog_ = new QFileDialog(this, QStringLiteral("Save File"));
        saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
        saveDialog_->setFileMode(QFileDialog::AnyFile);
        // The window asks about overwriting itself, for the name it really writes.
        saveDialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
        saveDialog_->setNameFilters(qtFilters);
        saveDialog_->selectNameFilter(qtFilters.value(preselectFilter_));
        saveDialog_->setDefaultSuffix(Gui::FromBytes(defaultExtension_));
        // Choosing another type makes its extension the default one.
        connect(saveDialog_, &QFileDialog::filterSelected, this, [this](const QString& filter) {
            const int index = FilterIndexOf(filter);
            // A filter whose extension is "*" clears the default suffix, so no extension is added
            // for it.
            if (index >= 0 && filters_[static_cast<std::size_t>(index)].extension != "*")
                saveDialog_->setDefaultSuffix(
                    Gui::FromBytes(filters_[static_cast<std::size_t>(index)].extension));
            else
                saveDialog_->setDefaultSuffix(QString());
        });
    }
    // Only the first Save As starts in the file's folder with its name; later ones open where the
    // dialog was left.
    if (!saveDialogPlaced_) {
        saveDialogPlaced_ = true;
        if (!folder_.empty() && DirectoryExists(folder_))
            saveDialog_->setDirectory(Gui::FromPath(folder_));
        saveDialog_->selectFile(Gui::FromPath(NameOf(fileName_)));
    }
    // Preselect the type of the current file's extension.
    const int listed = FindExtension(saveExtensions_, ExtensionOf(fileName_));
    if (listed >= 0) {
        int seen = -1;
        for (std::size_t i = 0; i < filters_.size(); ++i) {
            if (filters_[i].extension != "*" && ++seen == listed) {
                saveDialog_->selectNameFilter(qtFilters.value(static_cast<int>(i)));
                break;
            }
        }
        saveDialog_->setDefaultSuffix(
            Gui::FromBytes(saveExtensions_[static_cast<std::size_t>(listed)]));
    }
    if (saveDialog_->exec() != QDialog::Accepted || saveDialog_->selectedFiles().isEmpty())
        return false;

    // The chosen name may gain the type's extension through SaveAsTargetName before the overwrite
    // check runs.
    std::string target = Gui::ToPath(saveDialog_->selectedFiles().constFirst());
    const int index = FilterIndexOf(saveDialog_->selectedNameFilter());
    if (index >= 0 && filters_[static_cast<std::size_t>(index)].extension != "*")
        target = SaveAsTargetName(target, filters_[static_cast<std::size_t>(index)].extension,
                                  FileExists(target));
    if (FileExists(target) &&
        WarningBox(target + "\n\nOverwrite existing file?", Ui::mbYesNo) != Ui::idYes)
        return false;

    const std::string ext = ExtensionOf(target);
    // A name ending in rtf writes RTF and one ending in txt writes plain text, whatever plainText_
    // says; any other extension follows plainText_.
    const bool rich = ext == "rtf" ? true : ext == "txt" ? false : !plainText_;
    // The window takes the new name only once the text is safely there, so a
    // refused or failed save never points a later Save at another file.
    if (!WriteText(target, rich))
        return false;
    SetFile(target);
    Memo->SetModified(false);
    setWindowTitle(Gui::FromPath(fileName_));
    return true;
}

void TLogView::OpenClick() {
    Flush();
    // Ignored while a filter runs, because the filter is still working on the buffer.
    if (filterRunning_)
        return;
    // Opening another file must not drop unsaved edits silently.
    if (editable_ && Memo->Modified()) {
        const int answer = WarningBox("Save changes?", Ui::mbYesNoCancel);
        if (answer == Ui::idYes) {
            // A failed or cancelled save stops the open.
            if (!SaveFile())
                return;
        } else if (answer != Ui::idNo) {
            return;
        }
    }
    QFileDialog dialog(this, QStringLiteral("Open File"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtFilters());
    PrepareOpenDialog(dialog, folder_, std::string());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string path = Gui::ToPath(dialog.selectedFiles().constFirst());
    FileByteReader reader;
    // The file is opened here only to report an unreadable file before the window's name and title
    // change; LoadText reads it again.
    if (!reader.Open(path)) {
        ShowFileError(path, reader.ErrorNumber());
        return;
    }
    reader.Close();
    SetFile(path);
    setWindowTitle(Gui::FromPath(path));
    {
        Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
        LoadText(path);
    }
    Memo->SetModified(false);
}

void TLogView::FindText(const std::string& find, const SearchOptions& options, bool down) {
    Flush();
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    const TextBuffer& buffer = Memo->Buffer();
    // Down searches from the selection's end and up from its start, so repeating a search moves
    // past the current hit instead of finding it again.
    const auto hit = down ? FindDown(buffer, Memo->SelEnd(), find, options)
                          : FindUp(buffer, Memo->SelStart(), find, options);
    if (hit) {
        Memo->setFocus();
        // The hit is selected as find.size() bytes on its own line.
        Memo->SetSelection(*hit, {hit->line, hit->col + find.size()});
    }
    UpdateStatus();
}

void TLogView::ReplaceOne(const std::string& find, const std::string& replacement) {
    Flush();
    // Exact comparison that ignores the match-case and whole-word options; a selection that
    // differs from the find text is left alone.
    if (Memo->HasSelection() && Memo->SelectedText() == find)
        Memo->ReplaceSelection(replacement);
}

int TLogView::ReplaceAll(const std::string& find, const std::string& replacement,
                         const SearchOptions& options) {
    Flush();
    int count = 0;
    // With a selection, replacing stays inside it and the selection is rebuilt over the changed
    // text; without one, the whole buffer is used and the caret ends at the position ::ReplaceAll
    // reports.
    const bool inSelection = Memo->HasSelection();
    {
        Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
        TextBuffer& buffer = Memo->Buffer();
        const TextPos from = inSelection ? Memo->SelStart() : buffer.Start();
        const TextPos to = inSelection ? Memo->SelEnd() : buffer.End();
        if (!inSelection)
            Memo->SetCaret(from);
        TextPos end;
        count = ::ReplaceAll(buffer, from, to, find, replacement, options, &end);
        if (count > 0) {
            Memo->BufferChanged();
            if (inSelection)
                Memo->SetSelection(from, end);
            else
                Memo->SetCaret(end);
        }
    }
    // The message shows even when nothing was replaced.
    InfoBox(ReplaceAllMessage(count, inSelection), Ui::mbOK);
    return count;
}

void TLogView::ShowFindDialog(bool replace) {
    Flush();
    // A reference to the member, so a newly created dialog is stored in the right slot.
    TFindReplaceDialog*& dialog = replace ? replaceDialog_ : findDialog_;
    TFindReplaceDialog* other = replace ? findDialog_ : replaceDialog_;
    // Only one of the two dialogs is open at a time.
    if (other)
        other->close();
    if (!dialog) {
        dialog = new TFindReplaceDialog(this, replace ? TFindReplaceDialog::Mode::Replace
                                                      : TFindReplaceDialog::Mode::Find);
        TFindReplaceDialog* d = dialog;
        // Each lambda captures its own dialog, so each signal reads that dialog's fields.
        connect(d, &TFindReplaceDialog::findNext, this,
                [this, d] { FindText(d->FindText(), d->Options(), d->Down()); });
        connect(d, &TFindReplaceDialog::replaceOne, this,
                [this, d] { ReplaceOne(d->FindText(), d->ReplaceText()); });
        connect(d, &TFindReplaceDialog::replaceAll, this,
                [this, d] { ReplaceAll(d->FindText(), d->ReplaceText(), d->Options()); });
    }
    // A one-line selection is what the user most likely wants to find.
    if (Memo->HasSelection() && Memo->SelStart().line == Memo->SelEnd().line)
        dialog->FindEdit->setText(Gui::FromBytes(Memo->SelectedText()));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->FindEdit->setFocus();
    dialog->FindEdit->selectAll();
}

void TLogView::CloseFindDialogs() {
    if (findDialog_)
        findDialog_->close();
    if (replaceDialog_)
        replaceDialog_->close();
}

void TLogView::SetCommandsEnabled(bool enabled) {
    // Close is left out, so the window can still be closed while a filter runs.
    for (QAction* a : {FindItem, ReplaceItem, FilterItem, SelectAllItem, CopyItem, PasteItem,
                       PrintItem, SaveAsItem, OpenItem})
        a->setEnabled(enabled);
    if (!enabled)
        CloseFindDialogs();
}

void TLogView::FilterClick() {
    if (filterRunning_)
        return;
    bool caseSensitive = false;
    // Cancel empties the answer, so Cancel removes the filter just as a blank phrase does.
    const std::string phrase =
        ShowInputDialogWithCheck("Filter", "Type filter phrase (blank to remove filter):", "",
                                 "Case sensitive", caseSensitive);
    ApplyFilter(phrase, caseSensitive);
}

void TLogView::ApplyFilter(const std::string& phrase, bool caseSensitive) {
    Flush();
    if (filterRunning_)
        return;
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    // Events run while the filter works; the buffer and the filter stay alive
    // even if the window goes away meanwhile.
    const std::shared_ptr<TextBuffer> buffer = Memo->SharedBuffer();
    const std::shared_ptr<TextFilter> filter = filter_;
    if (phrase.empty()) {
        // Only a Restored outcome changed the text, so only then is the view refreshed.
        if (filter->Apply(*buffer, "", caseSensitive) == TextFilter::Outcome::Restored) {
            Memo->BufferChanged();
            Memo->SetCaret({});
        }
        return;
    }
    filterRunning_ = true;
    stopRequested_ = false;
    // Commands are disabled and the find dialogs closed so that nothing else changes the buffer
    // during the filter.
    SetCommandsEnabled(false);
    pages_->setCurrentWidget(waitPanel_);
    waitPanel_->setFocus();
    // The QPointer becomes null if the window is destroyed while events run; each check after
    // pumping events returns without touching members.
    QPointer<TLogView> self(this);
    // Lets the wait panel paint before the filter starts.
    QCoreApplication::processEvents();
    if (!self)
        return;
    // The callback pumps events and returns true once the window is gone or an Esc release has set
    // stopRequested_.
    filter->Apply(*buffer, phrase, caseSensitive, [&self] {
        QCoreApplication::processEvents();
        return !self || self->stopRequested_;
    });
    if (!self)
        return;
    Memo->BufferChanged();
    Memo->SetCaret({});
    pages_->setCurrentWidget(Memo);
    Memo->setFocus();
    filterRunning_ = false;
    SetCommandsEnabled(true);
    // A close asked for during the filter is replayed through the event loop once filterRunning_
    // is false, so closeEvent no longer defers it.
    if (closePending_) {
        closePending_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

bool TLogView::RenderPages(QPagedPaintDevice& device, const QRect& area) {
    QPainter p;
    if (!p.begin(&device))
        return false;
    const QFont font = Memo->font();
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetricsF fm(font, &device);
    // Clamped to 1 so the divisions below cannot divide by zero. Columns are counted by the width
    // of 'M'.
    const qreal charWidth = std::max<qreal>(1.0, fm.horizontalAdvance(QLatin1Char('M')));
    const qreal lineHeight = std::max<qreal>(1.0, fm.lineSpacing());
    const int columns = std::max(1, static_cast<int>(area.width() / charWidth));
    const int rows = std::max(1, static_cast<int>(area.height() / lineHeight));
    int row = 0;
    QString shown;
    for (const std::string& line : Memo->Buffer().Lines()) {
        shown.clear();
        for (char c : line) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\t') {
                // Tabs pad to the next multiple of 8 characters of the shown text; e.g. "ab\t"
                // becomes "ab" plus 6 spaces, and a tab at column 8 adds 8.
                do
                    shown += QLatin1Char(' ');
                while (shown.size() % 8 != 0);
            } else {
                // Control bytes and 0x7F to 0x9F print as a middle dot; other bytes become the
                // Latin-1 character of the same value.
                shown += (u < 0x20 || (u >= 0x7F && u < 0xA0)) ? QChar(0xB7) : QChar(u);
            }
        }
        // Long lines wrap at the printed width; nothing is cut off.
        qsizetype at = 0;
        // do-while, so an empty line still takes a row; e.g. 200 characters at 80 columns take
        // rows starting at 0, 80 and 160.
        do {
            // A new page starts only when a row is about to be drawn, so no blank page follows the
            // last line.
            if (row == rows) {
                if (!device.newPage())
                    return false;
                row = 0;
            }
            p.drawText(QPointF(area.left(), area.top() + row * lineHeight + fm.ascent()),
                       shown.mid(at, columns));
            ++row;
            at += columns;
        } while (at < shown.size());
    }
    return p.end();
}

bool TLogView::Print(QPrinter& printer) {
    Flush();
    if (replaceDialog_)
        replaceDialog_->close();
    // The printed area is the middle 80 % of the page in both directions.
    return Gui::PrintPages(printer, Gui::FromPath(fileName_), [this](QPagedPaintDevice& device) {
        // E.g. a page 1000 pixels wide gives a left margin of 100 and a width of 900 - 100 = 800.
        const QRect page = device.pageLayout().fullRectPixels(device.logicalDpiX());
        const int left = static_cast<int>(page.width() * 0.1);
        const int top = static_cast<int>(page.height() * 0.1);
        return RenderPages(device, QRect(left, top, static_cast<int>(page.width() * 0.9) - left,
                                         static_cast<int>(page.height() * 0.9) - top));
    });
}

void TLogView::PrintClick() {
    Flush();
    if (replaceDialog_)
        replaceDialog_->close();
    QPrinter printer(QPrinter::HighResolution);
    // No printer set up: the dialog offers a PDF file beside the text's file.
    const std::string base =
        NameOf(fileName_).empty() ? folder_ + "print" : PathWithoutExtension(fileName_);
    if (!Gui::ChoosePrinter(printer, this, base + ".pdf"))
        return;
    Print(printer);
}

void TLogView::reject() {
    // Esc belongs to the find dialogs and the filter, never closes the window.
}

void TLogView::keyPressEvent(QKeyEvent* event) {
    // Pressing Esc only closes the find dialogs; the stop request is left to the key release.
    if (event->key() == Qt::Key_Escape) {
        CloseFindDialogs();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TLogView::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases are skipped, so holding Esc down sets the stop request once.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        stopRequested_ = true;
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F3 && !event->isAutoRepeat()) {
        // F3 repeats the find dialog's search with its options, only when that dialog exists, has
        // text and no filter runs.
        if (findDialog_ && !findDialog_->FindText().empty() && !filterRunning_)
            FindText(findDialog_->FindText(), findDialog_->Options(), findDialog_->Down());
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TLogView::closeEvent(QCloseEvent* event) {
    if (filterRunning_) {
        // Stop the filter first; the window closes when it has returned.
        stopRequested_ = true;
        closePending_ = true;
        event->ignore();
        return;
    }
    Flush();
    // Unsaved edits are asked about only in an editable window.
    if (editable_ && Memo->Modified()) {
        raise();
        activateWindow();
        const int answer = WarningBox("Save changes?", Ui::mbYesNoCancel);
        if (answer == Ui::idYes) {
            // A failed or cancelled save keeps the window open.
            if (!SaveFile()) {
                event->ignore();
                return;
            }
        } else if (answer != Ui::idNo) {
            event->ignore();
            return;
        }
    }
    // The modeless find dialogs are closed so none is left open after the window goes.
    CloseFindDialogs();
    event->accept();
}
