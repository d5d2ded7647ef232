#include "input/ui/Fbformatdialog.h"

#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/ui/Qtstrings.h"
#include "common/ui/Windowframe.h"
#include "input/Datapreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kFormHeight = 633;
constexpr int kBottomPanelHeight = 193;
constexpr int kHelpHeight = 200;     // what the help adds to the dialog and its bottom panel
constexpr int kLeastHelpHeight = 80; // a few lines of the help on a low screen
constexpr int kFormWidth = 760;      // before widening to the data's third line
constexpr int kTabColumns = 8;

// Help for "User defined 1".
const char* const kFormat1Lines[] = {
    "d = day of year (optional)",
    "h = time as hh:mm:ss",
    "S = source line number    ",
    "s = shotpoint number",
    "R = receiver line number  ",
    "r = receiver number",
    "n = receiver index number (optional)",
    "x = data value",
    "T = data type (optional):",
    "    not specified = FB pick time",
    "    T = FB pick time",
    "    X, Y = USBL",
    "    H = horizontal range",
    "    L = slope range",
    "    B = bearing",
    "g = gyro value (for use with USBL data only)",
    "z = depth value, tranceiver relative (optional)",
    "D = transponder delay (TaT, same units as data, optional)",
    "E = transponder Easting (optional)",
    "N = transponder Northing (optional)",
    "",
    "File records must be terminated with crlf or lf",
    "",
    "Fixed width:",
    "format characters must match exact file positions",
    "e.g.",
    "data:   ABC1001P001 1001 S01L1234 0101 1 768.5",
    "format:    SSSS     ssss     RRRR rrrr n xxxxx",
    "",
    "Delimited:",
    "Only one character is used to represent a field.",
    "Any character other than those specified will skip ",
    "that field.",
    "Field delimiter character(s) must be provided.",
    "Tab character is represented by ^t",
    "",
    "e.g.",
    "data:   1001,1001,skip,1234,0101,768.5",
    "format: Ss#Rrx      field delimiter: ,",
};

// Help for every other format.
const char* const kFormat2Lines[] = {
    "h = time as hh:mm:ss",
    "S = shot line number",
    "s = shotpoint number",
    "R = receiver line number",
    "r = receiver number",
    "g = gyro value (for use with USBL data only)",
    "H = horizontal range",
    "L = slope range",
    "B = bearing",
    "X = USBL X value, oriented to gyro heading",
    "Y = USBL Y value, oriented to gyro heading",
    "Z = USBL depth value",
    "D = transponder delay (TaT, same units as data, optional)",
    "",
    "File records must be terminated with crlf or lf",
    "",
    "Fixed width:",
    "format characters must match exact file positions",
    "",
    "Delimited:",
    "Only one character is used to represent a field.",
    "Any character other than those specified will skip",
    "that field.",
    "Field delimiter character(s) must be provided.",
    "Tab character is represented by ^t",
};

template <std::size_t N> QString JoinLines(const char* const (&lines)[N]) {
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromLatin1(line));
    return list.join(QLatin1Char('\n'));
}

QString FieldToQString(const char* field, std::size_t size) {
    return Ui::Latin1ToQString(std::string_view(field, strnlen(field, size)));
}

// One preview line as shown: bytes as Latin-1, one byte one column. Control
// bytes other than the tab would break the line or draw nothing, so they show
// as a middle dot and keep their column.
QString PreviewLine(const std::string& bytes) {
    QString text = Ui::Latin1ToQString(bytes);
    for (QChar& c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F)
            c = QChar(0x00B7);
    return text;
}

// A preview line with its tabs expanded to the next multiple of kTabColumns,
// as wide as Data draws it.
QString ExpandedLine(const QString& line) {
    QString expanded;
    expanded.reserve(line.size());
    for (QChar c : line) {
        if (c == QLatin1Char('\t'))
            expanded.append(QString(kTabColumns - expanded.size() % kTabColumns, QLatin1Char(' ')));
        else
            expanded.append(c);
    }
    return expanded;
}

QFont FixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// Accepts text that the 8-bit format record can hold, byte for byte.
QValidator* Latin1Validator(QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x{1}-\\x{FF}]*")),
                                           parent);
}

QPlainTextEdit* HelpMemo(const QString& name, const QString& text, const QFont& font,
                         QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    memo->setFont(font);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setPlainText(text);
    return memo;
}

} // namespace

