/*
 * Each call appends one PlotCommand to commands, so the painter replays them in the order they
 * were made; rectangles keep their geometry in x, y, w, h, while points and strings go to the
 * shared points and texts arrays and the command keeps only their place (first and count, or
 * text). StartLines opens a Lines command with count 0, which the header's Line and AddedLines
 * then grow by two points per segment.
 */
#include "plots/Displaylist.h"

void DisplayList::Fill(TColor colour, float x, float y, float w, float h) {
    PlotCommand c;
    c.op = PlotOp::Fill;
    c.colour = colour;
    c.x = x, c.y = y, c.w = w, c.h = h;
    commands.push_back(c);
}

void DisplayList::Rect(TColor colour, float x, float y, float w, float h, bool dashed) {
    PlotCommand c;
    c.op = dashed ? PlotOp::DashedRect : PlotOp::Rectangle;
    c.colour = colour;
    c.x = x, c.y = y, c.w = w, c.h = h;
    commands.push_back(c);
}

void DisplayList::Text(TColor colour, float x, float y, int32_t fontSize, std::string text) {
    PlotCommand c;
    c.op = PlotOp::Text;
    c.colour = colour;
    c.x = x, c.y = y;
    c.fontSize = fontSize;
    // The index is taken before the push_back, so it is the slot the moved string is about to
    // fill.
    c.text = static_cast<int32_t>(texts.size());
    texts.push_back(std::move(text));
    commands.push_back(c);
}

void DisplayList::Logo(TColor colour, float x, float y, float w, float h) {
    PlotCommand c;
    c.op = PlotOp::Logo;
    c.colour = colour;
    c.x = x, c.y = y, c.w = w, c.h = h;
    commands.push_back(c);
}

void DisplayList::Clip(float x, float y, float w, float h) {
    PlotCommand c;
    c.op = PlotOp::Clip;
    c.x = x, c.y = y, c.w = w, c.h = h;
    commands.push_back(c);
}

void DisplayList::NoClip() {
    PlotCommand c;
    c.op = PlotOp::NoClip;
    commands.push_back(c);
}

void DisplayList::StartLines(TColor colour, std::size_t first) {
    PlotCommand c;
    c.op = PlotOp::Lines;
    c.colour = colour;
    // count stays 0 here; only Line and AddedLines raise it, two points per segment.
    c.first = static_cast<int32_t>(first);
    commands.push_back(c);
}

void DisplayList::Polyline(TColor colour, const std::vector<PlotPoint>& pts) {
    PlotCommand c;
    c.op = PlotOp::Polyline;
    c.colour = colour;
    // Taken before the insert, so first is where the copied points begin.
    c.first = static_cast<int32_t>(points.size());
    c.count = static_cast<int32_t>(pts.size());
    points.insert(points.end(), pts.begin(), pts.end());
    commands.push_back(c);
}

// A Lines command of count 6 holds 3 segments; Polyline commands are not counted, even in the same
// colour.
int64_t DisplayList::SegmentCount(TColor colour) const {
    int64_t n = 0;
    for (const PlotCommand& c : commands)
        if (c.op == PlotOp::Lines && c.colour == colour)
            n += c.count / 2;
    return n;
}

// The same sum over Lines commands of every colour.
int64_t DisplayList::SegmentCount() const {
    int64_t n = 0;
    for (const PlotCommand& c : commands)
        if (c.op == PlotOp::Lines)
            n += c.count / 2;
    return n;
}
