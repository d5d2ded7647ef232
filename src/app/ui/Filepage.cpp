/*
 * Shows one page of a project's files, either source, receiver or first-break data, as two lists.
 * The left list holds the files of a folder and the right list holds the files the project uses.
 * FileListModel holds the rows of each list and sorts them by a clicked column. TFilePage reads
 * the folder and the used files from TFBMainCore, moves rows between the lists, and writes the
 * used list and the page's switches back to the core. Each write that changes the core emits
 * Changed. While loading_ is set, handlers only update the view and do not write to the core.
 */
#include "app/ui/Filepage.h"

#include "app/Fbmaincore.h"
#include "app/ui/Outputpanel.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/ui/Directorydialog.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Logview.h"
#include "common/ui/Qtstrings.h"
#include "common/ui/Wheelguard.h"
#include "input/ui/Fbformatdialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace {

// Indexed by page_, so the order follows the source, receiver and data pages.
constexpr const char* kFolderTitles[3] = {"Source File Folder", "Receiver File Folder",
                                          "First Break File Folder"};
// Pairs of caption and pattern for the log view's save dialog; the first three pairs follow the
// page order.
constexpr const char* kEditFilter = "Source Files (*.S)|*.s|Receiver Files (*.R)|*.r|First Break "
                                    "Files (*.txt)|*.txt|All Files (*.*)|*.*";
// The "Modified" column of a used file that is not there.
constexpr const char* kMissingFileText = "missing";
// Its placeholders are, in order, the number of used files, the plural "s" (empty for one file)
// and the new folder.
constexpr const char* kFolderChangeQuestion =
    "Changing the folder removes the %zu used file%s of the old folder from the project.\n\n"
    "Change the folder to %s?";
constexpr const char* kNoDataFilesText =
    "No data files selected\n\nSelect the files in the \"Files in Database\" list to which to "
    "apply this format";

// A group box of two buttons side by side.
template <typename Button>
QGroupBox* PairBox(QWidget* parent, const QString& title, const QString& first,
                   const QString& second, Button*& a, Button*& b) {
    // Radio buttons that share this box as parent are exclusive by Qt's default, so the template
    // gives a one-of-two choice for QRadioButton and two independent boxes for QCheckBox.
    auto* box = new QGroupBox(title, parent);
    a = new Button(first, box);
    b = new Button(second, box);
    auto* row = new QHBoxLayout(box);
    row->addWidget(a);
    row->addWidget(b);
    return box;
}

} // namespace

// ---------------------------------------------------------------------------
// FileListModel

FileListModel::FileListModel(const QString& numberCaption, QObject* parent)
    : QAbstractTableModel(parent), numberCaption_(numberCaption) {}

// A zero modified time gives an empty text; the number keeps whatever the caller passes, and the
// data method hides it when it is not above zero.
FileListModel::Row FileListModel::RowOf(const FolderFile& file, int32_t number) {
    Row row;
    row.file = file;
    row.modifiedText = file.modified ? FormatModifiedTime(file.modified) : std::string();
    row.number = number;
    return row;
}

// The whole model is reset rather than rows inserted, so views drop their selection and the Size
// column lambda in BuildControls runs again.
void FileListModel::SetRows(std::vector<Row> rows, bool sort) {
    beginResetModel();
    rows_ = std::move(rows);
    if (!sort) {
        endResetModel();
        return;
    }
    // The stored sign turns the comparison around: with sign -1 a row that CompareFileColumn puts
    // first goes last, so a descending order needs no second comparator.
    const int column = sortColumn_, sign = signs_[sortColumn_];
    // A stable sort keeps rows that compare equal in their previous order, so sorting by one
    // column and then another keeps the earlier order among ties.
    std::stable_sort(rows_.begin(), rows_.end(), [column, sign](const Row& a, const Row& b) {
        return sign * CompareFileColumn(column, a.file, b.file, a.number, b.number) < 0;
    });
    endResetModel();
}

// Sorts the rows it already holds again by the current column and sign.
void FileListModel::Sort() {
    SetRows(std::move(rows_));
}

// Each click on a column negates that column's sign, so a second click on the same column reverses
// the order it gave.
void FileListModel::ColumnClick(int column) {
    if (column < 0 || column >= columnCount())
        return;
    signs_[column] = -signs_[column];
    sortColumn_ = column;
    Sort();
}

// A flat table: only the invalid root index has rows.
int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// A model with no number caption, as on the source page, has no fourth column.
int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : (numberCaption_.isEmpty() ? 3 : 4);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    // The Size column and any column after it are numbers, so they are right aligned.
    if (role == Qt::TextAlignmentRole && index.column() >= kColumnSize)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    // A used file that is not there is listed in red, "missing" in place of
    // its time stamp.
    if (role == Qt::ForegroundRole && r.missing)
        return QColor(Qt::red);
    // Applies only to rows marked missing; other rows get no tool tip.
    if (role == Qt::ToolTipRole && r.missing)
        return QStringLiteral("File not found: it stays in the project until removed");
    // Any role not handled above gives an empty value, which tells the view to use its defaults.
    if (role != Qt::DisplayRole)
        return {};
    // Example: a used file with number 0 shows its name, time and size, and an empty last column.
    switch (index.column()) {
    case kColumnName:
        return Ui::PathToQString(r.file.name);
    case kColumnModified:
        return r.missing ? QString::fromLatin1(kMissingFileText)
                         : Ui::Latin1ToQString(r.modifiedText);
    case kColumnSize:
        return r.missing ? QString() : QString::number(r.file.size);
    case kColumnNumber:
        return r.number > 0 ? QString::number(r.number) : QString();
    default:
        return {};
    }
}

// Only the horizontal header has captions; the number column takes the caption the model was built
// with.
QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kColumnName:
        return QStringLiteral("Name");
    case kColumnModified:
        return QStringLiteral("Modified");
    case kColumnSize:
        return QStringLiteral("Size");
    case kColumnNumber:
        return numberCaption_;
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// TFilePage