TFBFormat::TFBFormat(QWidget* owner, fbformat_struct format, const std::string& path)
    : QDialog(owner), given_(format), path_(path) {
    setObjectName(QStringLiteral("FBFormat"));
    setWindowTitle(QStringLiteral("Data Format"));
    // Modeless, above the other windows, resizable.
    setModal(false);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint);
    BuildControls();

    // The record's file format, the first when it is outside the list.
    const int k = given_.file_format >= 0 && given_.file_format < kPredefinedFormatCount
                      ? given_.file_format
                      : 0;
    fileFormat_->setCurrentIndex(k);
    FileFormatChange();

    // The screen's centre is where the dialog shows; the data file's preview
    // (and the width it asks for) waits until then.
    resize(kFormWidth, kFormHeight);

    if (given_.format[0] != '\0')
        format_->setText(FieldToQString(given_.format, sizeof given_.format));
    else // the kept record takes the predefined string, so OK alone changes nothing
        CopyToCharBuffer(Ui::QStringToLatin1(format_->text()), given_.format, sizeof given_.format);
    // A freshly filled edit has its caret at the start, on the first column.
    format_->setCursorPosition(0);
    ShowFormatColumn();

    // A field type outside the two reads as fixed width.
    FieldButton(given_.field_type == kFormatDelimited ? kFormatDelimited : kFormatFixedWidth)
        ->setChecked(true);
    FieldClick();
    delimiter_->setText(FieldToQString(given_.delimiter, sizeof given_.delimiter));
    ignoreConsecutive_->setChecked(given_.ignore_consecutive);
    overrideRLineNum_->setChecked(given_.override_line);
    rLineNumber_->setText(QString::fromStdString(FormatGeneral(given_.line_number)));
    OverrideRLineNumClick();
}

void TFBFormat::BuildControls() {
    const QFont fixed = FixedPitchFont();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addLayout(BuildFormatAndData(fixed), 1);

    // Everything else sits in the bottom panel, which the help extends.
    bottomPanel_ = new QWidget(this);
    bottomPanel_->setObjectName(QStringLiteral("BottomPanel"));
    bottomPanel_->setFixedHeight(kBottomPanelHeight);
    auto* bottom = new QVBoxLayout(bottomPanel_);
    bottom->setContentsMargins(0, 6, 0, 0);
    bottom->setSpacing(8);

    auto* options = new QHBoxLayout;
    options->setSpacing(16);
    options->addLayout(BuildFileFormatColumn(), 3);
    options->addWidget(BuildFieldPanel(fixed), 0);
    options->addLayout(BuildLineOverride(), 2);
    bottom->addLayout(options, 1);
    bottom->addWidget(BuildHelp(fixed, bottom->spacing()));
    bottom->addLayout(BuildButtons());
    layout->addWidget(bottomPanel_);

    ConnectControls();
}

// The format string over the data it describes, in one font and from one
// left edge.
QGridLayout* TFBFormat::BuildFormatAndData(const QFont& fixed) {
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(8);
    top->setVerticalSpacing(4);
    auto* formatLabel = new QLabel(QStringLiteral("Format:"), this);
    format_ = new QLineEdit(this);
    format_->setObjectName(QStringLiteral("Format"));
    format_->setFont(fixed);
    format_->setMaxLength(255);
    format_->setValidator(Latin1Validator(format_));
    formatLabel->setBuddy(format_);
    top->addWidget(formatLabel, 0, 0);
    top->addWidget(format_, 0, 1);

    auto* dataLabel = new QLabel(QStringLiteral("Data:"), this);
    data_ = new QPlainTextEdit(this);
    data_->setObjectName(QStringLiteral("Data"));
    data_->setReadOnly(true);
    data_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    data_->setFont(fixed);
    data_->setLineWrapMode(QPlainTextEdit::NoWrap);
    data_->setWordWrapMode(QTextOption::NoWrap);
    data_->setTabStopDistance(kTabColumns *
                              QFontMetricsF(fixed).horizontalAdvance(QLatin1Char(' ')));
    data_->document()->setDocumentMargin(2);
    // The selection marks the format's column even while the format has the
    // focus, so it keeps its active colours when Data is not focused.
    QPalette palette = data_->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    data_->setPalette(palette);
    dataLabel->setBuddy(data_);
    top->addWidget(dataLabel, 1, 0, Qt::AlignTop | Qt::AlignLeft);
    top->addWidget(data_, 1, 1);
    previewNote_ = new QLabel(this);
    previewNote_->setObjectName(QStringLiteral("PreviewNote"));
    previewNote_->setForegroundRole(QPalette::PlaceholderText);
    previewNote_->hide();
    top->addWidget(previewNote_, 2, 1, Qt::AlignRight);
    top->setRowStretch(1, 1);
    top->setColumnStretch(1, 1);
    return top;
}

