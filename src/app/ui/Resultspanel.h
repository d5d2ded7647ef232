#pragma once
// The results panel between the transponder list and the option groups: one
// transponder's position, its figures and its polynomial coefficients.
#include <QWidget>

#include <cstdint>

class QLabel;
class QPlainTextEdit;
class TFBMainCore;
struct TransponderResultTexts;

class TResultsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TResultsPanel(QWidget* parent = nullptr);

    // Fills the panel from transponder index (every label blank for an index
    // outside the transponders); the coefficient memo is emptied first.
    void ShowTransponderResults(const TFBMainCore& core, int32_t index);
    void ShowTexts(const TransponderResultTexts& texts);

    QLabel *Line, *Station, *IndexNum, *Easting, *Northing, *Depth, *DeltaE, *DeltaN, *UnitVariance,
        *DegreesFreedom, *NumIterations, *SMA, *Skew, *Extrel, *ExtrelOb, *SymE, *SymN;
    QPlainTextEdit* CoeffList;
};
