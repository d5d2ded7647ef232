/*
 * Implements an editor widget that keeps its text in a shared TextBuffer and paints only the rows
 * that the vertical scroll bar puts in view. The vertical scroll value counts lines and the
 * horizontal one counts pixels. Byte columns map to display columns by expanding tabs, and display
 * columns map to pixels through the width of 'M' plus kMargin. Keys, mouse and input-method events
 * all end in MoveCaret, SetSelection or ReplaceSelection, which clamp through the buffer, scroll
 * the caret into view, restart the blink, repaint and emit caretMoved or textChanged.
 */
#include "common/ui/Textmemo.h"

#include "common/Textsearch.h"
#include "common/ui/Xform.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cstring>

namespace {

// The window's font: Courier New when the system has it, else the system's
// fixed-pitch font at the same size.
QFont MemoFont() {
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // QFontInfo reports the font that was actually matched, so a missing Courier New replaced by a
    // proportional face is caught here.
    if (!QFontInfo(font).fixedPitch()) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSize(10);
        return fixed;
    }
    return font;
}

bool HasTab(const std::string& line) {
    return std::memchr(line.data(), '\t', line.size()) != nullptr;
}

std::size_t DisplayWidth(const std::string& line, std::size_t kTab) {
    if (!HasTab(line))
        return line.size();
    std::size_t w = 0;
    // A tab jumps to the next multiple of kTab: with kTab 8, "ab\tc" gives widths 1, 2, 8, 9, so
    // its width is 9. The memchr test above lets tab-free lines skip this loop.
    for (char c : line)
        w = c == '\t' ? (w / kTab + 1) * kTab : w + 1;
    return w;
}

// A byte as it is drawn: control characters as a middle dot so that every
// byte takes one cell of the fixed-pitch font.
QChar Shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    // This covers 0x00 to 0x1F and 0x7F to 0x9F. Every other byte maps to the code point of the
    // same value, because Latin-1 bytes equal U+0000 to U+00FF.
    if (u < 0x20 || (u >= 0x7F && u < 0xA0))
        return QChar(0xB7);
    return QChar(u);
}

} // namespace

TextMemo::TextMemo(QWidget* parent)
    : QAbstractScrollArea(parent), buffer_(std::make_shared<TextBuffer>()) {
    setFont(MemoFont());
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, Qt::black);
    // The selection stays as visible when the window loses the focus, so a
    // find from the find dialog shows what it found.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);
    // With both scroll bars always shown, the viewport's size does not depend on how long or wide
    // the text is.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The metrics are taken after setFont so they fit the chosen font; later font changes arrive
    // through changeEvent.
    UpdateMetrics();
}

void TextMemo::UpdateMetrics() {
    const QFontMetricsF fm(font());
    // The width of 'M' serves as the cell width of the fixed-pitch font. The lower bounds of 1
    // keep the later divisions by charWidth_ and lineHeight_ from dividing by zero.
    charWidth_ = std::max<qreal>(1.0, fm.horizontalAdvance(QLatin1Char('M')));
    // The line spacing is rounded up to whole pixels so that each row starts at an integer y.
    lineHeight_ = std::max(1, qCeil(fm.lineSpacing()));
    ascent_ = qCeil(fm.ascent());
    // Both scroll ranges depend on the cell size, so they are recomputed with it.
    UpdateScrollBars();
}

void TextMemo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        UpdateMetrics();
    QAbstractScrollArea::changeEvent(event);
}

int TextMemo::VisibleLines() const {
    // Only whole rows count, and never fewer than one, so the page step is never zero; a 100-pixel
    // viewport with 16-pixel lines gives 6.
    return std::max(1, viewport()->height() / lineHeight_);
}

