#include "plots/Plotpage.h"

#include "common/Fileutils.h"

#include <algorithm>
#include <cmath>
#include <utility>

std::string PrintJobTitle(const std::string& title) {
    return std::string(kPageMakerWord) + "_" + title;
}

std::string PagePublisherLine() {
    return std::string(CompanyFullName) + " - " + CompanyWebLinkText;
}

std::string PlotPdfPath(const std::string& projectPath, const std::string& plotName) {
    if (projectPath.empty())
        return JoinPath(ApplicationFolder(), plotName + ".pdf");
    return PathWithoutExtension(projectPath) + "." + plotName + ".pdf";
}

WindowRect PlacePlotWindow(const window_placement_struct& stored, const WorkArea& area,
                           int32_t designWidth, int32_t designHeight, bool neverPlacedAtRight) {
    WindowRect r;
    if (stored.Left == kPlacementNeverSet) {
        r.top = area.top;
        r.left = neverPlacedAtRight ? (area.right - area.left) - designWidth : area.left;
        r.width = designWidth;
        r.height = designHeight;
        return r;
    }
    const int32_t areaWidth = std::max(0, area.right - area.left);
    const int32_t areaHeight = std::max(0, area.bottom - area.top);
    // Raised first, then lowered, so a work area under 50 pixels still
    // gives one answer.
    r.top = std::min(std::max(stored.Top, area.top), area.bottom - 50);
    r.left = std::min(std::max(stored.Left, area.left), area.right - 50);
    r.height = std::min(std::max(stored.Height, 100), std::max(areaHeight, 100));
    r.width = std::min(std::max(stored.Width, 100), std::max(areaWidth, 100));
    return r;
}

window_placement_struct PlacementOf(const WindowRect& frame) {
    window_placement_struct p;
    p.Top = frame.top;
    p.Left = frame.left;
    p.Height = frame.height;
    p.Width = frame.width;
    p.State = 0;
    p.Visible = true;
    return p;
}

TColor PaperBackground(TColor background) {
    return background == kBlack ? kWhite : background;
}

TColor PaperForeground(TColor colour) {
    return colour == kWhite ? kBlack : colour;
}

TColor MonochromeColour(TColor, TColor background) {
    return ContrastTextColour(background);
}

namespace {

// Portrait A4 in millimetres: the proportions when the printer gives none.
constexpr double kA4Width = 210.0;
constexpr double kA4Height = 297.0;

int32_t Trunc(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2.0e9, 2.0e9));
}

// The plot area inside a page, with the proportions r (height / width).
void FitPlot(PageSizes& s, double r) {
    if (!(r > 0) || !std::isfinite(r))
        r = s.page_width > 0 ? static_cast<double>(s.page_height) / s.page_width : 1.0;
    s.plot_width = Trunc(std::min(s.page_height / r, static_cast<double>(s.page_width)));
    s.plot_height = Trunc(std::min(s.plot_width * r, static_cast<double>(s.page_height)));
    s.plot_width = Trunc(s.plot_height / r);
}

double PageAspect(double printerWidth, double printerHeight) {
    if (printerWidth > 0 && printerHeight > 0 && std::isfinite(printerWidth) &&
        std::isfinite(printerHeight))
        return printerHeight / printerWidth;
    return kA4Height / kA4Width;
}

double PlotAspect(int32_t w, int32_t h) {
    return (w > 0 && h > 0) ? static_cast<double>(h) / w : 0.0;
}

} // namespace

PageSizes PreviewPageSizes(int32_t screenWidth, int32_t screenHeight, double printerWidth,
                           double printerHeight, int32_t lastPlotWidth, int32_t lastPlotHeight) {
    const double a = PageAspect(printerWidth, printerHeight);
    PageSizes s;
    s.page_height = Trunc(0.8 * screenHeight);
    s.page_width = Trunc(std::min(s.page_height / a, 0.8 * screenWidth));
    s.page_height = Trunc(s.page_width * a);
    s.page_width = std::max(s.page_width, 1);
    s.page_height = std::max(s.page_height, 1);
    FitPlot(s, PlotAspect(lastPlotWidth, lastPlotHeight));
    return s;
}