TFilePage::TFilePage(TFBMainCore& core, int page, QWidget* parent)
    : QWidget(parent), core_(core), page_(std::clamp(page, 0, kFilePageCount - 1)) {
    BuildControls();
    LoadFromCore();
}

// Runs before the child widgets are destroyed by QWidget's own destructor.
TFilePage::~TFilePage() {
    // An edit losing the focus while the page goes away reports the end of
    // editing to a page that is half destroyed.
    QObject::disconnect(Folder, nullptr, this, nullptr);
    // The format dialog is deleted here together with the page instead of being left open.
    if (formatDialog_)
        delete formatDialog_.data();
}

// page_ is already clamped by the constructor, so it can index the three-entry name tables.
void TFilePage::BuildControls() {
    static const char* const kPageNames[3] = {"SourcePage", "ReceiverPage", "FBPage"};
    setObjectName(QString::fromLatin1(kPageNames[page_]));
    Folder = new QLineEdit(this);
    Folder->setObjectName(QStringLiteral("Folder"));
    BrowseBtn = new QPushButton(QStringLiteral("Browse"), this);

    // The folder list never shows a number column; the used list shows Index on the receiver page
    // and Format on the data page.
    SrcModel = new FileListModel(QString(), this);
    DstModel = new FileListModel(page_ == kReceiverPage ? QStringLiteral("Index")
                                 : page_ == kDataPage   ? QStringLiteral("Format")
                                                        : QString(),
                                 this);
    // Builds one list view over a model with the same behaviour for both lists: whole-row
    // selection, several rows at once, no editing and a custom context menu.
    const auto makeList = [this](FileListModel* model, const char* name) {
        auto* list = new QTreeView(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setModel(model);
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setItemsExpandable(false);
        list->setAllColumnsShowFocus(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        list->header()->setSectionsClickable(true);
        list->header()->setSortIndicatorShown(true);
        list->header()->setSortIndicator(0, Qt::AscendingOrder);
        // The name takes what the other columns leave, so Index and Format
        // stay in view on a narrow window.
        list->header()->setStretchLastSection(false);
        // Keeps the small number column readable when the window is narrow.
        list->header()->setMinimumSectionSize(36);
        list->header()->setSectionResizeMode(kColumnName, QHeaderView::Stretch);
        const QFontMetrics metrics(list->font());
        list->setColumnWidth(kColumnModified,
                             metrics.horizontalAdvance(QStringLiteral("00/00/00 00:00:00")) + 8);
        list->setColumnWidth(kColumnSize, metrics.horizontalAdvance(QStringLiteral("0000000")) + 8);
        // The Size column grows to the largest size listed, so a size is never
        // shortened (the name gives way: it stretches).
        connect(model, &QAbstractItemModel::modelReset, list, [list, model] {
            // Starts at seven digits, which is the width set before any rows exist. Example: a
            // file of 12345678 bytes gives eight digits, so the column is widened to the width of
            // "00000000" plus the margin.
            std::size_t digits = 7;
            for (const FileListModel::Row& r : model->Rows())
                if (!r.missing)
                    digits = std::max(digits, std::to_string(r.file.size).size());
            const QFontMetrics m(list->font());
            // The margin allows for the focus frame on both sides plus eight pixels.
            const int margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
            list->setColumnWidth(
                kColumnSize,
                m.horizontalAdvance(QString(static_cast<int>(digits), QLatin1Char('0'))) + margin);
        });
        list->setColumnWidth(kColumnNumber,
                             metrics.horizontalAdvance(QStringLiteral("Format")) + 12);
        list->installEventFilter(this);
        // The model sorts on the click, and the arrow then shows the new direction: a positive
        // sign is ascending.
        connect(list->header(), &QHeaderView::sectionClicked, this, [this, list, model](int c) {
            model->ColumnClick(c);
            list->header()->setSortIndicator(c, model->Sign(c) > 0 ? Qt::AscendingOrder
                                                                   : Qt::DescendingOrder);
            // Sorting the used list changes the order the project stores, so the new order is
            // written to the core.
            if (list == DstList)
                UsedListChanged(); // the used files' order is the project's
        });
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& at) { ShowPopup(list, at); });
        return list;
    };
    // Object names per page, indexed by page_.
    static const char* const kSrcNames[3] = {"SSrcList", "RSrcList", "XSrcList"};
    static const char* const kDstNames[3] = {"SDstList", "RDstList", "XDstList"};
    SrcList = makeList(SrcModel, kSrcNames[page_]);
    DstList = makeList(DstModel, kDstNames[page_]);

    // The move buttons: include selected, include all, exclude selected and exclude all.
    IncludeBtn = new QPushButton(QStringLiteral(">"), this);
    IncAllBtn = new QPushButton(QStringLiteral(">>"), this);
    ExcludeBtn = new QPushButton(QStringLiteral("<"), this);
    ExcAllBtn = new QPushButton(QStringLiteral("<<"), this);
    // Fixed width keeps the middle panel narrow.
    for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExcAllBtn})
        b->setFixedWidth(36);
    connect(IncludeBtn, &QPushButton::clicked, this, &TFilePage::IncludeBtnClick);
    connect(IncAllBtn, &QPushButton::clicked, this, &TFilePage::IncAllBtnClick);
    connect(ExcludeBtn, &QPushButton::clicked, this, &TFilePage::ExcludeBtnClick);
    connect(ExcAllBtn, &QPushButton::clicked, this, &TFilePage::ExcAllBtnClick);
    connect(BrowseBtn, &QPushButton::clicked, this, &TFilePage::BrowseClick);
    connect(Folder, &QLineEdit::editingFinished, this, &TFilePage::FolderEditingFinished);

    FileListPopupMenu = new QMenu(this);
    EditItem = FileListPopupMenu->addAction(QStringLiteral("Edit"), this,
                                            &TFilePage::PopupMenuEditFileClick);
    DeleteItem = FileListPopupMenu->addAction(QStringLiteral("Delete"), this,
                                              &TFilePage::PopupMenuDeleteFileClick);
    RefreshItem = FileListPopupMenu->addAction(QStringLiteral("Refresh (F5)"), this,
                                               &TFilePage::FileListRefreshClick);
    SetReceiverIndexItem = FileListPopupMenu->addAction(QStringLiteral("Set Receiver Index"), this,
                                                        &TFilePage::PopupMenuSetReceiverIndexClick);

    // Layout: folder row; the two lists with the move buttons between them;
    // under them the page's own controls.
    auto* layout = new QVBoxLayout(this);
    // Only the receiver page has the output panel, and its changes are passed on through this
    // page's Changed.
    if (page_ == kReceiverPage) {
        outputPanel_ = new TOutputPanel(core_, this);
        connect(outputPanel_, &TOutputPanel::Changed, this, &TFilePage::Changed);
        layout->addWidget(outputPanel_);
    }
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Folder:"), this));
    folderRow->addWidget(Folder, 1);
    folderRow->addWidget(BrowseBtn);
    layout->addLayout(folderRow);

    // Three panes: the folder list, the buttons and the used list. Only the middle pane cannot be
    // collapsed, and only the outer panes take extra width.
    auto* splitter = splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("FileSplitter"));
    auto* srcPanel = new QWidget(splitter);
    auto* srcLayout = new QVBoxLayout(srcPanel);
    srcLayout->setContentsMargins(0, 0, 0, 0);
    srcLayout->addWidget(new QLabel(QStringLiteral("Files in Folder:"), srcPanel));
    srcLayout->addWidget(SrcList, 1);
    auto* middle = new QWidget(splitter);
    auto* buttons = new QVBoxLayout(middle);
    buttons->setContentsMargins(2, 0, 2, 0);
    buttons->addStretch(1);
    for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExcAllBtn})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* dstPanel = new QWidget(splitter);
    auto* dstLayout = new QVBoxLayout(dstPanel);
    dstLayout->setContentsMargins(0, 0, 0, 0);
    dstLayout->addWidget(new QLabel(page_ == kDataPage ? QStringLiteral("Files in Database:")
                                                       : QStringLiteral("Files Used"),
                                    dstPanel));
    dstLayout->addWidget(DstList, 1);
    splitter->addWidget(srcPanel);
    splitter->addWidget(middle);
    splitter->addWidget(dstPanel);
    // The outer panes share spare width; the middle one keeps its hint.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setStretchFactor(2, 1);
    // Without this the move buttons could be dragged out of sight.
    splitter->setCollapsible(1, false);
    layout->addWidget(splitter, 1);

    // The source and receiver pages show the first record of the first used file and line-parse
    // switches; the data page shows the format button and the matching choices.
    if (page_ != kDataPage) {
        auto* recordRow = new QHBoxLayout;
        Record1 = new QLineEdit(this);
        Record1->setObjectName(page_ == kSourcePage ? QStringLiteral("SRecord1")
                                                    : QStringLiteral("RRecord1"));
        Record1->setReadOnly(true);
        Record1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        Col = new QLabel(QStringLiteral("Col: "), this);
        Col->setObjectName(page_ == kSourcePage ? QStringLiteral("SCol") : QStringLiteral("RCol"));
        Col->setMinimumWidth(60);
        recordRow->addWidget(Record1, 1);
        recordRow->addWidget(Col);
        layout->addLayout(recordRow);
        connect(Record1, &QLineEdit::cursorPositionChanged, this, &TFilePage::Record1Column);
        connect(Record1, &QLineEdit::selectionChanged, this, &TFilePage::Record1Column);

        auto* switches = new QHBoxLayout;
        if (page_ == kSourcePage) {
            FormatSPS = new QRadioButton(QStringLiteral("SPS"), this);
            FormatP1 = new QRadioButton(QStringLiteral("P1/90"), this);
            auto* group = new QButtonGroup(this);
            group->addButton(FormatSPS);
            group->addButton(FormatP1);
            switches->addWidget(FormatSPS);
            switches->addWidget(FormatP1);
            spsPanel_ = new QWidget(this);
            spsPanel_->setObjectName(QStringLiteral("SPSPanel"));
            p1Panel_ = new QWidget(this);
            p1Panel_->setObjectName(QStringLiteral("P1Panel"));
            // Empty panels, shown one at a time by FormatClick and LoadFromCore to match the
            // chosen format.
            for (QWidget* w : {spsPanel_, p1Panel_}) {
                auto* l = new QHBoxLayout(w);
                l->setContentsMargins(0, 0, 0, 0);
            }
            // Each radio button passes its own meaning, so FormatClick needs no look-up of which
            // button fired.
            connect(FormatSPS, &QRadioButton::clicked, this, [this] { FormatClick(false); });
            connect(FormatP1, &QRadioButton::clicked, this, [this] { FormatClick(true); });
        }
        // Its panel is shown only while the box is checked.
        LineParse = new QCheckBox(QStringLiteral("Parse line no."), this);
        LineParse->setObjectName(page_ == kSourcePage ? QStringLiteral("SLineParse")
                                                      : QStringLiteral("RLineParse"));
        lineParsePanel_ = new QWidget(this);
        lineParsePanel_->setObjectName(page_ == kSourcePage ? QStringLiteral("SLineParsePanel")
                                                            : QStringLiteral("RLineParsePanel"));
        auto* parseLayout = new QHBoxLayout(lineParsePanel_);
        parseLayout->setContentsMargins(0, 0, 0, 0);
        connect(LineParse, &QCheckBox::clicked, this, &TFilePage::ParseLineClick);
        auto* parseBox = new QVBoxLayout;
        parseBox->addWidget(LineParse);
        parseBox->addWidget(lineParsePanel_);
        switches->addLayout(parseBox);
        // spsPanel_ exists only on the source page.
        if (spsPanel_) {
            switches->addWidget(spsPanel_);
            switches->addWidget(p1Panel_);
        }
        switches->addStretch(1);
        layout->addLayout(switches);
    } else {
        auto* row = new QHBoxLayout;
        // Opens the format dialog for the selected used files.
        FBFileFormatBtn = new QPushButton(QStringLiteral("Format"), this);
        FBFileFormatBtn->setObjectName(QStringLiteral("FBFileFormatBtn"));
        connect(FBFileFormatBtn, &QPushButton::clicked, this, &TFilePage::FBFileFormatBtnClick);
        row->addWidget(FBFileFormatBtn, 0, Qt::AlignTop);

        // Offset and ID Number are exclusive radio buttons; the core stores 1 for ID Number and 0
        // for Offset.
        TransponderMatchingOption =
            PairBox(this, QStringLiteral("Transponder-Receiver matching"), QStringLiteral("Offset"),
                    QStringLiteral("ID Number"), MatchingOffset, MatchingIdNumber);
        TransponderMatchingOption->setObjectName(QStringLiteral("TransponderMatchingOption"));
        for (QRadioButton* b : {MatchingOffset, MatchingIdNumber})
            connect(b, &QRadioButton::clicked, this, &TFilePage::TransponderMatchingOptionClick);
        row->addWidget(TransponderMatchingOption);

        // Time and ID are check boxes; SourceMatchingOptionClick keeps at least one of them
        // checked.
        QGroupBox* sm = PairBox(this, QStringLiteral("Source matching"), QStringLiteral("Time"),
                                QStringLiteral("ID"), SourceMatchingTime, SourceMatchingID);
        // The lambda passes the clicked box, so the handler knows which one was unchecked.
        for (QCheckBox* b : {SourceMatchingTime, SourceMatchingID})
            connect(b, &QCheckBox::clicked, this, [this, b] { SourceMatchingOptionClick(b); });
        row->addWidget(sm);
        row->addStretch(1);
        layout->addLayout(row);
    }
    Gui::TakeWheelOnlyWithFocus(this); // the Output panel's boxes
}

