/*
 * Builds one transponder's results view: a two-column grid of caption and value labels, with a
 * read-only memo of polynomial coefficients below it, then fills them from formatted texts.
 * ShowTransponderResults checks the index against the core's transponders and passes either
 * default-constructed texts or the formatted ones to ShowTexts. ShowTexts sets every label and
 * joins the coefficient lines into the memo. Each value label's object name is the same as its
 * member name.
 */
#include "app/ui/Resultspanel.h"

#include "app/Fbmaincore.h"
#include "app/Resultstexts.h"
#include "common/ui/Qtstrings.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TResultsPanel::TResultsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ResultsPanel"));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    int row = 0;
    // Puts a right-aligned caption in column 0 and a selectable value label in column 1 of the
    // current row, then moves to the next row. It returns the value label, so rows appear in the
    // order of the calls below.
    auto add = [&](const char* caption, const char* name) {
        auto* c = new QLabel(QString::fromLatin1(caption), this);
        auto* v = new QLabel(this);
        v->setObjectName(QString::fromLatin1(name));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(c, row, 0, Qt::AlignRight);
        grid->addWidget(v, row, 1);
        ++row;
        return v;
    };
    Line = add("Line:", "Line");
    Station = add("Station:", "Station");
    IndexNum = add("Index:", "IndexNum");
    Easting = add("E:", "Easting");
    Northing = add("N:", "Northing");
    Depth = add("Depth:", "Depth");
    DeltaE = add("dE:", "DeltaE");
    DeltaN = add("dN:", "DeltaN");
    UnitVariance = add("Unit Variance:", "UnitVariance");
    DegreesFreedom = add("Deg. Freedom:", "DegreesFreedom");
    NumIterations = add("No. Iterations:", "NumIterations");
    SMA = add("SMA:", "SMA");
    Skew = add("Skew:", "Skew");
    Extrel = add("Ext. Reliability:", "Extrel");
    ExtrelOb = add("Obs:", "ExtrelOb");
    SymE = add("Symmetry E:", "SymE");
    SymN = add("Symmetry N:", "SymN");
    // Column 1 takes any extra width; column 0 keeps only what its captions need.
    grid->setColumnStretch(1, 1);
    // Room for a position, so the panel does not widen (and narrow the list
    // beside it) as values come and go; the longer source name of the
    // reliability observation breaks onto a second line instead.
    grid->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("00000000.0 ")));
    ExtrelOb->setWordWrap(true);

    // A fixed-width font with no wrapping keeps the columns of each coefficient line aligned and
    // each line on one row.
    CoeffList = new QPlainTextEdit(this);
    CoeffList->setObjectName(QStringLiteral("CoeffList"));
    CoeffList->setReadOnly(true);
    CoeffList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    CoeffList->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Polynomial Coefficients:"), this));
    layout->addWidget(CoeffList, 1);
}

void TResultsPanel::ShowTransponderResults(const TFBMainCore& core, int32_t index) {
    // Emptied before both paths, so coefficients of the previous transponder never stay in the
    // memo.
    CoeffList->clear();
    const ReceiverVector& transponders = core.Transponders();
    // No such transponder (an emptied or replaced survey): blank labels, so
    // figures of a transponder that is gone are never left on show.
    if (index < 0 || static_cast<std::size_t>(index) >= transponders.size()) {
        ShowTexts(TransponderResultTexts{});
        return;
    }
    // The index was checked to be non-negative before the cast, so the cast cannot wrap to a huge
    // value.
    ShowTexts(FormatTransponderResults(transponders[static_cast<std::size_t>(index)],
                                       core.Observations(), core.Sources(),
                                       core.DataKinds().pickTimesRead));
}

void TResultsPanel::ShowTexts(const TransponderResultTexts& t) {
    const auto set = [](QLabel* label, const std::string& text) {
        label->setText(Ui::Latin1ToQString(text));
    };
    set(Line, t.Line);
    set(Station, t.Station);
    set(IndexNum, t.IndexNum);
    set(Easting, t.Easting);
    set(Northing, t.Northing);
    set(Depth, t.Depth);
    set(DeltaE, t.DeltaE);
    set(DeltaN, t.DeltaN);
    set(UnitVariance, t.UnitVariance);
    set(DegreesFreedom, t.DegreesFreedom);
    set(NumIterations, t.NumIterations);
    set(SMA, t.SMA);
    set(Skew, t.Skew);
    set(Extrel, t.Extrel);
    set(ExtrelOb, t.ExtrelOb);
    set(SymE, t.SymE);
    set(SymN, t.SymN);
    // A newline goes only between lines: three lines give two newlines and no trailing one, and an
    // empty list leaves the memo empty.
    QString coefficients;
    for (const std::string& line : t.CoeffList) {
        if (!coefficients.isEmpty())
            coefficients += QLatin1Char('\n');
        coefficients += Ui::Latin1ToQString(line);
    }
    CoeffList->setPlainText(coefficients);
}