// The predefined formats and the description of the one chosen.
QVBoxLayout* TFBFormat::BuildFileFormatColumn() {
    auto* formatColumn = new QVBoxLayout;
    auto* fileFormatRow = new QHBoxLayout;
    auto* fileFormatLabel = new QLabel(QStringLiteral("File format:"), bottomPanel_);
    fileFormat_ = new QComboBox(bottomPanel_);
    fileFormat_->setObjectName(QStringLiteral("FileFormat"));
    for (const predefined_format_struct& predefined : kPredefinedFormats)
        fileFormat_->addItem(QString::fromLatin1(predefined.name));
    fileFormatLabel->setBuddy(fileFormat_);
    fileFormatRow->addWidget(fileFormatLabel);
    fileFormatRow->addWidget(fileFormat_, 1);
    formatColumn->addLayout(fileFormatRow);
    formatDescription_ = new QLabel(bottomPanel_);
    formatDescription_->setObjectName(QStringLiteral("FormatDescription"));
    formatDescription_->setWordWrap(true);
    formatDescription_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    formatDescription_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    formatDescription_->setMinimumWidth(220);
    formatColumn->addWidget(formatDescription_, 1);
    return formatColumn;
}

// Fixed width or delimited, with the delimiter and its option.
QWidget* TFBFormat::BuildFieldPanel(const QFont& fixed) {
    fieldPanel_ = new QWidget(bottomPanel_);
    fieldPanel_->setObjectName(QStringLiteral("FieldPanel"));
    auto* fieldLayout = new QVBoxLayout(fieldPanel_);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    auto* fieldGroup = new QGroupBox(QStringLiteral("Fields"), fieldPanel_);
    fieldGroup->setObjectName(QStringLiteral("Field"));
    auto* fieldButtons = new QHBoxLayout(fieldGroup);
    field_ = new QButtonGroup(this);
    const char* fieldCaptions[] = {"Fixed Width", "Delimited"};
    const char* fieldNames[] = {"FixedWidth", "Delimited"};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(fieldCaptions[i]), fieldGroup);
        button->setObjectName(QString::fromLatin1(fieldNames[i]));
        field_->addButton(button, i);
        fieldButtons->addWidget(button);
    }
    fieldLayout->addWidget(fieldGroup);
    auto* delimiterRow = new QHBoxLayout;
    delimiterLabel_ = new QLabel(QStringLiteral("Field delimiter:"), fieldPanel_);
    delimiter_ = new QLineEdit(fieldPanel_);
    delimiter_->setObjectName(QStringLiteral("Delimiter"));
    delimiter_->setMaxLength(8);
    delimiter_->setValidator(Latin1Validator(delimiter_));
    delimiter_->setFont(fixed);
    delimiter_->setFixedWidth(QFontMetrics(fixed).horizontalAdvance(QStringLiteral("MMMMMMMMM")));
    delimiterLabel_->setBuddy(delimiter_);
    delimiterRow->addWidget(delimiterLabel_);
    delimiterRow->addWidget(delimiter_);
    delimiterRow->addStretch();
    fieldLayout->addLayout(delimiterRow);
    ignoreConsecutive_ =
        new QCheckBox(QStringLiteral("Ignore consecutive delimiters"), fieldPanel_);
    ignoreConsecutive_->setObjectName(QStringLiteral("IgnoreConsecutiveDelimiters"));
    fieldLayout->addWidget(ignoreConsecutive_);
    fieldLayout->addStretch();
    return fieldPanel_;
}