// ---- Loading and listing

std::string TFilePage::FolderText() const {
    // Trims surrounding blanks, so a folder typed with a trailing space matches the one stored in
    // the core.
    return Trim(Ui::QStringToPath(Folder->text()));
}

// Uses the folder as typed in the edit, not the core's folder.
std::string TFilePage::PathOf(const std::string& name) const {
    return JoinPath(FolderText(), name);
}

// Builds the used list from the core's used files in their stored order, taking the modified time
// and size from the folder listing where the name is found.
void TFilePage::UsedRowsFromCore(const std::vector<FolderFile>& listing) {
    // The pointers refer to the caller's listing, which outlives this map.
    std::unordered_map<std::string, const FolderFile*> byName;
    for (const FolderFile& f : listing)
        byName.emplace(f.name, &f);
    std::vector<FileListModel::Row> rows;
    for (const UsedFileItem& item : core_.UsedFiles(page_)) {
        FolderFile file;
        file.name = item.name;
        // A name not in the listing keeps only its name, so its time and size stay empty or
        // default.
        if (auto it = byName.find(item.name); it != byName.end())
            file = *it->second;
        // The number column is the receiver index on the receiver page, the format on the data
        // page and 0 elsewhere.
        rows.push_back(FileListModel::RowOf(file, page_ == kReceiverPage
                                                      ? item.receiverIndex
                                                      : (page_ == kDataPage ? item.format : 0)));
        // The missing flag comes from the core, not from this listing.
        rows.back().missing = item.missing;
    }
    // The used list shows the project's order; a move or a header click sorts it.
    DstModel->SetRows(std::move(rows), false);
}

