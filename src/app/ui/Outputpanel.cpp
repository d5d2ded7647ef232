/*
 * Builds the "Output" box of the project's output settings and keeps its controls and the core's
 * parameter record in step. Each edit, combo box and code button writes straight into
 * core_.Parms() as the user acts. Modified then marks the project changed and emits Changed; the
 * output folder instead goes through TFBMainCore::OutputFolderChanged. LoadFromCore shows the
 * record with loading_ set, and Modified and the folder and override handlers do nothing while it
 * is set. The two component lists show the core's input components beside the record's instrument
 * codes.
 */
#include "app/ui/Outputpanel.h"

#include "app/Fbmaincore.h"
#include "app/Outputsps.h"
#include "common/Stringutils.h"
#include "common/ui/Directorydialog.h"
#include "common/ui/Inputdialog.h"
#include "common/ui/Qtstrings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The "Add from input list" picture: an arrow into a list.
QIcon AddFromListPicture() {
    // A 16 by 16 transparent picture: a shaft from (3,8) to (12,8) and two strokes meeting at its
    // tip form an arrow pointing right, toward the output list beside the button.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 90, 160), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(3, 8), QPointF(12, 8));
    p.drawLine(QPointF(8, 4), QPointF(12, 8));
    p.drawLine(QPointF(8, 12), QPointF(12, 8));
    return QIcon(pixmap);
}

} // namespace