// The receiver line number that replaces the records' own.
QVBoxLayout* TFBFormat::BuildLineOverride() {
    auto* lineColumn = new QVBoxLayout;
    overrideRLineNum_ = new QCheckBox(QStringLiteral("Override rcvr line no."), bottomPanel_);
    overrideRLineNum_->setObjectName(QStringLiteral("OverrideRLineNum"));
    lineColumn->addWidget(overrideRLineNum_);
    rLineNumberPanel_ = new QWidget(bottomPanel_);
    auto* lineRow = new QHBoxLayout(rLineNumberPanel_);
    lineRow->setContentsMargins(20, 0, 0, 0); // under the check box's text
    auto* lineLabel = new QLabel(QStringLiteral("Line No."), rLineNumberPanel_);
    rLineNumber_ = new QLineEdit(rLineNumberPanel_);
    rLineNumber_->setObjectName(QStringLiteral("RLineNumber"));
    rLineNumber_->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0")) * 14);
    lineLabel->setBuddy(rLineNumber_);
    lineRow->addWidget(lineLabel);
    lineRow->addWidget(rLineNumber_);
    lineRow->addStretch();
    lineColumn->addWidget(rLineNumberPanel_);
    lineColumn->addStretch();
    return lineColumn;
}

// The help on the format letters, hidden until asked for. spacing is the
// bottom panel's, which the help's height leaves room for.
QWidget* TFBFormat::BuildHelp(const QFont& fixed, int spacing) {
    descriptionPanel_ = new QWidget(bottomPanel_);
    descriptionPanel_->setObjectName(QStringLiteral("DescriptionPanel"));
    descriptionPanel_->setFixedHeight(kHelpHeight - spacing);
    auto* description = new QHBoxLayout(descriptionPanel_);
    description->setContentsMargins(0, 0, 0, 0);
    format1_ =
        HelpMemo(QStringLiteral("Format1"), JoinLines(kFormat1Lines), fixed, descriptionPanel_);
    format2_ =
        HelpMemo(QStringLiteral("Format2"), JoinLines(kFormat2Lines), fixed, descriptionPanel_);
    description->addWidget(format1_);
    description->addWidget(format2_);
    descriptionPanel_->hide();
    return descriptionPanel_;
}

QHBoxLayout* TFBFormat::BuildButtons() {
    auto* buttons = new QHBoxLayout;
    detailsBtn_ = new QPushButton(QStringLiteral("Format Description"), bottomPanel_);
    detailsBtn_->setObjectName(QStringLiteral("DetailsBtn"));
    detailsBtn_->setCheckable(true);
    detailsBtn_->setAutoDefault(false);
    okBtn_ = new QPushButton(QStringLiteral("OK"), bottomPanel_);
    okBtn_->setObjectName(QStringLiteral("OkBtn"));
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), bottomPanel_);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setAutoDefault(false);
    const int buttonWidth = std::max(okBtn_->sizeHint().width(), cancelBtn_->sizeHint().width());
    okBtn_->setMinimumWidth(std::max(buttonWidth, 88));
    cancelBtn_->setMinimumWidth(std::max(buttonWidth, 88));
    buttons->addWidget(detailsBtn_);
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    return buttons;
}

void TFBFormat::ConnectControls() {
    connect(field_, &QButtonGroup::idToggled, this, [this](int, bool) { FieldClick(); });
    connect(fileFormat_, &QComboBox::activated, this, [this](int) { FileFormatChange(); });
    connect(detailsBtn_, &QPushButton::toggled, this, [this](bool) { DetailsBtnClick(); });
    connect(format_, &QLineEdit::cursorPositionChanged, this,
            [this](int, int) { ShowFormatColumn(); });
    connect(format_, &QLineEdit::selectionChanged, this, &TFBFormat::ShowFormatColumn);
    connect(okBtn_, &QPushButton::clicked, this, &TFBFormat::OkBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &TFBFormat::CancelBtnClick);
    connect(overrideRLineNum_, &QCheckBox::toggled, this,
            [this](bool) { OverrideRLineNumClick(); });
}

QRadioButton* TFBFormat::FieldButton(int fieldType) const {
    return qobject_cast<QRadioButton*>(field_->button(fieldType));
}

int TFBFormat::FieldType() const {
    return field_->checkedId() == kFormatDelimited ? kFormatDelimited : kFormatFixedWidth;
}

void TFBFormat::GetDataFormat(fbformat_struct& format) const {
    format = DataFormatFromFields(Ui::QStringToLatin1(format_->text()), fileFormat_->currentIndex(),
                                  FieldType(), Ui::QStringToLatin1(delimiter_->text()),
                                  ignoreConsecutive_->isChecked(), overrideRLineNum_->isChecked(),
                                  Ui::QStringToLatin1(rLineNumber_->text()));
}