// Refreshes only the number column from the core, keeping the rows, their order and missing flags
// as shown.
void TFilePage::ShowUsedNumbers() {
    std::unordered_map<std::string, int32_t> numbers;
    for (const UsedFileItem& item : core_.UsedFiles(page_))
        numbers[item.name] = page_ == kReceiverPage ? item.receiverIndex : item.format;
    // A copy is taken because SetRows takes the rows by value.
    std::vector<FileListModel::Row> rows = DstModel->Rows();
    for (FileListModel::Row& row : rows)
        if (auto it = numbers.find(row.file.name); it != numbers.end())
            row.number = it->second;
    DstModel->SetRows(std::move(rows), false);
}

// Puts every control into the state the core holds. loading_ makes the click handlers, folder edit
// and show event leave the core alone meanwhile.
void TFilePage::LoadFromCore() {
    loading_ = true;
    const lodrex_parms_struct& p = core_.Parms();
    const std::string& folder = PageFolder(p, page_);
    Folder->setText(Ui::PathToQString(folder));
    UsedFileList used = core_.UsedFiles(page_);
    // Fills both lists, the folder list from the disk and the used list from the core.
    ListFolderBesideUsed(folder, used);

    // FormatSPS exists only on the source page.
    if (FormatSPS) {
        FormatSPS->setChecked(!p.P1_Source);
        FormatP1->setChecked(p.P1_Source);
        spsPanel_->setVisible(!p.P1_Source);
        p1Panel_->setVisible(p.P1_Source);
    }
    if (LineParse) {
        LineParse->setChecked(page_ == kSourcePage ? p.Sline_Parse : p.Rline_Parse);
        lineParsePanel_->setVisible(LineParse->isChecked());
    }
    if (TransponderMatchingOption) {
        // Any value other than 1 shows as Offset.
        MatchingIdNumber->setChecked(p.Transponder_Matching == 1);
        MatchingOffset->setChecked(p.Transponder_Matching != 1);
        // Called here only to set the tool tip; loading_ stops it writing to the core.
        TransponderMatchingOptionClick();
        // The stored source matching value is split into the two check boxes.
        const SourceMatchBoxes boxes = SourceMatchBoxesOf(p.Source_Matching);
        SourceMatchingTime->setChecked(MatchesByTime(boxes));
        SourceMatchingID->setChecked(MatchesById(boxes));
    }
    if (outputPanel_)
        outputPanel_->LoadFromCore();
    UpdateMoveButtons();
    ShowFirstRecord();
    loading_ = false;
}

