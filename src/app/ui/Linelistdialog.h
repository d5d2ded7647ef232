#pragma once
// "Select Lines": the modal choice of the lines a time series shows.
#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;
struct receiver_struct;

class TLineList : public QDialog {
    Q_OBJECT
public:
    explicit TLineList(QWidget* owner);

    // One entry per line, shown in the general form.
    void SetLines(const std::vector<double>& lines);
    // The selected lines in list order, as the values they were offered with.
    std::vector<double> ChosenLines() const;

    // A double-click on an entry presses OK.
    void ListBox1DblClick();

    QListWidget* ListBox1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The Time Series command's question: the distinct lines of the transponders
// offered in a "Select Lines" dialog. False with no transponders or when the
// dialog was cancelled; lines then stays empty.
bool ChooseTimeSeriesLines(QWidget* owner, const std::vector<receiver_struct>& transponders,
                           std::vector<double>& lines);