void TextMemo::UpdateScrollBars() {
    // The line count is capped at INT_MAX / 2 so the int arithmetic below cannot overflow for huge
    // buffers.
    const int lines = static_cast<int>(std::min<std::size_t>(buffer_->LineCount(), INT_MAX / 2));
    const int page = VisibleLines();
    // The range ends where the last line sits at the bottom: 100 lines with 6 in view give values
    // 0 to 94.
    verticalScrollBar()->setRange(0, std::max(0, lines - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    // One extra column leaves room for the caret after the widest line, plus a margin on each
    // side. For example, 80 columns at 8 pixels give 81 * 8 + 8 = 656 pixels, so a 600-pixel
    // viewport scrolls from 0 to 56.
    const qreal contentWidth = static_cast<qreal>(widestLine_ + 1) * charWidth_ + 2 * kMargin;
    const int hmax = std::max(0, qCeil(contentWidth) - viewport()->width());
    horizontalScrollBar()->setRange(0, std::min(hmax, INT_MAX / 2));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // One horizontal step moves four character cells.
    horizontalScrollBar()->setSingleStep(qCeil(charWidth_) * 4);
}

void TextMemo::MeasureAll() {
    // Resetting to 0 here is the only way widestLine_ can shrink; MeasureLines only ever raises
    // it.
    widestLine_ = 0;
    for (const auto& line : buffer_->Lines())
        widestLine_ = std::max(widestLine_, DisplayWidth(line, kTabWidth));
}

void TextMemo::MeasureLines(std::size_t first, std::size_t last) {
    // Clamping last keeps Line() in range. Because widths only grow here, deleting the widest line
    // keeps the horizontal range too wide until MeasureAll runs.
    last = std::min(last, buffer_->LineCount() - 1);
    for (std::size_t l = first; l <= last; ++l)
        widestLine_ = std::max(widestLine_, DisplayWidth(buffer_->Line(l), kTabWidth));
}

void TextMemo::BufferChanged() {
    // The whole text is measured again because a direct change may have removed the widest line.
    // Anchor and caret are clamped before anything reads them, since the text under them may have
    // shrunk.
    MeasureAll();
    anchor_ = buffer_->Clamp(anchor_);
    caret_ = buffer_->Clamp(caret_);
    UpdateScrollBars();
    viewport()->update();
    // Both signals are sent because clamping may have moved the caret as well as the text.
    emit textChanged();
    emit caretMoved();
}

std::size_t TextMemo::DisplayColumn(std::size_t line, std::size_t col) const {
    const std::string& s = buffer_->Line(line);
    // Columns past the line's end count as its end; in "ab\tc", byte column 3 gives display column
    // 8.
    col = std::min(col, s.size());
    if (!HasTab(s))
        return col;
    std::size_t w = 0;
    for (std::size_t i = 0; i < col; ++i)
        w = s[i] == '\t' ? (w / kTabWidth + 1) * kTabWidth : w + 1;
    return w;
}

// Rounds to the nearer edge of a character. In "ab\tc" the tab spans display columns 2 to 8, so
// display column 4 gives byte 2 (before the tab) and 6 gives byte 3 (after it).
std::size_t TextMemo::ColumnAtDisplay(std::size_t line, std::size_t displayCol) const {
    const std::string& s = buffer_->Line(line);
    if (!HasTab(s))
        return std::min(displayCol, s.size());
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t next = s[i] == '\t' ? (w / kTabWidth + 1) * kTabWidth : w + 1;
        // Nearer to the left edge of this character than to its right edge.
        if (displayCol < next && displayCol - w <= (next - w) / 2)
            return i;
        if (displayCol < next)
            return i + 1;
        w = next;
    }
    // A display column past the line's width gives the end of the line.
    return s.size();
}

TextPos TextMemo::PositionAt(const QPoint& point) const {
    // Floor division for negative y: y = -1 and y = -16 give row -1 and y = -17 gives -2, so a
    // drag above the view reaches the lines before the first shown.
    const int row = point.y() < 0 ? -1 - (-point.y() - 1) / lineHeight_ : point.y() / lineHeight_;
    const long long line = static_cast<long long>(verticalScrollBar()->value()) + row;
    TextPos pos;
    // Rows before the first line or after the last clamp to that line, so any point maps to a
    // valid position.
    pos.line =
        line < 0 ? 0
                 : std::min<std::size_t>(static_cast<std::size_t>(line), buffer_->LineCount() - 1);
    const qreal x = point.x() + horizontalScrollBar()->value() - kMargin;
    // Adding 0.5 rounds to the nearest cell boundary, and ColumnAtDisplay then settles which byte
    // that is.
    const auto displayCol =
        x <= 0 ? std::size_t{0} : static_cast<std::size_t>(x / charWidth_ + 0.5);
    pos.col = ColumnAtDisplay(pos.line, displayCol);
    return pos;
}

QRect TextMemo::CaretRect() const {
    const long long row = static_cast<long long>(caret_.line) - verticalScrollBar()->value();
    const qreal x = kMargin +
                    static_cast<qreal>(DisplayColumn(caret_.line, caret_.col)) * charWidth_ -
                    horizontalScrollBar()->value();
    // The caret is two pixels wide and a full line high. Row and x can fall outside the viewport
    // when the caret is scrolled away.
    return QRect(qFloor(x), static_cast<int>(row * lineHeight_), 2, lineHeight_);
}

void TextMemo::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    p.fillRect(event->rect(), pal.color(QPalette::Base));
    p.setFont(font());

    // Painting starts at the top scroll value; count includes one extra row for a partly shown
    // last line.
    const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t count = static_cast<std::size_t>(VisibleLines()) + 1;
    const int hoff = horizontalScrollBar()->value();
    // firstCol is the first display column that touches the view, and colsInView adds two cells of
    // slack for partial cells at both edges.
    const auto firstCol = static_cast<std::size_t>(std::max(0.0, (hoff - kMargin) / charWidth_));
    const auto colsInView = static_cast<std::size_t>(viewport()->width() / charWidth_) + 2;
    const TextPos selStart = SelStart();
    const TextPos selEnd = SelEnd();
    const QColor text = pal.color(QPalette::Text);
    // The Active highlight colours are used whatever the focus, matching the Inactive colours
    // copied in the constructor.
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = pal.color(QPalette::Active, QPalette::HighlightedText);

    QString shown;
    for (std::size_t i = 0; i < count && first + i < buffer_->LineCount(); ++i) {
        const std::size_t l = first + i;
        const std::string& s = buffer_->Line(l);
        const int y = static_cast<int>(i) * lineHeight_;
        // The visible part of the line in display columns, tabs expanded.
        shown.clear();
        std::size_t w = 0;
        // The loop stops once it passes the right edge of the view, so a very long line costs only
        // its visible width.
        for (std::size_t k = 0; k < s.size() && w < firstCol + colsInView; ++k) {
            if (s[k] == '\t') {
                const std::size_t next = (w / kTabWidth + 1) * kTabWidth;
                // A tab that straddles firstCol emits only its visible spaces, which keeps the
                // string aligned with x0.
                for (; w < next; ++w)
                    if (w >= firstCol)
                        shown += QLatin1Char(' ');
            } else {
                if (w >= firstCol)
                    shown += Shown(s[k]);
                ++w;
            }
        }
        // x0 is the pixel x at which display column firstCol is drawn.
        const qreal x0 = kMargin + static_cast<qreal>(firstCol) * charWidth_ - hoff;
        QRectF selRect;
        // Lines with an empty selection get no highlight; for a multi-line selection the first
        // line starts at selStart and middle lines start at column 0.
        if (l >= selStart.line && l <= selEnd.line && selStart != selEnd) {
            const std::size_t a = l == selStart.line ? DisplayColumn(l, selStart.col) : 0;
            // A selected line break shows as one cell after the line.
            const std::size_t b =
                l == selEnd.line ? DisplayColumn(l, selEnd.col) : DisplayWidth(s, kTabWidth) + 1;
            selRect = QRectF(kMargin + static_cast<qreal>(a) * charWidth_ - hoff, y,
                             static_cast<qreal>(b - a) * charWidth_, lineHeight_);
            p.fillRect(selRect, highlight);
        }
        p.setPen(text);
        // Each cell at its own column, so fractional advances never drift.
        p.drawText(QPointF(x0, y + ascent_), shown);
        // The second draw is clipped to the selection and recolours only the selected cells,
        // without splitting the string into pieces.
        if (!selRect.isNull()) {
            p.save();
            p.setClipRect(selRect);
            p.setPen(highlightedText);
            p.drawText(QPointF(x0, y + ascent_), shown);
            p.restore();
        }
    }
    // The caret shows only while the widget has the focus and the blink is in its on phase. The
    // fill is one pixel narrower than CaretRect, which is the area the blink repaints.
    if (hasFocus() && caretOn_)
        p.fillRect(CaretRect().adjusted(0, 0, -1, 0), text);
}

