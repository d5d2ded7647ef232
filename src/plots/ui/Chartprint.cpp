// Printing a chart's plots: the active plot alone on a landscape page, or chosen plots in a
// grid of cells over as many pages as needed, each page with its header band and footer.
#include "plots/ui/Chartform.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "common/Uibridge.h"
#include "common/ui/Printing.h"
#include "common/ui/Qtgraphicsutils.h"
#include "plots/Chartpage.h"
#include "plots/Chartpalette.h"
#include "plots/Plotpage.h"
#include "plots/ui/Printplot.h"
#include "plots/ui/Singleplot.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {

// Swatch colours for the overlay caption: the plot's own curve takes the first, and overlay k of n
// is blended from it toward the second by k/n, so the last overlay takes the second colour
// exactly.
constexpr TColor kCaptionRed = 0x0000FF;
constexpr TColor kCaptionGreen = 0x00FF00;

// A font of a cell height in points at the device's resolution.
QFont PaperFont(int points, double ppi) {
    QFont f(QStringLiteral("Arial"));
    // Sets a pixel size rather than a point size, so text is the same physical height on any
    // device; for example, 12 points at 300 ppi gives lround(12 * 300 / 72) = 50 pixels, and the
    // floor of 1 keeps a very low resolution drawable.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points * ppi / 72.0))));
    return f;
}

// Measures the header's texts as the page draws them: one font on one device.
class PageFontMeasure : public TextMeasure {
public:
    // The metrics are bound to the device so that measured widths match what the painter draws
    // there; the size argument of TextWidth and TextHeight is ignored because the font is fixed
    // when the object is built.
    PageFontMeasure(const QFont& font, QPaintDevice* device, int32_t ppi)
        : metrics_(font, device), ppi_(ppi) {}
    int32_t TextWidth(std::string_view text, int32_t) const override {
        return metrics_.horizontalAdvance(Gui::FromBytes(std::string(text)));
    }
    int32_t TextHeight(std::string_view, int32_t) const override { return metrics_.height(); }
    int32_t PixelsPerInch() const override { return ppi_; }

private:
    QFontMetrics metrics_;
    int32_t ppi_;
};

std::string JobTitle(std::string title) {
    std::replace(title.begin(), title.end(), '.', ' ');
    return title;
}

} // namespace

// Any number of plots other than one is offered the fixed name "Plots"; plots[0] must be a valid
// index into plot_names.
std::string TChart::PdfPlotName(const std::vector<int>& plots) const {
    if (plots.size() != 1)
        return "Plots";
    std::string name = model_.parms.plot_names[static_cast<std::size_t>(plots[0])];
    // A plot's name is one part of a file name: no folder separators in it.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return name.empty() ? "Plot" : name;
}

void TChart::FilePrinterSetupClick() {
    // The printer is created on first use and kept, so page size and margins chosen here carry
    // over to the next print; FilePrintClick still sets the orientation itself each time.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPageSetupDialog dialog(printer_.get(), this);
    dialog.exec();
}

