/*
 * Builds the compute options page: a horizontal splitter holding the transponder list, the results
 * and a scrolling column of seven collapsible option groups. Each control writes straight into
 * core_.Parms() on a user signal (textEdited, clicked, idClicked, activated), and Edited then
 * refreshes the critical value and the enabled states and tells the core and listeners.
 * LoadFromCore copies the record into the controls; it sets them through calls that do not emit
 * those user signals, so loading never writes back. ApplyEnabled combines the command states given
 * by SetCommandStates with the dependencies between options. The "Used" labels beside options are
 * registered by name and filled by SetUsedText.
 */
#include "app/ui/Computeoptionspage.h"

#include "app/Fbmaincore.h"
#include "app/Optiontexts.h"
#include "app/Resultstexts.h"
#include "common/ui/Qtstrings.h"
#include "common/ui/Wheelguard.h"
#include "engine/Computeparms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Strings pass between the core's Latin-1 std::string and QString.
QString Text(const std::string& s) {
    return Ui::Latin1ToQString(s);
}
std::string Std(const QString& s) {
    return Ui::QStringToLatin1(s);
}

// Indexed by group number: the constructor hands entry g to MakeGroup for group g.
constexpr const char* kGroupCaptions[kOptionGroupCount] = {"Adjustment Parameters",
                                                           "First Break Parameters",
                                                           "Range, Bearing, USBL Parameters",
                                                           "Constrained Receiver Parameters",
                                                           "Observation Rejection",
                                                           "Position Rejection",
                                                           "General Parameters"};

// The unit of each option, shown as its hint (the captions stay short).
// Pick times are in ms; ranges, offsets and turnaround times in whatever
// unit the data files give them.
constexpr const char* kUnitMetres = "Unit: metres";
constexpr const char* kUnitDegrees = "Unit: degrees";
constexpr const char* kUnitPercent = "Unit: percent";
constexpr const char* kUnitPasses = "Unit: passes";
constexpr const char* kUnitRange = "Unit: the range unit";

// Object names of the group panels, in the same group order as the captions.
constexpr const char* kGroupPanelNames[kOptionGroupCount] = {
    "ComputeParmsPanel", "FBParmsPanel", "AcousticParmsPanel", "ConstrainedParmsPanel",
    "StatTestPanel",     "RejPanel",     "GeneralPanel"};

} // namespace