TOutputPanel::TOutputPanel(TFBMainCore& core, QWidget* parent) : QWidget(parent), core_(core) {
    setObjectName(QStringLiteral("OutputPanel"));
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    OutputFolder = edit("OutputFolder");
    Suffix = edit("Suffix");
    InterpModel = edit("InterpModel");
    InterpPolyOrder = edit("InterpPolyOrder");
    InterpolateDistance = edit("InterpolateDistance");
    ExtrapolateDistance = edit("ExtrapolateDistance");
    IndexOverride = edit("IndexOverride");
    // The override takes at most two characters; CheckIndexOverride still judges the text when
    // editing ends.
    IndexOverride->setMaxLength(2);
    IndexOverride->hide(); // kept in the project, not offered on the page
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (QLineEdit* e : {InterpModel, InterpPolyOrder, InterpolateDistance, ExtrapolateDistance}) {
        e->setValidator(digits);
        e->setMaximumWidth(60);
    }
    for (QLineEdit* e : {InterpModel, InterpPolyOrder})
        e->setMaxLength(kInterpFieldDigits);
    OutputBrowseBtn = new QPushButton(QStringLiteral("Browse"), this);
    SPSFormat = new QComboBox(this);
    // Index 0 and 1 stand for record values 1 and 2; see the handler below and LoadFromCore.
    SPSFormat->addItems({QStringLiteral("Revision 1.0"), QStringLiteral("Revision 2.1")});
    OutputReceivers = new QComboBox(this);
    OutputReceivers->addItems({QStringLiteral("All receivers"),
                               QStringLiteral("Solved/Interpolated receivers"),
                               QStringLiteral("Transponders")});
    Interpolation = new QComboBox(this);
    Interpolation->addItems({QStringLiteral("None"), QStringLiteral("Unsolved receivers"),
                             QStringLiteral("All receivers")});
    OutputComponentList = new QListWidget(this);
    OutputComponentList->setObjectName(QStringLiteral("OutputComponentList"));
    InputComponentList = new QListWidget(this);
    InputComponentList->setObjectName(QStringLiteral("InputComponentList"));
    // Extended selection lets several codes be added or removed in one click.
    for (QListWidget* l : {OutputComponentList, InputComponentList}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setMaximumWidth(70);
        l->setMinimumHeight(60);
    }
    DefineCodeBtn = new QPushButton(QStringLiteral("+"), this);
    DefineCodeBtn->setToolTip(QStringLiteral("Define new"));
    AddCodeBtn = new QPushButton(this);
    AddCodeBtn->setIcon(AddFromListPicture());
    AddCodeBtn->setToolTip(QStringLiteral("Add from input list"));
    RemoveCodeBtn = new QPushButton(QStringLiteral("-"), this);
    RemoveCodeBtn->setToolTip(QStringLiteral("Remove"));
    for (QPushButton* b : {DefineCodeBtn, AddCodeBtn, RemoveCodeBtn})
        b->setFixedWidth(28);

    // Layout: the folder across the top; under it the options as a compact
    // form on the left and the two code lists with their buttons beside it.
    auto* box = new QGroupBox(QStringLiteral("Output"), this);
    auto* outer = new QVBoxLayout(box);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Folder:"), box));
    folderRow->addWidget(OutputFolder, 1);
    folderRow->addWidget(OutputBrowseBtn);
    outer->addLayout(folderRow);

    // FieldsStayAtSizeHint keeps each field at its hinted width instead of stretching it across
    // the panel.
    const auto compactForm = [](QWidget* parent) {
        auto* form = new QFormLayout(parent);
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        form->setLabelAlignment(Qt::AlignLeft);
        return form;
    };
    auto* options = new QWidget(box);
    auto* form = compactForm(options);
    form->setContentsMargins(0, 0, 0, 0);
    Suffix->setMinimumWidth(120);
    form->addRow(QStringLiteral("Filename Suffix:"), Suffix);
    form->addRow(QStringLiteral("SPS Format:"), SPSFormat);
    form->addRow(QStringLiteral("Output:"), OutputReceivers);

    ReceiverInterpolationPanel = new QWidget(options);
    auto* rip = compactForm(ReceiverInterpolationPanel);
    rip->setContentsMargins(0, 0, 0, 0);
    rip->addRow(QStringLiteral("Interpolation:"), Interpolation);
    InterpolationPanel = new QWidget(ReceiverInterpolationPanel);
    auto* ip = compactForm(InterpolationPanel);
    ip->setContentsMargins(0, 0, 0, 0);
    ip->addRow(QStringLiteral("No. transponders for model:"), InterpModel);
    ip->addRow(QStringLiteral("Polynomial order:"), InterpPolyOrder);
    ip->addRow(QStringLiteral("Max. interpolation dist:"), InterpolateDistance);
    ip->addRow(QStringLiteral("Max. extrapolation dist:"), ExtrapolateDistance);
    // The interpolation fields sit inside ReceiverInterpolationPanel, so hiding that panel hides
    // them as well, whatever their own visibility.
    rip->addRow(InterpolationPanel);
    form->addRow(ReceiverInterpolationPanel);
    form->addRow(IndexOverride);

    auto* codes = new QGridLayout;
    codes->addWidget(new QLabel(QStringLiteral("Components"), box), 0, 0, 1, 3);
    // The input list spans grid rows 1 to 3 in column 0, the buttons stack in column 1, and the
    // output list takes column 2. The stretch in row 4 keeps the buttons at the top.
    codes->addWidget(InputComponentList, 1, 0, 3, 1);
    codes->addWidget(AddCodeBtn, 1, 1);
    codes->addWidget(DefineCodeBtn, 2, 1);
    codes->addWidget(RemoveCodeBtn, 3, 1);
    codes->addWidget(OutputComponentList, 1, 2, 3, 1);
    codes->setRowStretch(4, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(options, 0, Qt::AlignTop);
    row->addSpacing(24);
    row->addLayout(codes);
    row->addStretch(1);
    outer->addLayout(row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);

    connect(OutputBrowseBtn, &QPushButton::clicked, this, &TOutputPanel::OutputBrowseBtnClick);
    connect(DefineCodeBtn, &QPushButton::clicked, this, &TOutputPanel::DefineCodeBtnClick);
    connect(AddCodeBtn, &QPushButton::clicked, this, &TOutputPanel::AddCodeBtnClick);
    connect(RemoveCodeBtn, &QPushButton::clicked, this, &TOutputPanel::RemoveCodeBtnClick);
    connect(OutputFolder, &QLineEdit::editingFinished, this, [this] {
        // The text is trimmed, and an unchanged folder returns early, so a loss of focus without
        // an edit never calls OutputFolderChanged.
        const std::string folder = Trim(Ui::QStringToPath(OutputFolder->text()));
        if (loading_ || folder == core_.Parms().Output_Folder)
            return;
        core_.Parms().Output_Folder = folder;
        core_.OutputFolderChanged();
        emit Changed();
    });
    connect(Suffix, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Written on every keystroke, untrimmed.
        core_.Parms().Suffix = Ui::QStringToLatin1(text);
        Modified();
    });
    connect(IndexOverride, &QLineEdit::editingFinished, this, [this] {
        const std::string text = Ui::QStringToLatin1(IndexOverride->text());
        if (loading_ || text == core_.Parms().Index_Override)
            return;
        // When CheckIndexOverride refuses the text, the edit shows the record's value again and
        // the record stays unchanged.
        if (!CheckIndexOverride(text)) {
            IndexOverride->setText(Ui::Latin1ToQString(core_.Parms().Index_Override));
            return;
        }
        core_.Parms().Index_Override = text;
        Modified();
    });
    // Each keystroke is read with AtofDot and handed to write, the setter of one record field.
    const auto number = [this](QLineEdit* e, auto write) {
        connect(e, &QLineEdit::textEdited, this, [this, write](const QString& text) {
            write(AtofDot(Ui::QStringToLatin1(text)));
            Modified();
        });
    };
    // Whole numbers within a bound, so that no typed text overflows the
    // record's int32.
    const auto whole = [this](QLineEdit* e, int32_t lodrex_parms_struct::*field) {
        connect(e, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            core_.Parms().*field = InterpFieldValue(Ui::QStringToLatin1(text));
            Modified();
        });
    };
    whole(InterpModel, &lodrex_parms_struct::Interp_Model);
    whole(InterpPolyOrder, &lodrex_parms_struct::Interp_Poly_Order);
    number(InterpolateDistance, [this](double v) { core_.Parms().Interpolate_Distance = v; });
    number(ExtrapolateDistance, [this](double v) { core_.Parms().Extrapolate_Distance = v; });
    for (QComboBox* c : {SPSFormat, OutputReceivers, Interpolation})
        connect(c, &QComboBox::activated, this, [this] {
            core_.Parms().SPS_Output_Format = SPSFormat->currentIndex() + 1;
            core_.Parms().Output_Receivers = static_cast<int16_t>(OutputReceivers->currentIndex());
            core_.Parms().Interpolation = static_cast<int16_t>(Interpolation->currentIndex());
            InterpolationChange();
            Modified();
        });
    LoadFromCore();
}