// Chosen asks TPrintPlot for the title, the plots, the grid and the orientation; the other kind
// prints the active plot alone in a 1x1 grid, landscape. The pages go to the system printer if one
// is installed, and otherwise to a PDF file.
void TChart::FilePrintClick(PrintKind kind) {
    if (!initialised_)
        return;
    std::vector<int> plots;
    int rows = 1;
    int columns = 1;
    int orientation = 1;
    std::string pageTitle = Gui::ToBytes(windowTitle());
    if (kind == PrintKind::Chosen) {
        // The dialog is built once and kept; its title is taken from the window only while empty,
        // so a title the user typed survives between prints.
        if (!print_dialog_)
            print_dialog_ = new TPrintPlot(this);
        TPrintPlot& d = *print_dialog_;
        if (d.PlotTitle->text().isEmpty())
            d.PlotTitle->setText(windowTitle());
        d.ListBox->clear();
        // Refilled from the current plot names on every opening, in plot order.
        for (const std::string& name : model_.parms.plot_names)
            d.ListBox->addItem(Gui::FromBytes(name));
        // Cleared before exec, so closing the dialog without confirming counts as a cancel rather
        // than reusing an earlier confirmation.
        d.confirmed = false;
        d.exec();
        if (!d.confirmed)
            return;
        pageTitle = Gui::ToBytes(d.PlotTitle->text());
        plots = d.selected;
        rows = d.rows;
        columns = d.columns;
        orientation = d.orientation;
    } else {
        // The caption, then the plot's curve named as its cell's title line names it.
        const SinglePlot* row = Row(model_.active_plot);
        pageTitle +=
            " " + (row ? row->model.PrintTitle()
                       : model_.parms.plot_names[static_cast<std::size_t>(model_.active_plot)]);
        plots = {model_.active_plot};
    }
    // Nothing chosen: nothing to print.
    if (plots.empty())
        return;

    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Orientation 0 is portrait and any other value landscape, so the single-plot path always
    // prints landscape.
    printer_->setPageOrientation(orientation ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer set up: the pages go to a PDF file, offered beside the project as the
        // network and pick plots offer theirs.
        const std::string offered =
            PlotPdfPath(project_path ? project_path() : std::string(), PdfPlotName(plots));
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Print to PDF"),
                                                          Gui::FromPath(offered),
                                                          QStringLiteral("PDF files (*.pdf)"));
        if (name.isEmpty())
            return;
        // The pages are painted into memory, and the file is written only after painting succeeds.
        // The inner braces end the writer's life, which completes the PDF in the buffer before its
        // bytes are read.
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&bytes);
            // 300 dpi is also the figure PrintPlotPages falls back to when a device reports no
            // resolution.
            writer.setResolution(300);
            writer.setPageLayout(printer_->pageLayout());
            writer.setTitle(Gui::FromBytes(JobTitle(pageTitle)));
            writer.setCreator(QStringLiteral("Lodrex"));
            // Returns false when the painter cannot begin or a new page cannot be started; nothing
            // is written then.
            if (!PrintPlots(writer, plots, rows, columns, pageTitle))
                return;
        }
        // Named to the user, so a file is never left where nobody looks.
        const std::string path = Gui::ToPath(name);
        if (WriteFileSafely(path, std::string_view(bytes.data().constData(),
                                                   static_cast<std::size_t>(bytes.data().size()))))
            InfoBox("Page written to " + path, Ui::mbOK);
        return;
    }
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printer_->setDocName(Gui::FromBytes(JobTitle(pageTitle)));
    PrintPlots(*printer_, plots, rows, columns, pageTitle);
}

// Adapts a paged device: each page break is its newPage, and a false return from it stops the
// printing.
bool TChart::PrintPlots(QPagedPaintDevice& device, const std::vector<int>& plots, int rows,
                        int columns, const std::string& pageTitle) {
    return PrintPlotPages(
        device, [&device] { return device.newPage(); }, plots, rows, columns, pageTitle);
}

