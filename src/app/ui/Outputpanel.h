#pragma once
// The "Output" panel of the receiver page: where Output SPS writes, what and
// how it interpolates, the station index and the instrument codes. Each
// control writes its record field when the user edits it; LoadFromCore shows
// the record without writing anything back.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TFBMainCore;

class TOutputPanel : public QWidget {
    Q_OBJECT
public:
    explicit TOutputPanel(TFBMainCore& core, QWidget* parent = nullptr);
    ~TOutputPanel() override;

    void LoadFromCore();
    // The receivers were read again: the input list shows their point codes.
    void InputComponentsChanged();

    void OutputBrowseBtnClick();
    void DefineCodeBtnClick();
    void AddCodeBtnClick();
    void RemoveCodeBtnClick();
    void InterpolationChange();

    QLineEdit *OutputFolder, *Suffix, *InterpModel, *InterpPolyOrder, *InterpolateDistance,
        *ExtrapolateDistance, *IndexOverride;
    QPushButton *OutputBrowseBtn, *DefineCodeBtn, *AddCodeBtn, *RemoveCodeBtn;
    QComboBox *SPSFormat, *OutputReceivers, *Interpolation;
    QListWidget *OutputComponentList, *InputComponentList;
    QWidget *ReceiverInterpolationPanel, *InterpolationPanel;

signals:
    void Changed();

private:
    void ShowCodes();
    void UpdateCodeButtons();
    void Modified();

    TFBMainCore& core_;
    bool loading_ = false;
};
