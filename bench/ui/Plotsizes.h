#pragma once
// The plot windows at the size the window benchmarks measure them: each
// plot's picture box of the given size (the pick plot's picture, the network
// plot's box), as a user would drag them.
#include "plots/ui/Networkplot.h"
#include "plots/ui/Pickplot.h"
#include "plots/ui/Plotwindows.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

namespace benchplots {

constexpr int kPlotWidth = 1050;
constexpr int kPlotHeight = 700;

// Grows or shrinks window until what size() gives is width x height (a few
// tries: the layout may round).
template <typename Size> void SizeTo(QWidget& window, Size size, int width, int height) {
    for (int k = 0; k < 4 && size() != QSize(width, height); ++k) {
        const QSize now = size();
        window.resize(window.width() + width - now.width(),
                      window.height() + height - now.height());
        QApplication::processEvents();
    }
}

// The pick plot's picture (its box less the 4-pixel border) and the network
// plot's box (its picture holds three boxes each way, less the border) at
// kPlotWidth x kPlotHeight.
inline void SizePlots(TPlotWindows& plots) {
    if (TPickPlot* pick = plots.PickPlot())
        SizeTo(
            *pick, [pick] { return pick->ImageBase->size() - QSize(4, 4); }, kPlotWidth,
            kPlotHeight);
    if (TNetworkPlot* network = plots.NetworkPlot()) {
        network->DrawPlot(true);
        SizeTo(
            *network,
            [network] {
                network->DrawPlot(true);
                return network->Picture().size() / 3 + QSize(4, 4);
            },
            kPlotWidth, kPlotHeight);
    }
}

} // namespace benchplots