void TFBFormat::FieldClick() {
    const bool delimited = FieldType() == kFormatDelimited;
    delimiter_->setEnabled(delimited);
    delimiterLabel_->setEnabled(delimited);
}

void TFBFormat::FileFormatChange() {
    const int k = std::clamp(fileFormat_->currentIndex(), 0, kPredefinedFormatCount - 1);
    // The preset applied to the controls' own values: for the two user formats
    // everything but the file format comes back as it was.
    fbformat_struct preset;
    GetDataFormat(preset);
    ApplyPredefinedFormat(preset, k);
    FieldButton(preset.field_type)->setChecked(true);
    delimiter_->setText(FieldToQString(preset.delimiter, sizeof preset.delimiter));
    ignoreConsecutive_->setChecked(preset.ignore_consecutive);
    if (k > kFileFormatUser2) {
        format_->setText(FieldToQString(preset.format, sizeof preset.format));
        format_->setCursorPosition(0);
    }

    const bool supported = k != kFileFormatObrl;
    fieldPanel_->setVisible(supported);
    detailsBtn_->setVisible(supported);
    formatDescription_->setText(QString::fromLatin1(kPredefinedFormats[k].description));
    format1_->setVisible(k == kFileFormatUser1);
    format2_->setVisible(k != kFileFormatUser1);
}

void TFBFormat::DetailsBtnClick() {
    const bool show = detailsBtn_->isChecked();
    if (show == descriptionPanel_->isVisibleTo(this))
        return;
    const int k = fileFormat_->currentIndex();
    format1_->setVisible(k == kFileFormatUser1);
    format2_->setVisible(k != kFileFormatUser1);
    // The data keeps its height and the dialog grows downwards by the help,
    // where the work area has room. On a low screen the dialog stays whole
    // on it, OK and Cancel in view: the data gives up rows first, then the
    // help (it scrolls) down to a few lines.
    const QMargins frame = Gui::ExpectedFrameMargins(*this);
    const QRect area = Gui::WorkAreaFor(Gui::OuterRect(*this));
    const int room = area.isEmpty() ? std::numeric_limits<int>::max()
                                    : area.height() - frame.top() - frame.bottom();
    int help = 0;
    if (show) {
        const int least = minimumSizeHint().height();
        help = std::clamp(room - least, kLeastHelpHeight, kHelpHeight);
    }
    // Closing the help gives the dialog back the height it had.
    const int growth = show ? help : heightWithoutHelp_ - height();
    if (show) {
        heightWithoutHelp_ = height();
        descriptionPanel_->setFixedHeight(std::max(1, help - bottomPanel_->layout()->spacing()));
    }
    descriptionPanel_->setVisible(show);
    bottomPanel_->setFixedHeight(kBottomPanelHeight + help);
    if (layout())
        layout()->activate();
    int wanted = std::max(height() + growth, minimumSizeHint().height());
    if (show)
        wanted = std::max(std::min(wanted, room), minimumSizeHint().height());
    if (!isVisible()) {
        resize(width(), wanted);
        return;
    }
    Gui::PlaceOuterRect(
        *this, QRect(Gui::OuterRect(*this).topLeft(), QSize(width(), wanted).grownBy(frame)));
}

void TFBFormat::ShowFormatColumn() {
    // The data character under the format's caret, or as many as the format
    // has selected, from the same position.
    const int start =
        format_->hasSelectedText() ? format_->selectionStart() : format_->cursorPosition();
    const int length = std::max(1, static_cast<int>(format_->selectedText().size()));
    QTextDocument* document = data_->document();
    const int end = std::max(0, document->characterCount() - 1); // without the final separator
    const int from = std::clamp(start, 0, end);
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(std::min(from + length, end), QTextCursor::KeepAnchor);
    // The user may have scrolled down to look at later records: only the
    // horizontal position follows the selection.
    QScrollBar* vertical = data_->verticalScrollBar();
    const int top = vertical->value();
    data_->setTextCursor(cursor);
    vertical->setValue(top);
}

void TFBFormat::OkBtnClick() {
    fbformat_struct current;
    GetDataFormat(current);
    // A format no record can be read with is not taken: the dialog stays
    // open on what to mend.
    if (const std::string refusal = DataFormatRefusal(current); !refusal.empty()) {
        WarningBox(refusal, Ui::mbOK);
        delimiter_->setFocus();
        return;
    }
    modified_ = !DataFormatsEqual(current, given_);
    accept();
}