void TextMemo::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page sizes and both ranges depend on the viewport's size.
    UpdateScrollBars();
}

void TextMemo::EnsureCaretVisible() {
    QScrollBar* v = verticalScrollBar();
    const auto line = static_cast<long long>(caret_.line);
    const int page = VisibleLines();
    // Scrolls as little as possible: a caret above the view becomes the top line and one below it
    // the bottom line. With 6 lines in view, top 10 and caret 20, the new top is 15.
    if (line < v->value())
        v->setValue(static_cast<int>(line));
    else if (line >= v->value() + page)
        v->setValue(static_cast<int>(line - page + 1));
    QScrollBar* h = horizontalScrollBar();
    const qreal x =
        kMargin + static_cast<qreal>(DisplayColumn(caret_.line, caret_.col)) * charWidth_;
    // Horizontally it leaves four cells of slack on the side it scrolls toward, so the caret does
    // not end up pinned to the edge.
    const int margin = qCeil(charWidth_ * 4);
    if (x < h->value() + kMargin)
        h->setValue(std::max(0, qFloor(x) - margin));
    else if (x > h->value() + viewport()->width() - 2 * kMargin)
        h->setValue(qCeil(x) - viewport()->width() + margin);
}

void TextMemo::SetSelection(TextPos anchor, TextPos caret) {
    anchor_ = buffer_->Clamp(anchor);
    caret_ = buffer_->Clamp(caret);
    // The remembered column lets later up and down moves keep aiming at this column through
    // shorter lines.
    desiredDisplayCol_ = DisplayColumn(caret_.line, caret_.col);
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    emit caretMoved();
}