TComputeOptionsPage::TComputeOptionsPage(TFBMainCore& core, QWidget* parent)
    : QWidget(parent), core_(core) {
    setObjectName(QStringLiteral("OptionsPage"));
    // The states stay those of default inputs until SetCommandStates is called.
    states_ = CommandStatesFor(CommandInputs{});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("OptionsSplitter"));
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);

    // The order of creation fixes the splitter indexes: 0 list, 1 results, 2 groups.
    // SetListWidget, SetResultsWidget and SetPaneStretch rely on these indexes.
    list_ = new QWidget(splitter_);
    results_ = new QWidget(splitter_);
    scroll_ = new QScrollArea(splitter_);
    scroll_->setObjectName(QStringLiteral("OptionsScrollBox"));
    scroll_->setWidgetResizable(true);
    // With no horizontal scroll bar, KeepGroupsWidth sets a minimum width instead, so nothing is
    // cut off sideways.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    groupsHost_ = new QWidget;
    auto* groups = new QVBoxLayout(groupsHost_);
    groups->setContentsMargins(2, 2, 2, 2);
    groups->setSpacing(1);
    // Every group panel must exist before any Add call below, since those calls reach their grid
    // through GroupPanels.
    for (int g = 0; g < kOptionGroupCount; ++g)
        MakeGroup(g, kGroupCaptions[g]);
    // The stretch after the last group keeps closed groups packed at the top.
    groups->addStretch(1);
    scroll_->setWidget(groupsHost_);

    // Adjustment.
    MaxIterations = AddEdit(kGroupAdjustment, "MaxIterations",
                            "Max. iterations:", "MaxIterationsUsed", kUnitPasses);
    MaxIterations->setMaxLength(2);
    connect(MaxIterations, &QLineEdit::textEdited, this, [this](const QString& t) {
        // The record changes on each keystroke, not only once editing ends.
        core_.Parms().Max_Iterations = OptionTextToInt(Std(t));
        Edited();
    });
    Convergence =
        AddFloat(kGroupAdjustment, "Convergence", "Convergence:", &lodrex_parms_struct::Convergence,
                 2, "ConvergenceUsed", kUnitMetres);
    ForceUV =
        AddCheck(kGroupAdjustment, "ForceUV", "Force UV to unity", &lodrex_parms_struct::Force_Uv);
    MaxPickTime = AddFloat(
        kGroupAdjustment, "MaxPickTime", "Max data value:", &lodrex_parms_struct::Max_Pick_Time, 1,
        "MaxPickTimeUsed", "Max pick time or acoustic range\nUnit: ms, or the range unit");
    MinPickTime = AddFloat(
        kGroupAdjustment, "MinPickTime", "Min data value:", &lodrex_parms_struct::Min_Pick_Time, 1,
        "MinPickTimeUsed", "Min pick time or acoustic range\nUnit: ms, or the range unit");

    // First break.
    PolyOrder = AddEdit(kGroupFirstBreak, "PolyOrder", "Polynomial order:", "PolyOrderUsed");
    // One digit is typed; an older project's 12 still shows whole.
    PolyOrder->setMaxLength(2);
    connect(PolyOrder, &QLineEdit::textEdited, this, [this](const QString& t) {
        core_.Parms().Poly_Order = PolyOrderFromText(Std(t));
        Edited();
    });
    // The edit shows what the record holds once editing ends ("" and "x"
    // become "0", "12" becomes "10").
    connect(PolyOrder, &QLineEdit::editingFinished, this, [this] {
        const QString shown = QString::number(core_.Parms().Poly_Order);
        // setText clears the modified flag, so text put in by LoadFromCore, or by this handler, is
        // not rewritten again.
        if (PolyOrder->text() != shown && PolyOrder->isModified())
            PolyOrder->setText(shown);
    });
    DefaultFBSD = AddFloat(kGroupFirstBreak, "DefaultFBSD",
                           "Observation SD:", &lodrex_parms_struct::Default_Fb_Sd, 1, "FBSDUsed",
                           kUnitMetres);

    // Range, bearing, USBL.
    {
        QGridLayout* grid = GroupGrid(kGroupAcoustic);
        auto* label = new QLabel(QStringLiteral("Slope range processing:"));
        // A fresh row at the grid's end, spanning all three columns.
        grid->addWidget(label, grid->rowCount(), 0, 1, 3);
    }
    ComputeCableDepth = AddCheck(kGroupAcoustic, "ComputeCableDepth", "Compute transponder depths",
                                 &lodrex_parms_struct::Compute_Depth);
    UseCableDepth = AddCheck(kGroupAcoustic, "UseCableDepth", "Use fixed cable depth",
                             &lodrex_parms_struct::Use_Cable_Depth);
    CableDepth =
        AddFloat(kGroupAcoustic, "CableDepth", "Cable depth:", &lodrex_parms_struct::Cable_Depth, 1,
                 nullptr, kUnitMetres);
    UsePingerDepth = AddCheck(kGroupAcoustic, "UsePingerDepth", "Use fixed pinger depth",
                              &lodrex_parms_struct::Use_Pinger_Depth);
    PingerDepth =
        AddFloat(kGroupAcoustic, "PingerDepth", "Pinger depth:", &lodrex_parms_struct::Pinger_Depth,
                 1, nullptr, kUnitMetres);
    DefaultAcousticSD = AddFloat(kGroupAcoustic, "DefaultAcousticSD",
                                 "Rng/USBL SD:", &lodrex_parms_struct::Default_Acoustic_Sd, 1,
                                 "AcousticSDUsed", kUnitMetres);
    AcousticScale =
        AddFloat(kGroupAcoustic, "AcousticScale", "Rng/USBL Scale:", &lodrex_parms_struct::Scale, 3,
                 "AcousticScaleUsed");
    DefaultBearingSD = AddFloat(kGroupAcoustic, "DefaultBearingSD",
                                "Bearing SD (\xc2\xb0):", &lodrex_parms_struct::Default_Bearing_Sd,
                                1, "BearingSDUsed", kUnitDegrees);
    TaT = AddFloat(kGroupAcoustic, "TaT", "Turnaround Time:", &lodrex_parms_struct::Tat, 1,
                   "TaTUsed", kUnitRange);
    // The two depth boxes exclude each other, whichever way the click went.
    connect(UseCableDepth, &QCheckBox::clicked, this, [this] {
        // AddCheck's own connection to this box was made first, so on a click it runs first: it
        // sets the field and calls Edited. This handler then applies the exclusion between the two
        // depth boxes and re-syncs the other box from the record.
        ApplyDepthBoxClick(DepthBox::UseCableDepth, core_.Parms().Use_Cable_Depth,
                           core_.Parms().Compute_Depth);
        ComputeCableDepth->setChecked(core_.Parms().Compute_Depth);
        UpdateOptionControls();
    });
    connect(ComputeCableDepth, &QCheckBox::clicked, this, [this] {
        ApplyDepthBoxClick(DepthBox::ComputeCableDepth, core_.Parms().Use_Cable_Depth,
                           core_.Parms().Compute_Depth);
        UseCableDepth->setChecked(core_.Parms().Use_Cable_Depth);
        UpdateOptionControls();
    });
    // These controls are enabled or disabled together under the depth option state in
    // ApplyEnabled.
    depthControls_ = {ComputeCableDepth, UseCableDepth, CableDepth, UsePingerDepth, PingerDepth};

    // Constrained.
    ConstrainedSD = AddFloat(kGroupConstrained, "ConstrainedSD",
                             "Observation SD:", &lodrex_parms_struct::Constrained_Sd, 1,
                             "ConstrainedSDUsed", kUnitMetres);

    // Observation rejection.
    {
        QGridLayout* grid = GroupGrid(kGroupObservationRejection);
        statTest_ = new QButtonGroup(this);
        STNone = new QRadioButton(QStringLiteral("None"));
        STReject = new QRadioButton(QStringLiteral("Auto reject"));
        STWeight = new QRadioButton(QStringLiteral("Auto weight"));
        int tag = 0;
        for (QRadioButton* b : {STNone, STReject, STWeight}) {
            // Button ids 0, 1 and 2 are the Test_Type values: idClicked stores the id, and
            // LoadFromCore looks the button up by Test_Type.
            statTest_->addButton(b, tag);
            grid->addWidget(b, grid->rowCount(), 0, 1, 2);
            ++tag;
        }
        STNone->setObjectName(QStringLiteral("STNone"));
        STReject->setObjectName(QStringLiteral("STReject"));
        STWeight->setObjectName(QStringLiteral("STWeight"));
        // The three buttons took the last three rows, so rowCount() - 3 is the row of "None", and
        // the Used label sits beside it.
        AddUsedLabel(kGroupObservationRejection, grid->rowCount() - 3, "StatTestUsed");
        connect(statTest_, &QButtonGroup::idClicked, this, [this](int id) {
            core_.Parms().Test_Type = id;
            Edited();
        });

        int row = grid->rowCount();
        ConfidenceList = new QComboBox;
        ConfidenceList->setObjectName(QStringLiteral("ConfidenceList"));
        ConfidenceList->setMaximumWidth(110);
        // The chosen item's index is what Confidence holds; LoadFromCore selects by that same
        // index.
        for (const char* t : kConfidenceTexts)
            ConfidenceList->addItem(QString::fromLatin1(t));
        auto* confidenceLabel = new QLabel(QStringLiteral("Confidence:"));
        for (QWidget* w :
             {static_cast<QWidget*>(confidenceLabel), static_cast<QWidget*>(ConfidenceList)})
            w->setToolTip(QString::fromLatin1(kUnitPercent));
        grid->addWidget(confidenceLabel, row, 0);
        grid->addWidget(ConfidenceList, row, 1);
        AddUsedLabel(kGroupObservationRejection, row, "ConfidenceUsed");
        ++row;
        PowerList = new QComboBox;
        PowerList->setObjectName(QStringLiteral("PowerList"));
        PowerList->setMaximumWidth(110);
        for (const char* t : kPowerTexts)
            PowerList->addItem(QString::fromLatin1(t));
        auto* powerLabel = new QLabel(QStringLiteral("Power:"));
        for (QWidget* w : {static_cast<QWidget*>(powerLabel), static_cast<QWidget*>(PowerList)})
            w->setToolTip(QString::fromLatin1(kUnitPercent));
        grid->addWidget(powerLabel, row, 0);
        grid->addWidget(PowerList, row, 1);
        AddUsedLabel(kGroupObservationRejection, row, "PowerUsed");
        ++row;
        CriticalVal = new QLabel;
        CriticalVal->setObjectName(QStringLiteral("CriticalVal"));
        grid->addWidget(new QLabel(QStringLiteral("Critical Value:")), row, 0);
        grid->addWidget(CriticalVal, row, 1);
        AddUsedLabel(kGroupObservationRejection, row, "CriticalValUsed");
        // activated fires only on a user's choice, so setCurrentIndex in LoadFromCore does not
        // write back.
        connect(ConfidenceList, &QComboBox::activated, this, [this](int i) {
            core_.Parms().Confidence = i;
            Edited();
        });
        connect(PowerList, &QComboBox::activated, this, [this](int i) {
            core_.Parms().Power = i;
            Edited();
        });
    }

    // Position rejection.
    MaxDeltaPos = AddFloat(kGroupPositionRejection, "MaxDeltaPos",
                           "Max delta position:", &lodrex_parms_struct::Max_Delta_Pos, 1,
                           "MaxDeltaPosUsed", kUnitMetres);
    MaxSMA = AddFloat(kGroupPositionRejection, "MaxSMA", "Max SMA:", &lodrex_parms_struct::Max_Sma,
                      1, "MaxSMAUsed", kUnitMetres);
    MaxExtrel = AddFloat(kGroupPositionRejection, "MaxExtrel",
                         "Max ext reliability:", &lodrex_parms_struct::Max_Extrel, 1,
                         "MaxExtrelUsed", kUnitMetres);
    MaxUV = AddFloat(kGroupPositionRejection, "MaxUV",
                     "Max unit variance:", &lodrex_parms_struct::Max_Uv, 1, "MaxUVUsed");
    MaxSymmetry =
        AddFloat(kGroupPositionRejection, "MaxSymmetry",
                 "Max symmetry:", &lodrex_parms_struct::Max_Symmetry, 1, "MaxSymmetryUsed");

    // General.
    SuppressErrorMessages =
        AddCheck(kGroupGeneral, "SuppressErrorMessages", "Suppress error messages",
                 &lodrex_parms_struct::Suppress_Error_Messages);
    // Rx_Int is a double, so it gets its own handler and formatting instead of going through
    // AddFloat's float fields.
    RxInt = AddEdit(kGroupGeneral, "RxInt", "Max transponder sep:", "MaxRxIntUsed", kUnitMetres);
    connect(RxInt, &QLineEdit::textEdited, this, [this](const QString& t) {
        core_.Parms().Rx_Int = OptionTextToDouble(Std(t));
        Edited();
    });

    // Set only once all three panes exist, since the factors apply per pane index.
    SetPaneStretch();
    // At first the results and the groups take their least width and the
    // list all the rest (where the width falls short, sizes are weights).
    splitter_->setSizes({4000, 1, 1});
    // Measured now and again in showEvent.
    KeepGroupsWidth();
    Gui::TakeWheelOnlyWithFocus(this);
    // Runs last, once every control exists.
    LoadFromCore();
}