// Fills a rows × columns grid left to right, then top to bottom. A page begins each time the grid
// wraps back to its first cell, and each page gets its header band and footer before its first
// plot. Plot indexes outside the model are skipped and take no cell. Returns false if painting
// cannot begin, a page cannot be started, or the painter fails to end.
bool TChart::PrintPlotPages(QPaintDevice& device, const std::function<bool()>& newPage,
                            const std::vector<int>& plots, int rows, int columns,
                            const std::string& pageTitle) {
    Ui::CursorGuard cursor(Ui::Cursor::HourGlass);
    QPainter p;
    if (!p.begin(&device))
        return false;
    // Grid sizes below 1 become 1, so the cell sizes never divide by zero.
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    const int PW = device.width();
    const int PH = device.height();
    const double ppi = device.logicalDpiX() > 0 ? device.logicalDpiX() : 300.0;
    const QFont font = PaperFont(12, ppi);
    const QFont footerFont = PaperFont(8, ppi);
    const QFontMetrics metrics(font, &device);
    const PageFontMeasure headerMeasure(font, &device, static_cast<int32_t>(ppi));
    const int fontHeight = metrics.height();
    // Page geometry in device pixels. V and H, a twentieth of the page height and width, are the
    // gaps around cells. B, two thirds of H, is the side inset of the header band, T, a quarter of
    // V, is its top, and Hb, 1.5 text lines, is its height; a page 2480 wide gives H = 124 and B =
    // 82.
    const int V = PH / 20;
    const int H = PW / 20;
    const int B = H * 2 / 3;
    const int T = V / 4;
    const int Hb = static_cast<int>(fontHeight * 1.5);
    const int textTop = T + (Hb - fontHeight) / 2;
    // The page total shown as "page n of m": 7 plots in a 2 × 2 grid give ceil(7 / 2 / 2) =
    // ceil(1.75) = 2. Skipped indexes still count here.
    const double pages = std::ceil(static_cast<double>(plots.size()) / columns / rows);

    // Each cell gets an equal share of the page less one leading gap, minus its own gap: PW 2480
    // with 2 columns gives (2480 - 124) / 2 - 124 = 1054, and the cells start at x = 124 and 1302.
    const int cellWidth = std::max(1, (PW - H) / columns - H);
    const int cellHeight = std::max(1, (PH - V) / rows - V);
    int column = 0;
    int row = 0;
    int page = 0;
    // Becomes false only when newPage fails, so a partly printed job still reports failure.
    bool pagesBegun = true;
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const int plot = plots[i];
        if (plot < 0 || plot >= model_.NumPlots())
            continue;
        if (column == 0 && row == 0) {
            // QPainter::begin already opened the first page; only later pages call newPage.
            if (page > 0 && !newPage()) {
                pagesBegun = false;
                break;
            }
            ++page;
            // Painting the previous cell left clipping, font and pen set; they are reset before
            // the header is drawn.
            p.setClipping(false);
            p.setFont(font);
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(QPoint(B, T), QPoint(PW - B, T + Hb)));
            Gui::PaintMakerLogo(p, QRectF(B + 1, T + 1, Hb - 2, Hb - 2), Qt::black);
            // The title line, the page title and the page number, each kept clear of the others.
            const ChartPageHeader header = LayOutChartPageHeader(
                headerMeasure, kPageHeaderFontSize, B + Hb + 15, PW - 15 - B, PW,
                model_.parms.print_title, pageTitle, PageNumberText(page, pages));
            // All three parts share one baseline, and an empty part is simply not drawn.
            for (const auto& [x, text] : {std::pair{header.left_x, &header.left},
                                          {header.centre_x, &header.centre},
                                          {header.right_x, &header.right}})
                if (!text->empty())
                    p.drawText(x, textTop + metrics.ascent(), Gui::FromBytes(*text));
            p.setFont(footerFont);
            const QFontMetrics footer(footerFont, &device);
            // The footer's baseline is placed so that its descent ends at the page's bottom edge.
            p.drawText(B, PH - footer.height() + footer.ascent(),
                       QString::fromLatin1(PagePublisherLine()));
        }
        // Cell (column, row) starts at (cellWidth + H) * column + H across and (cellHeight + V) *
        // row + V down.
        PaintPrintedPlot(p, plot, (cellWidth + H) * column + H, (cellHeight + V) * row + V,
                         cellWidth, cellHeight, ppi);
        // After the last cell of the grid, row returns to 0, so the next valid plot starts a new
        // page.
        if (++column >= columns) {
            column = 0;
            if (++row >= rows)
                row = 0;
        }
    }
    ReportPolyFailure();
    // p.end() runs first, so the painter is ended even when a page failed.
    return p.end() && pagesBegun;
}