// The folder list shows what FolderListBesideUsed returns for this listing, and the same listing
// supplies times and sizes to the used list.
void TFilePage::ListFolderBesideUsed(const std::string& folder, UsedFileList& used) {
    int error = 0;
    // error is set by ListFolder when the folder cannot be read; the lists are still refilled.
    const std::vector<FolderFile> listing = ListFolder(folder, &error);
    std::vector<FolderFile> folderList = FolderListBesideUsed(folder, listing, used);
    std::vector<FileListModel::Row> rows;
    rows.reserve(folderList.size());
    for (const FolderFile& f : folderList)
        rows.push_back(FileListModel::RowOf(f));
    SrcModel->SetRows(std::move(rows));
    // The raw listing is passed so used files are looked up among all files in the folder.
    UsedRowsFromCore(listing);
    // An empty list would pass for an empty folder.
    if (error != 0)
        ShowFileError(Trim(folder), error);
}

// refresh true only reads the disk again. false first stores the edit's folder in the core, so the
// lists follow the new folder.
void TFilePage::FillFolderList(bool refresh) {
    if (!refresh)
        core_.SetFolder(page_, FolderText());
    // Rereads the used files after SetFolder, which may have changed them.
    ListFolderBesideUsed(FolderText(), core_.UsedFiles(page_));
    UpdateMoveButtons();
    ShowFirstRecord();
    emit Changed();
}

// Brings the used list into line with the disk when the page is shown, relisting only when a
// missing mark has changed.
void TFilePage::FollowDisk() {
    // The page's folder as the project has it: an edit still being typed in
    // names no folder yet.
    const std::string& folder = PageFolder(core_.Parms(), page_);
    UsedFileList& used = core_.UsedFiles(page_);
    // Updates the core's missing marks for the current folder.
    MarkMissingUsedFiles(folder, used);
    const std::vector<FileListModel::Row>& rows = DstModel->Rows();
    // The core's marks may have changed before this call; the rows on show
    // are what must follow.
    const bool same =
        rows.size() == used.size() &&
        std::equal(rows.begin(), rows.end(), used.begin(),
                   [](const FileListModel::Row& row, const UsedFileItem& item) {
                       return row.file.name == item.name && row.missing == item.missing;
                   });
    // Equal names and marks in the same order: the view is already right, so the disk is not
    // listed again.
    if (same)
        return;
    ListFolderBesideUsed(folder, used);
    UpdateMoveButtons();
    ShowFirstRecord();
}

void TFilePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The splitter has its real width only once shown, so a stored panel width can be applied now.
    ApplyFolderPanelWidth();
    if (!loading_)
        FollowDisk();
}

void TFilePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyFolderPanelWidth();
}

// A width set but not yet applied is reported as it is; otherwise the first pane's current width
// is reported.
int TFilePage::FolderPanelWidth() const {
    if (folderPanelWidth_ > 0)
        return folderPanelWidth_;
    return splitter_->sizes().value(0);
}

// A width of zero or below is ignored; the width waits in folderPanelWidth_ until the splitter can
// take it.
void TFilePage::SetFolderPanelWidth(int width) {
    if (width <= 0)
        return;
    folderPanelWidth_ = width;
    ApplyFolderPanelWidth();
}

void TFilePage::ApplyFolderPanelWidth() {
    // Before the splitter is laid out its sizes are 0, and sizes given then
    // are spread again over its first width: the width waits for that.
    const QList<int> sizes = splitter_->sizes();
    // Waits while nothing is stored, the splitter is hidden, it does not have its three panes, or
    // both outer panes are still zero wide.
    if (folderPanelWidth_ <= 0 || !splitter_->isVisible() || sizes.size() != 3 ||
        splitter_->width() <= 0 || (sizes[0] <= 0 && sizes[2] <= 0))
        return;
    // The middle pane never gets less than its hint, so the buttons stay whole.
    const int buttons = std::max(sizes[1], splitter_->widget(1)->minimumSizeHint().width());
    // Example: sizes 300, 40 and 300 with a stored width of 200 give 200, 40 and 400, since the
    // total of 640 is kept.
    const int total = sizes[0] + sizes[1] + sizes[2];
    // The last pane gets at least 1 pixel even when the stored width is more than the total.
    splitter_->setSizes(
        {folderPanelWidth_, buttons, std::max(1, total - folderPanelWidth_ - buttons)});
    // Applied once; later resizes let the splitter share width by its stretch factors.
    folderPanelWidth_ = 0;
}

// The whole page, children included, is disabled while reading is true.
void TFilePage::SetReading(bool reading) {
    setEnabled(!reading);
}

// Runs on each end of editing, also when the focus leaves with no change.
void TFilePage::FolderEditingFinished() {
    // askingFolder_ stops the second report that the question box causes by taking the focus.
    if (loading_ || askingFolder_)
        return;
    // Compared after trimming, so blanks alone count as no change.
    if (FolderText() == PageFolder(core_.Parms(), page_))
        return;
    // The user is asked only when the old folder has used files.
    if (!ConfirmFolderChange(FolderText())) {
        // The old folder stays, and with it the used files.
        Folder->setText(Ui::PathToQString(PageFolder(core_.Parms(), page_)));
        return;
    }
    FillFolderList(false);
}

bool TFilePage::ConfirmFolderChange(const std::string& folder) {
    // With no used files there is nothing to lose and no question is asked.
    const std::size_t used = core_.UsedFiles(page_).size();
    if (used == 0)
        return true;
    // The question takes the focus from the edit, which reports the end of
    // editing once more meanwhile.
    askingFolder_ = true;
    // Example: one used file gives "the 1 used file of the old folder", three give "the 3 used
    // files".
    const int answer = WarningBox(
        Format(kFolderChangeQuestion, used, used == 1 ? "" : "s", folder.c_str()), Ui::mbYesNo);
    askingFolder_ = false;
    return answer == Ui::idYes;
}

// The chosen folder goes through the same check as a typed one.
void TFilePage::BrowseClick() {
    const std::string folder = InvokeDirectoryDialog(FolderText(), kFolderTitles[page_]);
    Folder->setText(Ui::PathToQString(folder));
    FolderEditingFinished();
}

// Rereads the same folder without touching the core's folder.
void TFilePage::FileListRefreshClick() {
    FillFolderList(true);
}

