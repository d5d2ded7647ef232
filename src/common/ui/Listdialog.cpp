/*
 * Builds a resizable tool window that stays on top, with the list above OK and Cancel. OK sets
 * SelectedIndex from the selection and accepts, Cancel sets it to -1 and rejects, and a
 * double-click on an item acts as OK.
 */
#include "common/ui/Listdialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

TListDialog::TListDialog(QWidget* owner)
    : XForm(owner,
            Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    SetCentredOnScreen(true);
    setSizeGripEnabled(true);
    resize(260, 320);
    ListBox = new QListWidget(this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &TListDialog::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TListDialog::reject);
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { OKBtn->click(); });
}

std::vector<int> TListDialog::SelectedIndices() const {
    std::vector<int> rows;
    // selectedRows gives no promised order, so the rows are sorted afterwards.
    for (const QModelIndex& index : ListBox->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TListDialog::OKBtnClick() {
    // The focused row when it is selected, else the first selected one.
    const std::vector<int> rows = SelectedIndices();
    const int current = ListBox->currentRow();
    // E.g. with rows 2 and 5 selected, focus on row 5 gives 5, and focus on row 7 gives 2.
    if (rows.empty())
        SelectedIndex = -1;
    else if (std::find(rows.begin(), rows.end(), current) != rows.end())
        SelectedIndex = current;
    else
        SelectedIndex = rows.front();
    accept();
}

void TListDialog::reject() {
    // Set before QDialog::reject, so Cancel, Esc and closing the window all leave -1.
    SelectedIndex = -1;
    QDialog::reject();
}