// Adds a checkable header button and a hidden grid panel directly below it. The grid has three
// columns: caption, edit, and a stretching column for the Used labels. The button's click writes
// the open state into the record and shows or hides the panel.
QWidget* TComputeOptionsPage::MakeGroup(int group, const char* caption) {
    auto* button = new QToolButton(groupsHost_);
    button->setObjectName(QStringLiteral("GroupButton%1").arg(group));
    button->setText(QString::fromLatin1(caption));
    button->setCheckable(true);
    // The arrow shows whether the group is open.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setArrowType(Qt::RightArrow);
    QFont f = button->font();
    f.setBold(true);
    button->setFont(f);
    auto* panel = new QWidget(groupsHost_);
    panel->setObjectName(QString::fromLatin1(kGroupPanelNames[group]));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 2, 4, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    // The same caption width in every group, so the edits line up.
    grid->setColumnMinimumWidth(0, 125);
    grid->setColumnMinimumWidth(1, 80);
    grid->setColumnMinimumWidth(2, 45);
    grid->setColumnStretch(2, 1);
    panel->setVisible(false);
    // The cast holds because the constructor gave groupsHost_ its QVBoxLayout before any MakeGroup
    // call.
    auto* layout = static_cast<QVBoxLayout*>(groupsHost_->layout());
    layout->addWidget(button);
    layout->addWidget(panel);
    GroupButtons[static_cast<std::size_t>(group)] = button;
    GroupPanels[static_cast<std::size_t>(group)] = panel;
    // Opening or closing a group is layout, not an option: it does not make
    // the project modified (the state is saved with the project).
    connect(button, &QToolButton::clicked, this, [this, group](bool down) {
        // down is the button's checked state after the click.
        core_.Parms().Speedbutton_Down[group] = down;
        SetGroupOpen(group, down);
    });
    return panel;
}

