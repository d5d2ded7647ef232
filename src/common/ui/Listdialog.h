#pragma once
// The list picker: the caller fills ListBox (and may switch it to multiple
// selection), runs the dialog and reads SelectedIndex, -1 after Cancel or
// when nothing is selected.
#include "common/ui/Xform.h"

#include <vector>

class QListWidget;
class QPushButton;

class TListDialog : public XForm {
    Q_OBJECT
public:
    explicit TListDialog(QWidget* owner);

    QListWidget* ListBox;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    int SelectedIndex = -1;

    // The selected rows in list order (for a list in multiple selection).
    std::vector<int> SelectedIndices() const;

public slots:
    void reject() override;

private:
    void OKBtnClick();
};