PageSizes PrintPageSizes(int32_t printerWidth, int32_t printerHeight, int32_t lastPlotWidth,
                         int32_t lastPlotHeight) {
    const double a = PageAspect(printerWidth, printerHeight);
    PageSizes s;
    s.page_width = std::max(printerWidth, 1);
    s.page_height = std::max(Trunc(s.page_width * a), 1);
    FitPlot(s, PlotAspect(lastPlotWidth, lastPlotHeight));
    return s;
}

int32_t PageHeaderHeight(const TextMeasure& measure) {
    return static_cast<int32_t>(1.5 * measure.TextHeight("X", kPageHeaderFontSize));
}

std::string ElideToWidth(const TextMeasure& m, const std::string& text, int32_t fontSize,
                         int32_t width) {
    if (m.TextWidth(text, fontSize) <= width)
        return text;
    // Texts are one byte a character: every start is a whole text.
    for (std::size_t n = text.size(); n-- > 1;) {
        std::string shortened = text.substr(0, n) + "...";
        if (m.TextWidth(shortened, fontSize) <= width)
            return shortened;
    }
    return {};
}

HeaderBand::HeaderBand(const TextMeasure& m, int32_t fontSize)
    : measure(m), font(fontSize), gap(m.TextWidth("X", fontSize)) {}

int32_t HeaderBand::Width(const std::string& text) const {
    return text.empty() ? 0 : measure.TextWidth(text, font);
}

int32_t HeaderBand::TitleLeast(const std::string& title) const {
    return title.empty() ? 0 : std::min(Width(title), Width(title.substr(0, 3) + "...")) + gap;
}

std::string HeaderBand::Elide(const std::string& text, int32_t width) const {
    return ElideToWidth(measure, text, font, width);
}

int32_t HeaderBand::Centred(int32_t textWidth, int32_t pageWidth, int32_t from, int32_t end) {
    return std::max(std::min(pageWidth / 2 - textWidth / 2, end - textWidth), from);
}

PageHeaderTexts LayOutPageHeader(const TextMeasure& m, const PageFrame& f,
                                 const std::string& title) {
    const HeaderBand band(m, kPageHeaderFontSize);
    const int32_t gap = band.gap;
    PageHeaderTexts h;
    // The texts share the band from the maker word's place to the title's
    // right end. A title, the page's own name, keeps room for a start of it
    // (three characters and the dots) however narrow the band.
    h.maker_x = f.Left() + static_cast<int32_t>(1.1 * f.header_height);
    const int32_t end = f.right - 10;
    const int32_t titleLeast = band.TitleLeast(title);
    h.maker = band.Elide(kPageMakerWord, end - titleLeast - h.maker_x);
    const int32_t afterMaker = h.maker.empty() ? h.maker_x : h.maker_x + band.Width(h.maker) + gap;

    // The caption centred, moved right clear of the maker word and kept
    // inside the band, shortened when the band is narrower.
    h.caption = band.Elide(kPlotWindowCaption, end - titleLeast - afterMaker);
    const int32_t cw = band.Width(h.caption);
    h.caption_x = HeaderBand::Centred(cw, f.page_width, afterMaker, end);

    // The title right-aligned after the caption; when it does not fit the
    // caption moves left as far as the maker word lets it, and what is then
    // still too long is shortened.
    if (!title.empty()) {
        const int32_t tw = band.Width(title);
        const int32_t lowest = afterMaker;
        if (!h.caption.empty() && h.caption_x + cw + gap > end - tw)
            h.caption_x = std::max(lowest, end - tw - gap - cw);
        const int32_t from = h.caption.empty() ? afterMaker : h.caption_x + cw + gap;
        h.title = band.Elide(title, end - from);
        h.title_x = end - band.Width(h.title);
    }
    return h;
}