// Every panel's layout is the QGridLayout made in MakeGroup.
QGridLayout* TComputeOptionsPage::GroupGrid(int group) {
    return static_cast<QGridLayout*>(GroupPanels[static_cast<std::size_t>(group)]->layout());
}

// Puts a Used label in column 2 of the given row and registers it under name in usedLabels_;
// SetUsedText finds it there. A second label with the same name takes over the entry.
QLabel* TComputeOptionsPage::AddUsedLabel(int group, int row, const char* name) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setToolTip(QStringLiteral("Used for the transponder shown"));
    // Room for the widest figure a "Used" label shows, so none is cut short.
    label->setMinimumWidth(
        label->fontMetrics().horizontalAdvance(QString(kUsedFieldWidth, QLatin1Char('0'))));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 160));
    label->setPalette(p);
    GroupGrid(group)->addWidget(label, row, 2);
    usedLabels_[name] = label;
    return label;
}

// Adds a row at the grid's end: the caption in column 0, the edit in column 1, and a Used label in
// column 2 when used is given. The hint goes on both caption and edit. Captions are read as UTF-8;
// names and hints are read as Latin-1.
QLineEdit* TComputeOptionsPage::AddEdit(int group, const char* name, const char* caption,
                                        const char* used, const char* hint) {
    QGridLayout* grid = GroupGrid(group);
    const int row = grid->rowCount();
    auto* label = new QLabel(QString::fromUtf8(caption));
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(90);
    if (hint) {
        edit->setToolTip(QString::fromLatin1(hint));
        label->setToolTip(QString::fromLatin1(hint));
    }
    // The buddy lets a click or mnemonic on the caption focus the edit.
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    if (used)
        AddUsedLabel(group, row, used);
    return edit;
}

