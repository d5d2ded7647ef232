#pragma once
// The pick plot's page print or preview under way (TPickPlot::StartPrint,
// PrintOn, StartPreview): what the window's thread gathered of the page, and
// the thread that draws it on the printer, into the PDF or into the
// preview's page image.
#include "common/Uibridge.h"
#include "common/ui/Printing.h"
#include "plots/Displaylist.h"
#include "plots/Pickplotmodel.h"
#include "plots/ui/Pickplot.h"

#include <QImage>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct TPickPlot::PrintJob {
    // A preview's page is drawn as the printed one, into this image of the
    // preview's size and resolution instead of on the printer.
    bool preview = false;
    QImage page;
    Gui::PrintTarget target;
    std::unique_ptr<PlotBusy::Scope> busy;
    std::unique_ptr<Ui::CursorGuard> cursor;
    std::function<void(bool)> done; // StartPrint's, when the print ends
    int32_t pixels_per_inch = 96;
    // The page as the model lays it out, once the ranges are found (unless
    // fixed): the view its marks are made in, the furniture, and the axes in
    // the ink of the paper.
    bool records = true;
    PickPlotSurface surface;
    PickExtentsScan scan;
    bool scanning = false, scanned = false, laid_out = false;
    PickViewState page_view;
    DisplayList background;
    DisplayList axes;
    PickText distance_title;
    TColor ink = 0, paper = 0;
    // The marks, gathered from the pick list a share at a time.
    std::vector<PickMark> marks;
    std::size_t next = 0;
    std::size_t picks = 0;
    std::size_t mark_count = 0;
    bool as_image = false;
    // The drawing thread; the window's thread reads how far it is.
    std::thread worker;
    std::atomic<std::size_t> painted{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    bool drawn = false;

    ~PrintJob() {
        cancel = true;
        if (worker.joinable())
            worker.join();
    }
};