void TFBFormat::CancelBtnClick() {
    modified_ = false;
    reject();
}

void TFBFormat::OverrideRLineNumClick() {
    rLineNumberPanel_->setVisible(overrideRLineNum_->isChecked());
}

void TFBFormat::LoadPreview() {
    if (previewLoaded_)
        return;
    previewLoaded_ = true;
    const data_preview_struct preview = ReadDataPreview(path_);
    previewTruncated_ = preview.truncated;
    if (preview.failed) {
        const std::string reason = preview.error_number != 0
                                       ? std::string(": ") + FileErrorText(preview.error_number)
                                       : "";
        data_->setPlaceholderText(Ui::MessageToQString("Cannot open " + path_ + reason));
        return;
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(preview.lines.size()));
    for (const std::string& line : preview.lines)
        lines.append(PreviewLine(line));
    data_->setPlainText(lines.join(QLatin1Char('\n')));
    if (preview.truncated) {
        previewNote_->setText(
            QStringLiteral("First %1 lines of the file").arg(preview.lines.size()));
        previewNote_->show();
    }

    // Wide enough for the whole third line (never narrower), within the screen.
    if (preview.lines.size() > 2) {
        if (layout())
            layout()->activate();
        const double text = QFontMetricsF(data_->font())
                                .horizontalAdvance(ExpandedLine(PreviewLine(preview.lines[2])));
        const int chrome = width() - data_->viewport()->width() +
                           2 * static_cast<int>(std::ceil(data_->document()->documentMargin())) +
                           data_->cursorWidth() +
                           (data_->verticalScrollBar()->isVisible()
                                ? 0
                                : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, data_));
        int wanted = chrome + static_cast<int>(std::ceil(text));
        if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
            wanted = std::min(wanted, s->availableGeometry().width());
        if (wanted > width())
            resize(wanted, height());
    }
    ShowFormatColumn();
}

void TFBFormat::AlignFormatWithData() {
    if (layout())
        layout()->activate();
    // Before its first paint a line edit has not scrolled, so its caret
    // rectangle less the caret's advance is where its text starts.
    const QRect caret = format_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const double advance = QFontMetricsF(format_->font())
                               .horizontalAdvance(format_->text().left(format_->cursorPosition()));
    const int formatX =
        format_->mapTo(this, QPoint(caret.left() - static_cast<int>(std::lround(advance)), 0)).x();
    QTextCursor first(data_->document());
    const int dataX = data_->viewport()
                          ->mapTo(this, QPoint(data_->cursorRect(first).left() -
                                                   data_->horizontalScrollBar()->value(),
                                               0))
                          .x();
    const int shift = dataX - formatX;
    if (shift > 0) {
        QMargins margins = format_->textMargins();
        margins.setLeft(margins.left() + shift);
        format_->setTextMargins(margins);
    } else if (shift < 0) {
        data_->document()->setDocumentMargin(data_->document()->documentMargin() - shift);
    }
}

void TFBFormat::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    closeReported_ = false;
    LoadPreview();
    if (placed_)
        return;
    placed_ = true;
    AlignFormatWithData();
    ShowFormatColumn();
    // Centred on the screen, within it, title bar and all.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QMargins frame = Gui::ExpectedFrameMargins(*this);
        const int room = s->availableGeometry().height() - frame.top() - frame.bottom();
        if (height() > room)
            resize(width(), std::max(room, minimumSizeHint().height()));
    }
    Gui::CentreOnWorkArea(*this);
}

void TFBFormat::done(int result) {
    closedWithCancel_ = result != QDialog::Accepted;
    QDialog::done(result);
    closeReported_ = true;
    emit Closed(this);
}

void TFBFormat::closeEvent(QCloseEvent* event) {
    if (isVisible()) {
        // The window's close button: Cancel (QDialog rejects, which ends in done).
        QDialog::closeEvent(event);
        return;
    }
    // Closed by the owner without ever being shown: the format is taken as it
    // stands, unchanged. A dialog that has closed already says nothing more.
    event->accept();
    if (closeReported_)
        return;
    closeReported_ = true;
    closedWithCancel_ = false;
    emit Closed(this);
}