QLineEdit* TComputeOptionsPage::AddFloat(int group, const char* name, const char* caption,
                                         float lodrex_parms_struct::*field, int decimals,
                                         const char* used, const char* hint) {
    QLineEdit* edit = AddEdit(group, name, caption, used, hint);
    // Kept with its decimals so that LoadFromCore formats the value to the same number of places.
    floatEdits_.push_back({edit, field, decimals});
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& t) {
        core_.Parms().*field = OptionTextToFloat(Std(t));
        Edited();
    });
    return edit;
}

// A check box spans columns 0 and 1 and has no Used label; checks_ lets LoadFromCore set it from
// the record.
QCheckBox* TComputeOptionsPage::AddCheck(int group, const char* name, const char* caption,
                                         bool lodrex_parms_struct::*field) {
    QGridLayout* grid = GroupGrid(group);
    auto* box = new QCheckBox(QString::fromLatin1(caption));
    box->setObjectName(QString::fromLatin1(name));
    grid->addWidget(box, grid->rowCount(), 0, 1, 2);
    checks_.emplace_back(box, field);
    connect(box, &QCheckBox::clicked, this, [this, field](bool checked) {
        core_.Parms().*field = checked;
        Edited();
    });
    return box;
}

void TComputeOptionsPage::SetPaneStretch() {
    // Extra width goes to the list first; the groups need little more than
    // their minimum. A splitter keeps the factor in the pane's own size
    // policy, so a pane put in later needs it again.
    splitter_->setStretchFactor(0, 3);
    // Pane weights 3 : 1 : 2 for the list, the results and the groups.
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 2);
}