std::string TextMemo::SelectedText() const {
    return buffer_->Text(SelStart(), SelEnd());
}

void TextMemo::Edited(TextPos caret) {
    // Every edit collapses the selection at the new caret.
    anchor_ = caret_ = buffer_->Clamp(caret);
    desiredDisplayCol_ = DisplayColumn(caret_.line, caret_.col);
    // The scroll ranges are updated before EnsureCaretVisible so that the range can already reach
    // a caret on a new line or column.
    UpdateScrollBars();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    emit textChanged();
    emit caretMoved();
}

void TextMemo::ReplaceSelection(std::string_view text, TextBuffer::EditKind kind) {
    const TextPos from = SelStart();
    // Replace returns the end of the inserted text, which becomes the caret; only the lines from
    // the start to that end are measured.
    const TextPos end = buffer_->Replace(from, SelEnd(), text, kind);
    MeasureLines(from.line, end.line);
    Edited(end);
}

void TextMemo::SelectAll() {
    // Unlike SetSelection, this neither scrolls nor restarts the blink, and desiredDisplayCol_
    // keeps its old value.
    anchor_ = buffer_->Start();
    caret_ = buffer_->End();
    viewport()->update();
    emit caretMoved();
}

void TextMemo::Copy() {
    if (HasSelection())
        QGuiApplication::clipboard()->setText(Gui::FromBytes(SelectedText()));
}

void TextMemo::Cut() {
    if (!HasSelection())
        return;
    // Copy runs while the selection still exists; the deletion then goes through ReplaceSelection
    // as one undo step.
    Copy();
    ReplaceSelection("");
}

void TextMemo::Paste() {
    const QString text = QGuiApplication::clipboard()->text();
    // An empty clipboard changes nothing and so leaves no undo step.
    if (!text.isEmpty())
        ReplaceSelection(Gui::ToBytes(text));
}

void TextMemo::Undo() {
    TextPos caret;
    // The caret comes back through the out parameter, and false leaves the view untouched. Undo
    // can remove lines, so the whole text is measured again.
    if (buffer_->Undo(caret)) {
        MeasureAll();
        Edited(caret);
    }
}

void TextMemo::Redo() {
    TextPos caret;
    if (buffer_->Redo(caret)) {
        MeasureAll();
        Edited(caret);
    }
}

void TextMemo::MoveCaret(TextPos pos, bool keepAnchor, bool keepDesiredColumn) {
    // keepAnchor extends the selection for Shift moves and drags. keepDesiredColumn is passed only
    // by line and page moves, so repeated up and down presses keep the column they started from.
    caret_ = buffer_->Clamp(pos);
    if (!keepAnchor)
        anchor_ = caret_;
    if (!keepDesiredColumn)
        desiredDisplayCol_ = DisplayColumn(caret_.line, caret_.col);
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    emit caretMoved();
}