// Builds a separate model for print rather than drawing with the on-screen one. It copies that
// plot's zoom, widens each series' range to cover the overlays, and then fits the picture inside
// its cell in two passes.
void TChart::PaintPrintedPlot(QPainter& p, int plot, int cellX, int cellY, int cellWidth,
                              int cellHeight, double ppi) {
    std::unique_ptr<SinglePlotModel> m = CreatePlotModel(plot, true, false);
    m->SetPictureSize(cellWidth, cellHeight);
    m->origin_x = cellX;
    m->origin_y = cellY;
    if (SinglePlot* row = Row(plot)) {
        // A zoomed plot prints as it is seen.
        const SinglePlotModel& s = row->model;
        m->x_zoomed = s.x_zoomed;
        m->y_fixed = s.y_fixed;
        m->x_view_min = s.x_view_min;
        m->x_view_max = s.x_view_max;
        m->y_min = s.y_min;
        m->y_max = s.y_max;
    }
    std::vector<std::unique_ptr<SinglePlotModel>> overlays;
    // Overlay indexes outside the model are skipped. Each valid overlay widens every series' min
    // and max, so its curves fit on the shared axes.
    for (int32_t o : m->overlays) {
        if (o < 0 || o >= model_.NumPlots())
            continue;
        overlays.push_back(CreatePlotModel(o, true, true));
        for (int s = 0; s < m->num_series; ++s) {
            const auto i = static_cast<std::size_t>(s);
            m->series_max[i] = std::max(m->series_max[i], overlays.back()->series_max[i]);
            m->series_min[i] = std::min(m->series_min[i], overlays.back()->series_min[i]);
        }
    }
    // Statistics and axes are computed after the widening, so the axes cover the overlays too.
    m->ComputeRowStatistics();
    m->ComputeAxes();
    m->SetLabelFormats();
    p.setClipping(false);
    PlotPaintStyle style = PaintStyle(true);
    style.ppi = ppi;
    style.font = PaperFont(8, ppi);

    // Everything of a plot stays in its cell: its picture leaves room on the left for the Y
    // labels (which end the width of "X" before the frame), above for the top label, on the
    // right for half of the last X label, and below for the caption's two lines (from 1.25
    // text heights under the picture), so neighbouring cells, the page edge and the footer stay
    // clear. The labels are learnt from the whole cell first; a smaller picture has no more.
    {
        const QFontMetrics metrics(style.font, p.device());
        const int h = metrics.height();
        // The ticks come from the whole-cell picture.
        const AxisDivisions div = m->Divisions(true, ppi);
        int widestY = 0;
        for (const AxisTick& t : m->YTicks(div.y))
            widestY = std::max(widestY, metrics.horizontalAdvance(Gui::FromBytes(t.label)));
        int widestX = 0;
        for (const AxisTick& t : m->XTicks(div.x))
            widestX = std::max(widestX, metrics.horizontalAdvance(Gui::FromBytes(t.label)));
        // Only the room beyond the model's own margins is added; it is 0 when a margin already
        // holds the widest label.
        const int left =
            std::max(0, widestY + metrics.horizontalAdvance(QLatin1Char('X')) - m->left_margin);
        const int right = std::max(0, widestX / 2 + 1 - m->right_margin);
        const int top = std::max(0, h - m->top_margin);
        // For example, h = 40 gives (520 + 3) / 4 = 130, which is 3.25 × 40.
        const int below = (13 * h + 3) / 4; // 1.25 + 2 text heights, rounded up
        m->origin_x = cellX + left;
        m->origin_y = cellY + top;
        m->SetPictureSize(std::max(1, cellWidth - left - right),
                          std::max(1, cellHeight - top - below));
        // The axes and label formats are recomputed for the smaller picture.
        m->ComputeAxes();
        m->SetLabelFormats();
    }
    const int originX = m->origin_x;
    const int originY = m->origin_y;
    const int width = m->width;
    const int height = m->height;
    PaintPlotAxes(p, nullptr, 0, *m, model_.parms.plot_names[static_cast<std::size_t>(plot)],
                  style);
    p.setFont(style.font);
    if (overlays.empty())
        PrintCaption(p, *m);
    else
        PrintOverlayCaption(p, *m);
    // Clips the curves to the frame inside the margins so they cannot spill over the labels or
    // caption; the clip is cleared afterwards so the next cell's header and labels are not cut.
    p.setClipRect(
        QRect(QPoint(originX + m->left_margin, originY + m->top_margin),
              QPoint(originX + width - m->right_margin - 1, originY + height - m->bottom_margin)));
    DrawOverlaysAndSeries(p, *m, overlays);
    p.setClipping(false);
}