void TComputeOptionsPage::SetListWidget(QWidget* list) {
    // A null widget, or the one already in place, is ignored.
    if (!list || list == list_)
        return;
    QWidget* old = splitter_->replaceWidget(0, list);
    // The old pane is deleted later, not at once; the new one is held by the splitter from here
    // on.
    if (old)
        old->deleteLater();
    list_ = list;
    SetPaneStretch();
}

void TComputeOptionsPage::SetResultsWidget(QWidget* results) {
    if (!results || results == results_)
        return;
    // Same steps as SetListWidget, for the results pane at index 1.
    QWidget* old = splitter_->replaceWidget(1, results);
    if (old)
        old->deleteLater();
    results_ = results;
    SetPaneStretch();
}

void TComputeOptionsPage::KeepGroupsWidth() {
    // The groups are never clipped sideways: the scroll area keeps the width
    // its widest row needs (there is no horizontal scroll bar).
    groupsHost_->ensurePolished();
    for (QWidget* panel : GroupPanels)
        panel->ensurePolished();
    int width = 0;
    for (int g = 0; g < kOptionGroupCount; ++g) {
        // The layout minimum is taken even for hidden panels, so opening a group never needs more
        // width.
        width = std::max(width,
                         GroupPanels[static_cast<std::size_t>(g)]->layout()->minimumSize().width());
        width = std::max(width, GroupButtons[static_cast<std::size_t>(g)]->sizeHint().width());
    }
    // Example: widest row 300, margins 2 + 2, scroll bar 17, frame 1 gives a minimum of 323.
    scroll_->setMinimumWidth(width + groupsHost_->layout()->contentsMargins().left() +
                             groupsHost_->layout()->contentsMargins().right() +
                             scroll_->verticalScrollBar()->sizeHint().width() +
                             2 * scroll_->frameWidth());
}

void TComputeOptionsPage::showEvent(QShowEvent* event) {
    // Measured again on each show.
    KeepGroupsWidth();
    QWidget::showEvent(event);
}

void TComputeOptionsPage::Edited() {
    // The critical value is recomputed before UpdateOptionControls shows it.
    core_.UpdateCriticalValue();
    UpdateOptionControls();
    core_.ComputeOptionEdited();
    emit OptionEdited();
}

void TComputeOptionsPage::LoadFromCore() {
    const lodrex_parms_struct& p = core_.Parms();
    MaxIterations->setText(QString::number(p.Max_Iterations));
    PolyOrder->setText(QString::number(p.Poly_Order));
    for (const FloatEdit& f : floatEdits_)
        f.edit->setText(Text(OptionFloatText(p.*(f.field), f.decimals)));
    RxInt->setText(Text(OptionDoubleText(p.Rx_Int, 1)));
    for (const auto& [box, field] : checks_)
        box->setChecked(p.*field);
    // A Test_Type with no button unchecks all three. The group is made non-exclusive for that
    // moment, because an exclusive group will not leave its checked button unchecked.
    if (QAbstractButton* b = statTest_->button(p.Test_Type)) {
        b->setChecked(true);
    } else {
        statTest_->setExclusive(false);
        for (QAbstractButton* each : statTest_->buttons())
            each->setChecked(false);
        statTest_->setExclusive(true);
    }
    ConfidenceList->setCurrentIndex(p.Confidence);
    PowerList->setCurrentIndex(p.Power);
    // A true entry opens its group; a false one leaves it as it is.
    for (int g = 0; g < kOptionGroupCount; ++g)
        if (p.Speedbutton_Down[g])
            SetGroupOpen(g, true);
    UpdateOptionControls();
}