TextPos TextMemo::WordLeft(TextPos pos) const {
    // At a line start this goes to the end of the previous line. Otherwise it skips the non-word
    // bytes before the caret, then the word bytes, and stops at the start of the preceding word.
    if (pos.col == 0)
        return pos.line == 0 ? pos : TextPos{pos.line - 1, buffer_->Line(pos.line - 1).size()};
    const std::string& s = buffer_->Line(pos.line);
    std::size_t c = pos.col;
    while (c > 0 && !IsWordChar(static_cast<unsigned char>(s[c - 1])))
        --c;
    while (c > 0 && IsWordChar(static_cast<unsigned char>(s[c - 1])))
        --c;
    return {pos.line, c};
}

TextPos TextMemo::WordRight(TextPos pos) const {
    // Works in the opposite order: it skips the rest of the current word, then the non-word bytes
    // after it. At a line end it moves to the next line's start, and at the end of the text it
    // stays put.
    const std::string& s = buffer_->Line(pos.line);
    if (pos.col >= s.size())
        return pos.line + 1 < buffer_->LineCount() ? TextPos{pos.line + 1, 0} : pos;
    std::size_t c = pos.col;
    while (c < s.size() && IsWordChar(static_cast<unsigned char>(s[c])))
        ++c;
    while (c < s.size() && !IsWordChar(static_cast<unsigned char>(s[c])))
        ++c;
    return {pos.line, c};
}

bool TextMemo::HandleNavigation(QKeyEvent* e) {
    using K = QKeySequence;
    // Each entry pairs a move with its selecting twin, and kind picks the case in the switch
    // below. Standard keys are used so that each platform's own bindings apply.
    struct Move {
        K::StandardKey move;
        K::StandardKey select;
        int kind;
    };
    static const Move moves[] = {
        {K::MoveToNextChar, K::SelectNextChar, 0},
        {K::MoveToPreviousChar, K::SelectPreviousChar, 1},
        {K::MoveToNextWord, K::SelectNextWord, 2},
        {K::MoveToPreviousWord, K::SelectPreviousWord, 3},
        {K::MoveToNextLine, K::SelectNextLine, 4},
        {K::MoveToPreviousLine, K::SelectPreviousLine, 5},
        {K::MoveToNextPage, K::SelectNextPage, 6},
        {K::MoveToPreviousPage, K::SelectPreviousPage, 7},
        {K::MoveToStartOfLine, K::SelectStartOfLine, 8},
        {K::MoveToEndOfLine, K::SelectEndOfLine, 9},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, 10},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument, 11},
    };
    for (const Move& m : moves) {
        // A key that matches the select sequence keeps the anchor and so extends the selection.
        const bool select = e->matches(m.select);
        if (!select && !e->matches(m.move))
            continue;
        TextPos p = caret_;
        bool keepColumn = false;
        const std::size_t lastLine = buffer_->LineCount() - 1;
        const auto page = static_cast<std::size_t>(VisibleLines());
        switch (m.kind) {
        case 0:
            // Without Shift, right collapses an existing selection to its end instead of moving a
            // byte; left collapses it to its start.
            if (!select && HasSelection())
                p = SelEnd();
            else if (p.col < buffer_->Line(p.line).size())
                ++p.col;
            else if (p.line < lastLine)
                p = {p.line + 1, 0};
            break;
        case 1:
            if (!select && HasSelection())
                p = SelStart();
            else if (p.col > 0)
                --p.col;
            else if (p.line > 0)
                p = {p.line - 1, buffer_->Line(p.line - 1).size()};
            break;
        case 2:
            p = WordRight(p);
            break;
        case 3:
            p = WordLeft(p);
            break;
        case 4:
        case 5:
        case 6:
        case 7: {
            std::size_t line = p.line;
            if (m.kind == 4)
                line = std::min(line + 1, lastLine);
            else if (m.kind == 5)
                line = line > 0 ? line - 1 : 0;
            else if (m.kind == 6)
                line = std::min(line + page, lastLine);
            else
                line = line > page ? line - page : 0;
            if (m.kind >= 6) {
                // The view moves with the caret by a page.
                const int delta = static_cast<int>(line) - static_cast<int>(p.line);
                verticalScrollBar()->setValue(verticalScrollBar()->value() + delta);
            }
            // The remembered column is used, so passing from column 40 through a 10-byte line to a
            // long line lands on column 40 again.
            p = {line, ColumnAtDisplay(line, desiredDisplayCol_)};
            keepColumn = true;
            break;
        }
        case 8:
            p.col = 0;
            break;
        case 9:
            p.col = buffer_->Line(p.line).size();
            break;
        case 10:
            p = buffer_->Start();
            break;
        case 11:
            p = buffer_->End();
            break;
        default:
            break;
        }
        // Every matched key goes through MoveCaret, even when the position is unchanged, so the
        // blink restarts and caretMoved is emitted.
        MoveCaret(p, select, keepColumn);
        return true;
    }
    return false;
}