// A move button is enabled only while the list it moves from has rows.
void TFilePage::UpdateMoveButtons() {
    IncludeBtn->setEnabled(SrcModel->rowCount() > 0);
    IncAllBtn->setEnabled(SrcModel->rowCount() > 0);
    ExcludeBtn->setEnabled(DstModel->rowCount() > 0);
    ExcAllBtn->setEnabled(DstModel->rowCount() > 0);
}

// Only the source and receiver pages have Record1.
void TFilePage::ShowFirstRecord() {
    if (!Record1)
        return;
    // An empty used list clears the line.
    if (DstModel->Rows().empty()) {
        Record1->clear();
        return;
    }
    // The first used file in list order.
    std::string line;
    // The letter tells ReadFirstRecord whether to read a source or a receiver file.
    if (ReadFirstRecord(PathOf(DstModel->Rows().front().file.name),
                        page_ == kSourcePage ? 'S' : 'R', line))
        Record1->setText(Ui::Latin1ToQString(line));
}

void TFilePage::Record1Column() {
    // With a selection the column is counted from its start, otherwise from the cursor.
    const int start =
        Record1->hasSelectedText() ? Record1->selectionStart() : Record1->cursorPosition();
    const int length = static_cast<int>(Record1->selectedText().size());
    // 1-based column just past the selection. Example: cursor at 0 gives "Col: 1"; a selection
    // starting at 4 with 3 characters gives "Col: 8".
    Col->setText(QStringLiteral("Col: %1").arg(start + length + 1));
}

// ---- Moves

