#pragma once
// "Print Plots": the page title, the plots to print, the orientation and the grid of rows and
// columns a page holds. The chart keeps one, so the title and layout stay for the next print.
#include "common/ui/Xform.h"

#include <vector>

class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

class TPrintPlot : public XForm {
    Q_OBJECT
public:
    explicit TPrintPlot(QWidget* owner);

    QLineEdit* PlotTitle;
    QListWidget* ListBox;
    QRadioButton* Portrait;
    QRadioButton* Landscape;
    QSpinBox* Rows;
    QSpinBox* Cols;

    // What OK left: the chosen plots (read from the list when OK was pressed, so keyboard
    // selections count), rows, columns and orientation (0 portrait, 1 landscape).
    bool confirmed = false;
    std::vector<int> selected;
    int rows = 1;
    int columns = 1;
    int orientation = 0;

    void OKBtnClick();
};