TOutputPanel::~TOutputPanel() {
    // Edits losing the focus while the panel goes away end their editing.
    for (QLineEdit* e : {OutputFolder, IndexOverride})
        QObject::disconnect(e, nullptr, this, nullptr);
}

void TOutputPanel::Modified() {
    // Changes shown by LoadFromCore neither mark the project nor emit Changed.
    if (loading_)
        return;
    core_.SetModified(true);
    emit Changed();
}

void TOutputPanel::LoadFromCore() {
    loading_ = true;
    const lodrex_parms_struct& p = core_.Parms();
    OutputFolder->setText(Ui::PathToQString(p.Output_Folder));
    Suffix->setText(Ui::Latin1ToQString(p.Suffix));
    // Out-of-range record values are clamped to valid entries. For example, an SPS_Output_Format
    // of 2 gives index 1, while 0 gives index 0 and 5 gives index 1.
    SPSFormat->setCurrentIndex(std::clamp(p.SPS_Output_Format - 1, 0, 1));
    OutputReceivers->setCurrentIndex(std::clamp<int>(p.Output_Receivers, 0, 2));
    Interpolation->setCurrentIndex(std::clamp<int>(p.Interpolation, 0, 2));
    InterpModel->setText(QString::number(p.Interp_Model));
    InterpPolyOrder->setText(QString::number(p.Interp_Poly_Order));
    InterpolateDistance->setText(Ui::Latin1ToQString(FormatGeneral(p.Interpolate_Distance)));
    ExtrapolateDistance->setText(Ui::Latin1ToQString(FormatGeneral(p.Extrapolate_Distance)));
    IndexOverride->setText(Ui::Latin1ToQString(p.Index_Override));
    // InterpolationChange runs after the combo boxes are set, so the panels' visibility matches
    // the loaded choices.
    ShowCodes();
    InputComponentsChanged();
    InterpolationChange();
    loading_ = false;
}

