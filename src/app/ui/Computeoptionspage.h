#pragma once
// The "Compute Options" page: the transponder list and the results panel on
// the left (hosted here, built elsewhere) and the seven collapsible option
// groups in a scroll area on the right.
//
// The project record is the source of truth. LoadFromCore copies it into the
// controls without running any handler that writes back (the handlers
// listen only to user edits: textEdited, clicked, activated), and an edit
// writes only its own field, read at full precision.
#include "app/Commandstates.h"
#include "app/Computeoptions.h"

#include <QWidget>

#include <array>
#include <map>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QToolButton;
class TFBMainCore;

class TComputeOptionsPage : public QWidget {
    Q_OBJECT
public:
    TComputeOptionsPage(TFBMainCore& core, QWidget* parent = nullptr);

    // Places the transponder list and the results panel left of the groups
    // (replacing what was there).
    void SetListWidget(QWidget* list);
    void SetResultsWidget(QWidget* results);

    // Record to controls (after a project or defaults load).
    void LoadFromCore();
    // Keeps the dependent controls consistent with the record: enabled
    // states, the critical value, the rewritten polynomial order.
    void UpdateOptionControls();
    // Presses a group's button, opens it and scrolls it into view.
    void OpenOptionGroup(int group);
    bool GroupOpen(int group) const;
    // Enabled states from the run state (depth options off during a run).
    void SetCommandStates(const CommandStates& states);
    // The "Used" labels (named as the controls they follow, "...Used").
    void SetUsedText(const std::string& labelName, const std::string& text);
    void ClearUsedTexts();

    QSplitter* Splitter() const { return splitter_; }
    QScrollArea* ScrollArea() const { return scroll_; }

    // The controls, by their names (for the window and its tests).
    QLineEdit* MaxIterations;
    QLineEdit* Convergence;
    QCheckBox* ForceUV;
    QLineEdit* MaxPickTime;
    QLineEdit* MinPickTime;
    QLineEdit* PolyOrder;
    QLineEdit* DefaultFBSD;
    QCheckBox* ComputeCableDepth;
    QCheckBox* UseCableDepth;
    QLineEdit* CableDepth;
    QCheckBox* UsePingerDepth;
    QLineEdit* PingerDepth;
    QLineEdit* DefaultAcousticSD;
    QLineEdit* AcousticScale;
    QLineEdit* DefaultBearingSD;
    QLineEdit* TaT;
    QLineEdit* ConstrainedSD;
    QRadioButton* STNone;
    QRadioButton* STReject;
    QRadioButton* STWeight;
    QComboBox* ConfidenceList;
    QComboBox* PowerList;
    QLabel* CriticalVal;
    QLineEdit* MaxDeltaPos;
    QLineEdit* MaxSMA;
    QLineEdit* MaxExtrel;
    QLineEdit* MaxUV;
    QLineEdit* MaxSymmetry;
    QCheckBox* SuppressErrorMessages;
    QLineEdit* RxInt;
    std::array<QToolButton*, kOptionGroupCount> GroupButtons{};
    std::array<QWidget*, kOptionGroupCount> GroupPanels{};

signals:
    // An option was edited by the user: the record holds it, the project is
    // modified.
    void OptionEdited();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void KeepGroupsWidth();
    // The share of extra width each pane takes: the list most.
    void SetPaneStretch();
    struct FloatEdit {
        QLineEdit* edit;
        float lodrex_parms_struct::*field;
        int decimals;
    };
    QWidget* MakeGroup(int group, const char* caption);
    QGridLayout* GroupGrid(int group);
    QLineEdit* AddEdit(int group, const char* name, const char* caption, const char* used,
                       const char* hint = nullptr);
    QLineEdit* AddFloat(int group, const char* name, const char* caption,
                        float lodrex_parms_struct::*field, int decimals, const char* used,
                        const char* hint = nullptr);
    QCheckBox* AddCheck(int group, const char* name, const char* caption,
                        bool lodrex_parms_struct::*field);
    QLabel* AddUsedLabel(int group, int row, const char* name);
    void Edited();
    void SetGroupOpen(int group, bool open);
    void ApplyEnabled();

    TFBMainCore& core_;
    QSplitter* splitter_ = nullptr;
    QWidget* list_ = nullptr;
    QWidget* results_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* groupsHost_ = nullptr;
    QButtonGroup* statTest_ = nullptr;
    std::vector<FloatEdit> floatEdits_;
    std::vector<std::pair<QCheckBox*, bool lodrex_parms_struct::*>> checks_;
    std::map<std::string, QLabel*> usedLabels_;
    std::vector<QWidget*> depthControls_;
    CommandStates states_;
};