void TextMemo::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Ctrl+Insert, Shift+Insert and Shift+Delete are checked by key as well as the standard
    // sequences, because they may not be part of those sequences.
    if (e->matches(QKeySequence::Copy) ||
        (e->key() == Qt::Key_Insert && mods == Qt::ControlModifier)) {
        Copy();
    } else if (e->matches(QKeySequence::Paste) ||
               (e->key() == Qt::Key_Insert && mods == Qt::ShiftModifier)) {
        Paste();
    } else if (e->matches(QKeySequence::Cut) ||
               (e->key() == Qt::Key_Delete && mods == Qt::ShiftModifier)) {
        Cut();
    } else if (e->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (e->matches(QKeySequence::Undo)) {
        Undo();
    } else if (e->matches(QKeySequence::Redo)) {
        Redo();
    } else if (HandleNavigation(e)) {
    } else if (e->key() == Qt::Key_Backspace &&
               !(mods & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // Only Shift or keypad modifiers are allowed with Backspace here, so combinations with
        // Ctrl or Alt fall through to the word deletions below.
        if (!HasSelection()) {
            if (caret_ == buffer_->Start())
                return;
            // With no selection, the anchor goes back one byte, or to the end of the previous
            // line, and the deletion becomes replacing that one-byte selection with nothing; at
            // the very start nothing happens.
            anchor_ = caret_.col > 0
                          ? TextPos{caret_.line, caret_.col - 1}
                          : TextPos{caret_.line - 1, buffer_->Line(caret_.line - 1).size()};
        }
        ReplaceSelection("");
    } else if (e->matches(QKeySequence::Delete)) {
        if (!HasSelection()) {
            if (caret_ == buffer_->End())
                return;
            // Forward delete at a line's end selects the line break, so the next line is joined
            // onto this one.
            anchor_ = caret_.col < buffer_->Line(caret_.line).size()
                          ? TextPos{caret_.line, caret_.col + 1}
                          : TextPos{caret_.line + 1, 0};
        }
        ReplaceSelection("");
    } else if (e->matches(QKeySequence::DeleteStartOfWord)) {
        // With no selection, the word boundary becomes the anchor, so the span up to it is deleted
        // in one step.
        if (!HasSelection())
            anchor_ = WordLeft(caret_);
        ReplaceSelection("");
    } else if (e->matches(QKeySequence::DeleteEndOfWord)) {
        if (!HasSelection())
            anchor_ = WordRight(caret_);
        ReplaceSelection("");
    } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
               !(mods & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // Enter inserts a bare "\n" in place of any selection.
        ReplaceSelection("\n", TextBuffer::EditKind::Typing);
    } else if (e->key() == Qt::Key_Tab && !(mods & ~Qt::ShiftModifier)) {
        ReplaceSelection("\t", TextBuffer::EditKind::Typing);
    } else if (!e->text().isEmpty() &&
               !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
               e->text().at(0).isPrint()) {
        // Only printable text without Ctrl, Alt or Meta is typed. Everything else reaches the else
        // branch, where ignore passes it on to the window.
        ReplaceSelection(Gui::ToBytes(e->text()), TextBuffer::EditKind::Typing);
    } else {
        // Esc, F3 and the like belong to the window.
        e->ignore();
        return;
    }
    e->accept();
}

bool TextMemo::event(QEvent* e) {
    // Tab is text here, not a focus move.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Tab and Backtab are handed to keyPressEvent before QWidget's focus handling can use them
        // to move the focus.
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            keyPressEvent(ke);
            return true;
        }
    }
    if (e->type() == QEvent::ShortcutOverride) {
        // Editing keys stay with the text even when the window has
        // shortcuts of its own.
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->matches(QKeySequence::Copy) || ke->matches(QKeySequence::Paste) ||
            ke->matches(QKeySequence::Cut) || ke->matches(QKeySequence::SelectAll) ||
            ke->matches(QKeySequence::Undo) || ke->matches(QKeySequence::Redo)) {
            // Accepting ShortcutOverride makes Qt deliver these keys here as key presses instead
            // of firing a window shortcut bound to the same keys.
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void TextMemo::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    dragging_ = true;
    // The point is stored so the drag timer can keep extending the selection while the mouse
    // stands still outside the view.
    lastDragPoint_ = e->position().toPoint();
    // Shift-click extends the selection from the current anchor, while a plain click collapses it.
    MoveCaret(PositionAt(lastDragPoint_), e->modifiers() & Qt::ShiftModifier);
}