void AddPageFurniture(DisplayList& list, const TextMeasure& m, const PageFrame& f,
                      TColor lineColour, TColor textColour, const std::string& title,
                      bool clipToFrame) {
    const int32_t left = f.Left();
    const int32_t bandTop = f.y0 / 4;
    const int32_t hh = f.header_height;
    // The frame, from just under the header band's top line to the page's
    // right and bottom edges; then the header band. A page too low for a
    // frame under its header gets none: nothing is drawn across the header.
    const int32_t frameTop = f.Top();
    const int32_t frameBottom = std::max(f.bottom, frameTop);
    list.Rect(lineColour, static_cast<float>(left), static_cast<float>(frameTop),
              static_cast<float>(f.right - left), static_cast<float>(frameBottom - frameTop));
    list.Rect(lineColour, static_cast<float>(left), static_cast<float>(bandTop),
              static_cast<float>(f.right - left), static_cast<float>(hh));

    const int32_t fh = m.TextHeight("X", kPageHeaderFontSize);
    const int32_t ty = bandTop + (hh - fh) / 2;
    PageHeaderTexts header = LayOutPageHeader(m, f, title);
    for (auto [x, text] : {std::pair{header.maker_x, &header.maker},
                           {header.caption_x, &header.caption},
                           {header.title_x, &header.title}})
        if (!text->empty())
            list.Text(textColour, static_cast<float>(x), static_cast<float>(ty),
                      kPageHeaderFontSize, std::move(*text));
    list.Logo(lineColour, static_cast<float>(left + 1), static_cast<float>(bandTop + 1),
              static_cast<float>(hh - 2), static_cast<float>(hh - 2));
    // The footer whole, or shortened with "..." on a page too narrow for it.
    std::string footer =
        ElideToWidth(m, PagePublisherLine(), kPlotFontSize, f.page_width - (left + 1));
    if (!footer.empty())
        list.Text(textColour, static_cast<float>(left + 1),
                  static_cast<float>(f.page_height - m.TextHeight("X", kPlotFontSize)),
                  kPlotFontSize, std::move(footer));
    if (clipToFrame)
        list.Clip(static_cast<float>(left), static_cast<float>(frameTop),
                  static_cast<float>(f.right - left), static_cast<float>(frameBottom - frameTop));
}

DataSpan FitDataToFrame(int32_t frameFrom, int32_t frameTo, int32_t dataFrom, int32_t dataTo,
                        int32_t plotLength) {
    const int64_t inside = int64_t{frameTo} - frameFrom;
    if (inside <= 0)
        return {frameFrom, frameFrom};
    const int64_t length = std::min<int64_t>(inside, (std::max(plotLength, 0) + 2) / 3);
    if (dataFrom >= frameFrom && dataTo <= frameTo && int64_t{dataTo} - dataFrom >= length)
        return {dataFrom, dataTo};
    // The gaps the margins meant to leave, shared in their proportions
    // over what the data do not take.
    const int64_t before = std::max<int64_t>(0, int64_t{dataFrom} - frameFrom);
    const int64_t after = std::max<int64_t>(0, int64_t{frameTo} - dataTo);
    const int64_t spare = inside - length;
    const int64_t lead = before + after > 0 ? spare * before / (before + after) : spare / 2;
    const auto from = static_cast<int32_t>(frameFrom + lead);
    return {from, static_cast<int32_t>(from + length)};
}

namespace {

// The smallest step of 1, 2 or 5 times a power of ten that is at least
// least (finite, positive).
double RoundTickStep(double least) {
    const double decade = std::pow(10.0, std::floor(std::log10(least)));
    // A hair of tolerance: span / ticks computed as 2.0000000001 still takes 2.
    for (const double m : {1.0, 2.0, 5.0})
        if (m * decade >= least * (1 - 1e-9))
            return m * decade;
    return 10 * decade;
}

// The step for at least least per tick over span: below a span of 1 the
// floor is a tenth whatever minimumStep says (labels show one decimal).
double SettleTickStep(double span, double least, double minimumStep) {
    const double step = RoundTickStep(least);
    return span < 1 ? std::max(step, 0.1) : std::max(step, minimumStep);
}

bool LabelledSpan(double span) {
    return std::isfinite(span) && span > 0 && span <= 1e15;
}

} // namespace

double TickStep(double span, int32_t ticks, double minimumStep) {
    if (!LabelledSpan(span))
        return 0.0;
    return SettleTickStep(span, span / std::max(ticks, 1), minimumStep);
}

double LabelTickStep(double span, int32_t ticks, double axisPixels, int32_t labelRoom,
                     double minimumStep) {
    if (!LabelledSpan(span))
        return 0.0;
    double least = span / std::max(ticks, 1);
    // A step must cover labelRoom pixels of the axis; an axis shorter than
    // one label gets a step longer than its span (one label or none).
    if (std::isfinite(axisPixels) && axisPixels > 0)
        least = std::max(least, span * std::max(labelRoom, 1) / axisPixels);
    if (!std::isfinite(least))
        return 0.0;
    return SettleTickStep(span, least, minimumStep);
}