void TOutputPanel::InputComponentsChanged() {
    InputComponentList->clear();
    for (const std::string& code : core_.InputComponents())
        InputComponentList->addItem(Ui::Latin1ToQString(code));
}

void TOutputPanel::ShowCodes() {
    OutputComponentList->clear();
    for (const std::string& code : core_.Parms().Instr_Codes)
        OutputComponentList->addItem(Ui::Latin1ToQString(code));
    UpdateCodeButtons();
}

void TOutputPanel::UpdateCodeButtons() {
    // Defining and adding are enabled or disabled together; Remove stays enabled.
    const bool canAdd = CanAddInstrumentCodes(core_.Parms().Instr_Codes);
    AddCodeBtn->setEnabled(canAdd);
    DefineCodeBtn->setEnabled(canAdd);
}

void TOutputPanel::InterpolationChange() {
    // "Transponders" (index 2) hides all interpolation settings, and "None" (index 0) hides the
    // four interpolation fields.
    ReceiverInterpolationPanel->setVisible(OutputReceivers->currentIndex() != 2);
    InterpolationPanel->setVisible(Interpolation->currentIndex() != 0);
}

void TOutputPanel::OutputBrowseBtnClick() {
    const std::string old = Trim(Ui::QStringToPath(OutputFolder->text()));
    const std::string folder = InvokeDirectoryDialog(old, "Output File Folder");
    // Emitting editingFinished sends the chosen folder through the same handler as a typed one. An
    // unchanged folder therefore changes nothing.
    OutputFolder->setText(Ui::PathToQString(folder));
    emit OutputFolder->editingFinished();
}

void TOutputPanel::DefineCodeBtnClick() {
    const std::string answer =
        ShowInputDialog("Add Receiver Component", "Instrument Code (max 2 characters):", "", false);
    // Only an Added result refreshes the list and marks the project; any other result leaves both
    // as they were.
    if (DefineInstrumentCode(core_.Parms().Instr_Codes, answer) == CodeEntry::Added) {
        ShowCodes();
        Modified();
    }
}

void TOutputPanel::AddCodeBtnClick() {
    std::vector<std::string> selected;
    // The selected input codes are gathered in list order.
    for (int i = 0; i < InputComponentList->count(); ++i)
        if (InputComponentList->item(i)->isSelected())
            selected.push_back(Ui::QStringToLatin1(InputComponentList->item(i)->text()));
    // AddInstrumentCodes returns how many codes it added; when none were added, nothing is
    // refreshed or marked.
    if (AddInstrumentCodes(core_.Parms().Instr_Codes, selected) > 0) {
        ShowCodes();
        Modified();
    }
}

void TOutputPanel::RemoveCodeBtnClick() {
    std::vector<std::string>& codes = core_.Parms().Instr_Codes;
    bool removed = false;
    // The loop walks backwards so that an erase does not shift the rows still to be checked. With
    // rows 1 and 3 selected, code 3 is erased first and then code 1. Rows beyond the record's
    // codes are skipped.
    for (int i = OutputComponentList->count() - 1; i >= 0; --i)
        if (OutputComponentList->item(i)->isSelected() &&
            static_cast<std::size_t>(i) < codes.size()) {
            codes.erase(codes.begin() + i);
            removed = true;
        }
    // The list is always rebuilt from the record, which also renews the add buttons' state; only
    // an actual removal marks the project.
    ShowCodes();
    if (removed)
        Modified();
}