void TextMemo::mouseMoveEvent(QMouseEvent* e) {
    // Moves are ignored unless a left-button press in this widget started a drag.
    if (!dragging_ || !(e->buttons() & Qt::LeftButton))
        return;
    lastDragPoint_ = e->position().toPoint();
    MoveCaret(PositionAt(lastDragPoint_), true);
    // Outside the view the selection goes on scrolling while the mouse is held.
    if (!viewport()->rect().contains(lastDragPoint_)) {
        // The 50 ms timer is started only once and runs until the mouse comes back into the view
        // or is released.
        if (!dragTimer_.isActive())
            dragTimer_.start(50, this);
    } else {
        dragTimer_.stop();
    }
}

void TextMemo::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        dragging_ = false;
        dragTimer_.stop();
    }
}

void TextMemo::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const TextPos p = PositionAt(e->position().toPoint());
    const std::string& s = buffer_->Line(p.line);
    // Grows both ways from the clicked byte over word bytes. A click between two non-word bytes
    // gives an empty selection at that point.
    std::size_t a = p.col, b = p.col;
    while (a > 0 && IsWordChar(static_cast<unsigned char>(s[a - 1])))
        --a;
    while (b < s.size() && IsWordChar(static_cast<unsigned char>(s[b])))
        ++b;
    SetSelection({p.line, a}, {p.line, b});
}

void TextMemo::timerEvent(QTimerEvent* e) {
    if (e->timerId() == blinkTimer_.timerId()) {
        // Each tick flips the phase and repaints only the caret's rectangle.
        caretOn_ = !caretOn_;
        viewport()->update(CaretRect());
    } else if (e->timerId() == dragTimer_.timerId()) {
        // A timer that is still running after the release is stopped here.
        if (!dragging_) {
            dragTimer_.stop();
            return;
        }
        const QRect r = viewport()->rect();
        QPoint pt = lastDragPoint_;
        // Above or below the view it scrolls one line per tick, then moves the caret to the last
        // mouse point, which PositionAt maps past the view's edge.
        if (pt.y() < 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
        else if (pt.y() > r.height())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
        MoveCaret(PositionAt(pt), true);
    } else {
        QAbstractScrollArea::timerEvent(e);
    }
}

void TextMemo::RestartBlink() {
    caretOn_ = true;
    // Each phase lasts half the flash time. When the interval is zero or less, or the widget has
    // no focus, the timer stops and caretOn_ stays true, so a focused caret is drawn steadily.
    const int interval = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (hasFocus() && interval > 0)
        blinkTimer_.start(interval, this);
    else
        blinkTimer_.stop();
}

void TextMemo::focusInEvent(QFocusEvent* e) {
    RestartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(e);
}

void TextMemo::focusOutEvent(QFocusEvent* e) {
    // paintEvent already hides the caret without focus; the update erases the caret that was drawn
    // last.
    blinkTimer_.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(e);
}

void TextMemo::inputMethodEvent(QInputMethodEvent* e) {
    // Only committed text is inserted; text still being composed is not shown.
    if (!e->commitString().isEmpty())
        ReplaceSelection(Gui::ToBytes(e->commitString()), TextBuffer::EditKind::Typing);
    e->accept();
}

QVariant TextMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The caret's rectangle lets the input method place its candidate window next to the caret.
    if (query == Qt::ImCursorRectangle)
        return CaretRect();
    if (query == Qt::ImEnabled)
        return true;
    return QAbstractScrollArea::inputMethodQuery(query);
}