void TComputeOptionsPage::UpdateOptionControls() {
    CriticalVal->setText(Text(CriticalValueText(core_.CriticalValue())));
    ApplyEnabled();
}

void TComputeOptionsPage::SetCommandStates(const CommandStates& states) {
    states_ = states;
    ApplyEnabled();
}

// Every control in the groups follows optionEdits, except tool buttons, labels and the panels
// themselves (direct children of groupsHost_). Later lines narrow this for the depth controls, the
// two depth values and the two combo boxes; they must come after the general pass, which would
// otherwise override them.
void TComputeOptionsPage::ApplyEnabled() {
    const OptionControlStates dep = OptionControlStatesFor(core_.Parms());
    for (QWidget* w : groupsHost_->findChildren<QWidget*>()) {
        if (qobject_cast<QToolButton*>(w) || qobject_cast<QLabel*>(w) ||
            w->parentWidget() == groupsHost_)
            continue;
        w->setEnabled(states_.optionEdits);
    }
    for (QWidget* w : depthControls_)
        w->setEnabled(states_.optionEdits && states_.depthOptions);
    CableDepth->setEnabled(states_.optionEdits && states_.depthOptions && dep.cableDepth);
    PingerDepth->setEnabled(states_.optionEdits && states_.depthOptions && dep.pingerDepth);
    ConfidenceList->setEnabled(states_.optionEdits && dep.confidence);
    PowerList->setEnabled(states_.optionEdits && dep.confidence);
}

// Sets the button's checked state, its arrow and the panel's visibility; the record is left to the
// callers.
void TComputeOptionsPage::SetGroupOpen(int group, bool open) {
    if (group < 0 || group >= kOptionGroupCount)
        return;
    GroupButtons[static_cast<std::size_t>(group)]->setChecked(open);
    GroupButtons[static_cast<std::size_t>(group)]->setArrowType(open ? Qt::DownArrow
                                                                     : Qt::RightArrow);
    GroupPanels[static_cast<std::size_t>(group)]->setVisible(open);
}

// Read from the button, which SetGroupOpen and a user's click keep in step.
bool TComputeOptionsPage::GroupOpen(int group) const {
    if (group < 0 || group >= kOptionGroupCount)
        return false;
    return GroupButtons[static_cast<std::size_t>(group)]->isChecked();
}

// Unlike a user's click, this also scrolls the group into view.
void TComputeOptionsPage::OpenOptionGroup(int group) {
    if (group < 0 || group >= kOptionGroupCount)
        return;
    core_.Parms().Speedbutton_Down[group] = true;
    SetGroupOpen(group, true);
    // The new height must be laid out before the scroll area can reach it.
    groupsHost_->layout()->activate();
    groupsHost_->adjustSize();
    // The header is brought into view first, then its panel.
    scroll_->ensureWidgetVisible(GroupButtons[static_cast<std::size_t>(group)], 0, 0);
    scroll_->ensureWidgetVisible(GroupPanels[static_cast<std::size_t>(group)], 0, 0);
}

void TComputeOptionsPage::SetUsedText(const std::string& labelName, const std::string& text) {
    // An unknown label name is passed over.
    auto it = usedLabels_.find(labelName);
    if (it != usedLabels_.end())
        it->second->setText(Text(text));
}

void TComputeOptionsPage::ClearUsedTexts() {
    // Empties every Used label, whichever group it is in.
    for (auto& [name, label] : usedLabels_)
        label->clear();
}
