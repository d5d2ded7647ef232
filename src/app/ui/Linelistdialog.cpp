/*
 * Builds the modal "Select Lines" dialog and runs it for the Time Series command.
 * ChooseTimeSeriesLines fills the list from DistinctLines of the transponders, executes the
 * dialog, and on OK reads the chosen lines back through ChosenLines. Besides the buttons, a
 * double-click on an entry accepts the dialog and Ctrl+A selects every entry.
 */
#include "app/ui/Linelistdialog.h"

#include "app/Linelist.h"
#include "common/Stringutils.h"
#include "common/ui/Qtstrings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TLineList::TLineList(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      ListBox1(new QListWidget(this)), OkBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("LineList"));
    setWindowTitle(QStringLiteral("Select Lines"));
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Extended selection lets Shift and Ctrl pick several lines at once; ChosenLines gathers every
    // selected entry.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1, 1);
    layout->addLayout(buttons);
    resize(220, 300);
}

void TLineList::SetLines(const std::vector<double>& lines) {
    ListBox1->clear();
    for (double line : lines) {
        auto* item = new QListWidgetItem(Ui::Latin1ToQString(FormatGeneral(line)), ListBox1);
        // The number is stored in the item beside its text, so ChosenLines returns the value that
        // was offered rather than one parsed back from the shown text.
        item->setData(Qt::UserRole, line);
    }
}

std::vector<double> TLineList::ChosenLines() const {
    std::vector<double> chosen;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->isSelected())
            chosen.push_back(ListBox1->item(i)->data(Qt::UserRole).toDouble());
    return chosen;
}

void TLineList::ListBox1DblClick() {
    // Accepts only when the list has a current item.
    if (ListBox1->currentItem())
        accept();
}

void TLineList::keyPressEvent(QKeyEvent* event) {
    // Ctrl+A selects every entry and is consumed here; every other key goes to QDialog, where
    // Enter presses the default OK button.
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        ListBox1->selectAll();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ChooseTimeSeriesLines(QWidget* owner, const std::vector<receiver_struct>& transponders,
                           std::vector<double>& lines) {
    // Cleared first, so each false return leaves lines empty.
    lines.clear();
    if (transponders.empty())
        return false;
    TLineList dialog(owner);
    dialog.SetLines(DistinctLines(transponders));
    // Cancel, Escape or closing the window all end here with false.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // An OK with nothing selected still returns true, with lines empty.
    lines = dialog.ChosenLines();
    return true;
}