// Draws two lines centred under the picture, starting 1.25 text heights below it: the plot's print
// title, then for each visible series its name, mean and SD. A missing mean or SD prints blank,
// and series indexes outside num_series are skipped.
void TChart::PrintCaption(QPainter& p, const SinglePlotModel& m) {
    const QFontMetrics metrics(p.font(), p.device());
    const int h = metrics.height();
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(m.plot_index)];
    std::string stats;
    std::vector<std::pair<int, int>> squares; // series, offset
    for (int32_t s : e.visible_series) {
        if (s < 0 || s >= m.num_series)
            continue;
        const auto i = static_cast<std::size_t>(s);
        const std::string mean = m.mean[i] == kMissingValue ? "" : m.ValueText(m.mean[i]);
        const std::string sd = m.sd[i] == kMissingValue ? "" : m.ValueText(m.sd[i]);
        // The offset is measured before the entry is appended, so each square lands at the start
        // of its entry, over the leading spaces.
        squares.emplace_back(s, metrics.horizontalAdvance(Gui::FromBytes(stats)));
        stats += Format("     %s Mean: %s SD: %s  ", model_.parms.series_names[i].c_str(),
                        mean.c_str(), sd.c_str());
    }
    const std::string title = m.PrintTitle();
    p.setPen(Qt::black);
    const int y = static_cast<int>(1.25 * h + m.origin_y + m.height);
    const QString titleText = Gui::FromBytes(title);
    p.drawText(m.origin_x + m.width / 2 - metrics.horizontalAdvance(titleText) / 2,
               y + metrics.ascent(), titleText);
    const QString statsText = Gui::FromBytes(stats);
    const int statsX = m.origin_x + m.width / 2 - metrics.horizontalAdvance(statsText) / 2;
    p.drawText(statsX, y + h + metrics.ascent(), statsText);
    for (const auto& [series, offset] : squares)
        p.fillRect(QRect(statsX + offset, y + h, h, h), ColourToQColor(Colour(series)));
}

// The first line lists the plot's curve and then each overlay's name, each with a swatch at its
// start: the plot in the first colour and overlay k of n at blend k/n, so with n = 2 the blends
// are 0.5 and 1.0. The second line names the visible series.
void TChart::PrintOverlayCaption(QPainter& p, const SinglePlotModel& m) {
    const QFontMetrics metrics(p.font(), p.device());
    const int h = metrics.height();
    const auto& names = model_.parms.plot_names;
    // Used only to measure the row for centring: its 5 leading spaces and 7 between names match
    // the drawn pieces' 5 before and 2 after each name.
    std::string all = Format("     %s", m.CurveName().c_str());
    for (int32_t o : m.overlays)
        all += "       " + names[static_cast<std::size_t>(o)];
    int x = m.origin_x + m.width / 2 - metrics.horizontalAdvance(Gui::FromBytes(all)) / 2;
    const int y = static_cast<int>(1.25 * h + m.origin_y + m.height);
    const int n = static_cast<int>(m.overlays.size());
    p.setPen(Qt::black);
    // Runs from k = 0 to n inclusive: k = 0 is the plot itself, and k ≥ 1 is overlay k - 1.
    for (int k = 0; k <= n; ++k) {
        const int plot = k == 0 ? m.plot_index : m.overlays[static_cast<std::size_t>(k - 1)];
        const std::string name = k == 0 ? m.CurveName() : names[static_cast<std::size_t>(plot)];
        const QString text = Gui::FromBytes(Format("     %s  ", name.c_str()));
        p.drawText(x, y + metrics.ascent(), text);
        const TColor colour =
            k == 0 ? kCaptionRed
                   : BlendColours(kCaptionRed, kCaptionGreen, static_cast<float>(k) / n);
        p.fillRect(QRect(x, y, h, h), ColourToQColor(colour));
        x += metrics.horizontalAdvance(text);
    }
    const plot_parms_struct& e = model_.plot_parms[static_cast<std::size_t>(m.plot_index)];
    std::string series;
    for (int32_t s : e.visible_series) {
        if (s < 0 || s >= m.num_series)
            continue;
        if (!series.empty())
            series += "  ";
        series += model_.parms.series_names[static_cast<std::size_t>(s)];
    }
    const QString second = Gui::FromBytes(series);
    p.drawText(m.origin_x + m.width / 2 - metrics.horizontalAdvance(second) / 2,
               y + h + metrics.ascent(), second);
}