int64_t TicksWithin(double lo, double hi, double step) {
    if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo)
        return 0;
    const double n = std::floor(hi / step) - std::ceil(lo / step) + 1;
    if (!std::isfinite(n) || n <= 0)
        return 0;
    return static_cast<int64_t>(std::min(n, 1e15));
}

double BandTickStep(double span, int32_t ticks, double lo, double hi, double bandPixels,
                    int32_t labelRoom, int32_t leastRoom, double minimumStep) {
    const double range = hi - lo;
    if (!(range > 0) || !std::isfinite(range) || !(bandPixels > 0))
        return 0.0;
    const double perUnit = bandPixels / range;
    const double step = LabelTickStep(span, ticks, span * perUnit, labelRoom, minimumStep);
    if (!(step > 0) || TicksWithin(lo, hi, step) >= 2)
        return step;
    // Finer steps, from the largest down, while the labels still keep their
    // least room apart: whole multiples of a power of ten, and from 10 on
    // the halves between 1 and 3 (15, 25): every label of such a step is a
    // whole number, or has one decimal under 10, as the labels' form shows.
    const double floorStep = span < 1 ? 0.1 : minimumStep;
    const double least = std::max(leastRoom, 1) / perUnit;
    // A band too short for two: the largest step that shows one.
    double one = TicksWithin(lo, hi, step) >= 1 ? step : 0.0;
    static constexpr double kMultiples[] = {9, 8, 7, 6, 5, 4, 3, 2.5, 2, 1.5, 1};
    double decade = std::pow(10.0, std::floor(std::log10(step)));
    for (int j = 0; j < 40 && std::isfinite(decade) && decade > 0; ++j, decade /= 10) {
        for (const double k : kMultiples) {
            if (k != std::floor(k) && decade < 10)
                continue;
            const double finer = k * decade;
            if (finer >= step * (1 - 1e-9))
                continue;
            if (finer < floorStep * (1 - 1e-9) || finer < least)
                return one > 0 ? one : step;
            const int64_t n = TicksWithin(lo, hi, finer);
            if (n >= 2)
                return finer;
            if (n == 1 && one == 0)
                one = finer;
        }
    }
    return one > 0 ? one : step;
}

int32_t TicksForLabels(int32_t ticks, int32_t axisPixels, int32_t labelWidth, int32_t gap) {
    const int64_t room = std::max<int64_t>(1, int64_t{labelWidth} + gap);
    const int64_t fit = std::max<int64_t>(1, axisPixels / room);
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(ticks, fit)));
}

void HintTextBuilder::Add(std::string_view item) {
    if (items_ > 0 && !text_.empty() && text_.back() != '\n')
        text_ += ";  ";
    text_ += item;
    ++items_;
    const int32_t w = measure_.TextWidth(std::string_view(text_).substr(lineStart_), fontSize_);
    width_ = std::max(width_, w);
    if (w > maxLine_) {
        text_ += '\n';
        lineStart_ = text_.size();
        ++lines_;
    }
}

HintRect HoverHintRect(int32_t px, int32_t py, int32_t width, int32_t lineHeight, int32_t lines,
                       int32_t screenWidth) {
    HintRect r;
    r.left = std::max(0, px - width / 2);
    if (screenWidth < r.left + width + 5)
        r.left = screenWidth - width - 5;
    r.right = r.left + width + 5;
    r.top = py - 20 - lineHeight * lines;
    r.bottom = py - 5;
    return r;
}

HintRect ClickHintRect(int32_t px, int32_t py, int32_t width, int32_t lineHeight, int32_t lines,
                       int32_t screenWidth) {
    const int32_t w = width + 5;
    HintRect r;
    r.left = std::max(0, px - w / 2);
    if (screenWidth < r.left + w + 5)
        r.left = screenWidth - w - 5;
    r.right = r.left + w + 5;
    r.top = std::max(0, py - lineHeight * lines - 7);
    r.bottom = r.top + lineHeight * lines + 2;
    return r;
}