std::vector<int> TFilePage::SelectedRows(const QTreeView* list) const {
    // Row numbers come from the first column only, since the selection model reports one index per
    // selected row.
    std::vector<int> rows;
    for (const QModelIndex& i : list->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // Sorted ascending: the delete loop walks it backwards and the move handlers take its first
    // entry.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Makes the row current and selects all of it, dropping any other selection.
void TFilePage::SelectRow(QTreeView* list, int row) {
    const QModelIndex index = list->model()->index(row, 0);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

// Moves the selected rows of one list to the end of the other and then writes the used list to the
// core.
void TFilePage::MoveRows(QTreeView* from, bool toUsed) {
    FileListModel* source = toUsed ? SrcModel : DstModel;
    FileListModel* target = toUsed ? DstModel : SrcModel;
    const std::vector<int> selected = SelectedRows(from);
    if (selected.empty())
        return;
    std::vector<FileListModel::Row> moved, kept;
    // A flag per source row, so each row is tested once.
    std::vector<char> isSelected(source->Rows().size(), 0);
    for (int r : selected)
        isSelected[static_cast<std::size_t>(r)] = 1;
    // Copies each row, sorting it into kept or moved by its flag.
    for (std::size_t i = 0; i < source->Rows().size(); ++i) {
        FileListModel::Row row = source->Rows()[i];
        if (!isSelected[i]) {
            kept.push_back(std::move(row));
            continue;
        }
        // A missing used file leaves the project, but has no place among the
        // files of the folder.
        if (row.missing)
            continue;
        // The number is cleared on every move; on the receiver page a file entering the used list
        // reads its first receiver index from the file.
        row.number = 0;
        if (toUsed && page_ == kReceiverPage)
            row.number = FirstReceiverIndexOfFile(PathOf(row.file.name));
        moved.push_back(std::move(row));
    }
    // Moved rows are added after the target's rows; SetRows then sorts both lists by their current
    // column.
    std::vector<FileListModel::Row> rows = target->Rows();
    rows.insert(rows.end(), moved.begin(), moved.end());
    // The source is reset before the target; both are whole resets.
    source->SetRows(std::move(kept));
    target->SetRows(std::move(rows));
    UsedListChanged();
}

// Puts the focus back on the list and selects the row at the given position, clamped to the rows
// that remain.
void TFilePage::ReselectAfterMove(QTreeView* list, int index) {
    list->setFocus();
    const int count = list->model()->rowCount();
    // Clamped into the list: -1 becomes 0 and a position past the end becomes the last row.
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    // After clamping, an empty list gives -1, so nothing is selected.
    if (index >= 0)
        SelectRow(list, index);
    UpdateMoveButtons();
    ShowFirstRecord();
}

// The first selected row is read before the move because the move clears the selection.
void TFilePage::IncludeBtnClick() {
    const std::vector<int> selected = SelectedRows(SrcList);
    // Example: rows 2 and 5 moved out of six leave four, and row 2 is selected again, now the file
    // after the old row 2.
    const int first = selected.empty() ? -1 : selected.front();
    MoveRows(SrcList, true);
    ReselectAfterMove(SrcList, first);
    // Files entering the data page's used list get a format at once without the dialog opening.
    if (page_ == kDataPage)
        EditDataFormat(false);
}

// Selects every row so MoveRows moves them all.
void TFilePage::IncAllBtnClick() {
    SrcList->selectAll();
    MoveRows(SrcList, true);
    ReselectAfterMove(SrcList, 0);
    if (page_ == kDataPage)
        EditDataFormat(false);
}

// Same as IncludeBtnClick in the other direction; the data page needs no format step here.
void TFilePage::ExcludeBtnClick() {
    const std::vector<int> selected = SelectedRows(DstList);
    const int first = selected.empty() ? -1 : selected.front();
    MoveRows(DstList, false);
    ReselectAfterMove(DstList, first);
}

void TFilePage::ExcAllBtnClick() {
    DstList->selectAll();
    MoveRows(DstList, false);
    ReselectAfterMove(DstList, 0);
}

// Turns the used list's rows, in their shown order, into the core's form.
UsedFileList TFilePage::UsedFromRows() const {
    UsedFileList used;
    used.reserve(DstModel->Rows().size());
    for (const FileListModel::Row& row : DstModel->Rows()) {
        UsedFileItem item;
        item.name = row.file.name;
        // A receiver row without an index above zero is stored with index 1.
        if (page_ == kReceiverPage)
            item.receiverIndex = row.number > 0 ? row.number : 1;
        if (page_ == kDataPage)
            item.format = row.number;
        item.missing = row.missing;
        used.push_back(std::move(item));
    }
    return used;
}

// Writes the used list to the core only when names, receiver indexes or formats differ from the
// core's.
void TFilePage::UsedListChanged() {
    UsedFileList used = UsedFromRows();
    // Missing marks are not compared, since they come from the core.
    if (used.size() == core_.UsedFiles(page_).size() &&
        std::equal(used.begin(), used.end(), core_.UsedFiles(page_).begin(),
                   [](const UsedFileItem& a, const UsedFileItem& b) {
                       return a.name == b.name && a.receiverIndex == b.receiverIndex &&
                              a.format == b.format;
                   }))
        return; // the same files in the same order: nothing changed
    // The new list replaces the core's, then the core and the page's listeners are told.
    core_.UsedFiles(page_) = std::move(used);
    core_.UsedFilesChanged();
    emit Changed();
}

// ---- Pop-up menu and keys

QTreeView* TFilePage::ActiveList() const {
    // active_ is set on focus and on the pop-up, so the menu acts on the list it was opened over
    // even after focus moves.
    if (active_)
        return active_;
    return SrcList->hasFocus() ? SrcList : DstList;
}

void TFilePage::ShowPopup(QTreeView* list, const QPoint& at) {
    active_ = list;
    // Setting an index is offered only in the receiver page's used list.
    SetReceiverIndexItem->setVisible(list == DstList && page_ == kReceiverPage);
    FileListPopupMenu->popup(list->viewport()->mapToGlobal(at));
}

bool TFilePage::eventFilter(QObject* watched, QEvent* event) {
    // Remembers which list had the focus last for ActiveList.
    if ((watched == SrcList || watched == DstList) && event->type() == QEvent::FocusIn)
        active_ = static_cast<QTreeView*>(watched);
    // F5 on either list rereads the folder and is not passed on to the list.
    if ((watched == SrcList || watched == DstList) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5) {
            FillFolderList(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the current row's file in a free-standing log view that deletes itself when closed.
void TFilePage::PopupMenuEditFileClick() {
    QTreeView* list = ActiveList();
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    const FileListModel* model = list == SrcList ? SrcModel : DstModel;
    const std::string path =
        PathOf(model->Rows()[static_cast<std::size_t>(current.row())].file.name);
    auto* view = new TLogView(nullptr, path, true, true, true);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(Ui::PathToQString(path));
    // page_ + 1 is passed together with kEditFilter, whose first three entries follow the page
    // order.
    view->SetSaveFilter(kEditFilter, page_ + 1, "");
    view->show();
}

// Deletes the selected files from the disk after asking, and drops their rows from the list they
// were in.
void TFilePage::PopupMenuDeleteFileClick() {
    QTreeView* list = ActiveList();
    FileListModel* model = list == SrcList ? SrcModel : DstModel;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return;
    // The question names the file when fewer than two rows are selected and gives a count
    // otherwise.
    const std::vector<int> selected = SelectedRows(list);
    const std::string question =
        selected.size() < 2
            ? Format("%s  will be permanently deleted\n\nConfirm delete?",
                     model->Rows()[static_cast<std::size_t>(current.row())].file.name.c_str())
            : Format("%d  files will be permanently deleted\n\nConfirm delete?",
                     static_cast<int>(selected.size()));
    if (WarningBox(question, Ui::mbOKCancel) != Ui::idOK)
        return;
    std::vector<FileListModel::Row> rows = model->Rows();
    // From the last selected row to the first, so erasing a row does not shift the rows still to
    // be deleted.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const std::string path = PathOf(rows[static_cast<std::size_t>(*it)].file.name);
        // std::remove is the C library call that deletes a file; errno is read at once before
        // later calls can change it.
        if (std::remove(path.c_str()) != 0) {
            // The file stays listed with the ones not reached yet.
            const int error = errno;
            // Rows already deleted are dropped and the rest stay; the used list is still written
            // to the core.
            model->SetRows(std::move(rows));
            if (list == DstList)
                UsedListChanged();
            UpdateMoveButtons();
            ShowFileError(path, error);
            return;
        }
        // Example: selected rows 1 and 3 erase row 3, then row 1.
        rows.erase(rows.begin() + *it);
    }
    model->SetRows(std::move(rows));
    if (list == DstList) {
        UsedListChanged();
        ShowFirstRecord();
    }
    UpdateMoveButtons();
}

// Acts only in the receiver page's used list.
void TFilePage::PopupMenuSetReceiverIndexClick() {
    if (page_ != kReceiverPage || ActiveList() != DstList)
        return;
    const QModelIndex current = DstList->currentIndex();
    if (!current.isValid())
        return;
    // The current row's index is offered as the default answer.
    const int32_t old = DstModel->Rows()[static_cast<std::size_t>(current.row())].number;
    // ReceiverIndexFromAnswer gives 0 for an answer it does not take, and then nothing changes.
    const int32_t index = ReceiverIndexFromAnswer(
        ShowInputDialog("Receiver Index", "Index (1-35 or A-Z)", std::to_string(old), false));
    if (index == 0)
        return;
    std::vector<FileListModel::Row> rows = DstModel->Rows();
    // The index goes to every selected row, not just the current one.
    for (int r : SelectedRows(DstList))
        rows[static_cast<std::size_t>(r)].number = index;
    DstModel->SetRows(std::move(rows));
    UsedListChanged();
}

// ---- Page switches

void TFilePage::FormatClick(bool p1) {
    // The radio buttons and panels are updated even while loading.
    FormatSPS->setChecked(!p1);
    FormatP1->setChecked(p1);
    spsPanel_->setVisible(!p1);
    p1Panel_->setVisible(p1);
    // The core is written only outside loading and only for a real change.
    if (loading_ || core_.Parms().P1_Source == p1)
        return;
    core_.Parms().P1_Source = p1;
    core_.SetModified(true);
    emit Changed();
}

// The panel follows the box even while loading.
void TFilePage::ParseLineClick() {
    lineParsePanel_->setVisible(LineParse->isChecked());
    if (loading_)
        return;
    (page_ == kSourcePage ? core_.Parms().Sline_Parse : core_.Parms().Rline_Parse) =
        LineParse->isChecked();
    core_.SetModified(true);
    emit Changed();
}

// The tool tip always follows the checked button; the core is written only outside loading and on
// a real change.
void TFilePage::TransponderMatchingOptionClick() {
    const bool id = MatchingIdNumber->isChecked();
    TransponderMatchingOption->setToolTip(
        id ? QStringLiteral("Match transponders to receivers using ID number\n\nOffsets must be "
                            "identical for the same number")
           : QStringLiteral("Match transponders to receivers using offsets in Marivane produced "
                            "data file"));
    // Stores 1 for ID Number and 0 for Offset; a change also marks the core's inputs stale.
    if (loading_ || core_.Parms().Transponder_Matching == (id ? 1 : 0))
        return;
    core_.Parms().Transponder_Matching = id ? 1 : 0;
    core_.MarkInputsStale();
    core_.SetModified(true);
    emit Changed();
}

// Unchecking the only checked box checks the other, so at least one stays checked.
void TFilePage::SourceMatchingOptionClick(QCheckBox* box) {
    // At least one box stays checked.
    if (!box->isChecked())
        (box == SourceMatchingTime ? SourceMatchingID : SourceMatchingTime)->setChecked(true);
    const bool time = SourceMatchingTime->isChecked(), id = SourceMatchingID->isChecked();
    // Encoding: both boxes give 2, ID alone gives 1 and time alone gives 0. Example: unchecking
    // Time while ID is unchecked checks ID and stores 1.
    const int32_t matching = time && id ? 2 : (id ? 1 : 0);
    if (loading_ || core_.Parms().Source_Matching == matching)
        return;
    core_.Parms().Source_Matching = matching;
    core_.MarkInputsStale();
    core_.SetModified(true);
    emit Changed();
}

// ---- Data formats

TFBFormat* TFilePage::FormatDialog() const {
    // Returns the open format dialog, or null when none is open.
    return formatDialog_.data();
}

void TFilePage::FBFileFormatBtnClick() {
    // Without a selection in the used list there are no files to give a format.
    if (DstList->selectionModel()->selectedRows().isEmpty()) {
        InfoBox(kNoDataFilesText, Ui::mbOK);
        return;
    }
    EditDataFormat(true);
}

// With show false the selected files take a format at once; with show true the format dialog opens
// for them.
void TFilePage::EditDataFormat(bool show) {
    if (page_ != kDataPage)
        return;
    // One flag per row of the used list, set for the selected rows.
    std::vector<bool> selected(DstModel->Rows().size(), false);
    for (int r : SelectedRows(DstList))
        selected[static_cast<std::size_t>(r)] = true;
    // The used list as the model shows it, so rows and files correspond.
    const DataFormatTarget target = DataFormatTargets(UsedFromRows(), selected, !show);
    // No target files means nothing to do.
    if (target.files.empty())
        return;
    std::vector<fbformat_struct>& formats = core_.Parms().Fb_Formats;
    // No dialog: the target files take the format at target.formatIndex as it is.
    if (!show) {
        // Closing the dialog unseen applies its format unchanged.
        AssignFormat(target.files, DataFormatAt(formats, target.formatIndex));
        return;
    }
    // A second request brings the open dialog to the front instead of opening another one.
    if (formatDialog_) { // one dialog at a time
        formatDialog_->raise();
        formatDialog_->activateWindow();
        return;
    }
    Ui::CursorGuard hourglass(Ui::Cursor::HourGlass);
    // Kept until the dialog closes, when ApplyDataFormat gives them the result.
    formatTargets_ = target.files;
    // The dialog opens on the chosen format and the first target file's path.
    formatDialog_ = new TFBFormat(window(), DataFormatAt(formats, target.formatIndex),
                                  PathOf(target.files.front()));
    // The dialog reports its end through Closed, so the page does not wait for it.
    connect(formatDialog_, &TFBFormat::Closed, this, &TFilePage::ApplyDataFormat);
    formatDialog_->show();
}

// Runs when the format dialog closes and gives its format to the files saved when it opened.
void TFilePage::ApplyDataFormat(TFBFormat* dialog) {
    // Cleared first, so a new dialog can open while this one is still being deleted.
    formatDialog_.clear();
    // deleteLater keeps the dialog alive while its results are read below.
    dialog->deleteLater();
    // A cancelled dialog changes nothing, and the saved file list stays until the next dialog
    // replaces it.
    if (dialog->ClosedWithCancel())
        return;
    fbformat_struct format;
    dialog->GetDataFormat(format);
    // An edited format makes the project modified and marks its inputs stale before the files take
    // the format.
    if (dialog->Modified()) {
        core_.SetModified(true);
        core_.MarkInputsStale();
    }
    // The member is cleared after the move, since a moved-from vector has no set contents.
    const std::vector<std::string> files = std::move(formatTargets_);
    formatTargets_.clear();
    AssignFormat(files, format);
}

// Gives the files the format through ::ApplyDataFormat, then reports a change only when the
// formats or the files' format numbers differ.
void TFilePage::AssignFormat(const std::vector<std::string>& files, const fbformat_struct& format) {
    UsedFileList& used = core_.UsedFiles(page_);
    std::vector<fbformat_struct>& formats = core_.Parms().Fb_Formats;
    // Copies kept only to compare with after the change.
    const UsedFileList usedBefore = used;
    const std::vector<fbformat_struct> formatsBefore = formats;
    ::ApplyDataFormat(used, formats, files, format);
    // Shows the new format numbers in the used list.
    ShowUsedNumbers();
    const bool sameFormats =
        formats.size() == formatsBefore.size() &&
        std::equal(formats.begin(), formats.end(), formatsBefore.begin(), DataFormatsEqual);
    // The four-iterator form also fails when the lists differ in length.
    const bool sameNumbers = std::equal(
        used.begin(), used.end(), usedBefore.begin(), usedBefore.end(),
        [](const UsedFileItem& a, const UsedFileItem& b) { return a.format == b.format; });
    // Nothing to report: no signal and no change mark.
    if (sameFormats && sameNumbers)
        return; // the files had this format already
    // A change is passed on to the core and to the page's listeners.
    core_.UsedFilesChanged();
    emit Changed();
}
