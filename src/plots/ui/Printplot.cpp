/*
 * Builds the Print Plots dialog: a title field, a multi-selection plot list, a Portrait/Landscape
 * pair, spin boxes for rows and columns, and OK/Cancel. The plot list starts empty here. Only OK
 * copies the choices into the public fields and sets confirmed. Cancel rejects and leaves those
 * fields as the last OK set them.
 */
#include "plots/ui/Printplot.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TPrintPlot::TPrintPlot(QWidget* owner)
    : XForm(owner), PlotTitle(new QLineEdit(this)), ListBox(new QListWidget(this)),
      Portrait(new QRadioButton(QStringLiteral("Portrait"))),
      Landscape(new QRadioButton(QStringLiteral("Landscape"))), Rows(new QSpinBox(this)),
      Cols(new QSpinBox(this)) {
    setWindowTitle(QStringLiteral("Print Plots"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    SetCentredOnScreen(true);
    resize(296, 392);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel(QStringLiteral("Title:"), this));
    title->addWidget(PlotTitle, 1);
    layout->addLayout(title);
    layout->addWidget(new QLabel(QStringLiteral("Plots:"), this));
    ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(ListBox, 1);
    auto* orientationBox = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* o = new QHBoxLayout(orientationBox);
    o->addWidget(Portrait);
    o->addWidget(Landscape);
    // Both radio buttons are children of the group box, so checking one unchecks the other.
    Portrait->setChecked(true);
    layout->addWidget(orientationBox);
    auto* grid = new QFormLayout;
    for (QSpinBox* s : {Rows, Cols}) {
        // A page holds at most 10 rows by 10 columns and never fewer than 1 of either.
        s->setRange(1, 10);
        s->setValue(1);
    }
    grid->addRow(QStringLiteral("No. Rows:"), Rows);
    grid->addRow(QStringLiteral("No. Columns:"), Cols);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TPrintPlot::OKBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TPrintPlot::OKBtnClick() {
    // Rebuilt on each OK as ListBox row indices in ascending order. With nothing selected it is
    // empty, yet OK still confirms.
    selected.clear();
    for (int i = 0; i < ListBox->count(); ++i)
        if (ListBox->item(i)->isSelected())
            selected.push_back(i);
    rows = Rows->value();
    columns = Cols->value();
    // Only Landscape is read: any state other than Landscape checked gives 0.
    orientation = Landscape->isChecked() ? 1 : 0;
    confirmed = true;
    accept();
}
