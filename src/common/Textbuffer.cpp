/*
 * Holds editable text as a vector of lines that never becomes empty, and records edits for undo.
 * SplitTextLines and ReadTextLines turn bytes into lines. SetText, SetLines and AppendLines load
 * text wholesale and clear the history, while Replace and ReplaceLineTexts edit it and record one
 * Step each. Undo and Redo replay a Step through ReplaceRaw or SwapLineTexts and move it between
 * the two stacks. Every path that changes the lines increments revision_.
 */
#include "common/Textbuffer.h"

#include "common/Fileutils.h"

#include <algorithm>
#include <utility>

namespace {

// The undo history is dropped rather than kept when it would hold more than
// this many bytes of text: a Replace All over a huge listing must not double
// its memory again and again.
constexpr std::size_t kUndoByteLimit = std::size_t{64} << 20;
// Record drops the oldest steps once more than this many are kept.
constexpr std::size_t kUndoStepLimit = 1000;

} // namespace

// Example: "a\r\nb\n" gives "a", "b" and an empty last piece, which is dropped and reported as a
// final break. Only a CR directly before an LF is removed; a lone CR stays in its line.
std::vector<std::string> SplitTextLines(std::string_view bytes, bool* finalLineBreak) {
    std::vector<std::string> lines;
    // One pass to count, so the vector is allocated once.
    std::size_t count = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    lines.reserve(count);
    std::size_t begin = 0;
    while (true) {
        const std::size_t nl = bytes.find('\n', begin);
        if (nl == std::string_view::npos) {
            lines.emplace_back(bytes.substr(begin));
            break;
        }
        std::size_t end = nl;
        if (end > begin && bytes[end - 1] == '\r')
            --end;
        lines.emplace_back(bytes.substr(begin, end - begin));
        begin = nl + 1;
    }
    // The size test makes empty input one empty line with no final break, while "\n" gives one
    // empty line with a final break.
    const bool finalBreak = lines.size() > 1 && lines.back().empty();
    if (finalBreak)
        lines.pop_back();
    if (finalLineBreak)
        *finalLineBreak = finalBreak;
    return lines;
}

// Reads 1 MiB chunks. Bytes after a chunk's last LF wait in partial and are joined to the next
// chunk's first line, so a line or a CR LF pair cut at a chunk border splits as SplitTextLines
// would split it.
bool ReadTextLines(ByteReader& source, std::vector<std::string>& lines, TextLayout& layout) {
    lines.clear();
    layout = TextLayout{};
    std::vector<char> buffer(std::size_t{1} << 20);
    std::string partial; // the unfinished line carried from one chunk to the next
    bool sawBreak = false;
    bool endedWithBreak = false;
    for (;;) {
        const std::ptrdiff_t got = source.ReadBytes(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        std::size_t begin = 0;
        for (;;) {
            const std::size_t nl = chunk.find('\n', begin);
            if (nl == std::string_view::npos) {
                partial.append(chunk.substr(begin));
                break;
            }
            std::string line;
            if (partial.empty()) {
                line.assign(chunk.substr(begin, nl - begin));
            } else {
                line = std::move(partial);
                line.append(chunk.substr(begin, nl - begin));
                partial.clear();
            }
            // The CR test runs after joining, so a CR that ends one chunk and an LF that opens the
            // next still count as CR LF. crlf looks only at the first break.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
                if (!sawBreak)
                    layout.crlf = true;
            }
            sawBreak = true;
            lines.push_back(std::move(line));
            begin = nl + 1;
        }
        endedWithBreak = partial.empty() && chunk.back() == '\n';
    }
    // Bytes after the last LF form the last line, and an empty source still yields one empty line.
    // "a\n" yields only "a", matching SplitTextLines after it drops its empty piece.
    if (!partial.empty() || lines.empty())
        lines.push_back(std::move(partial));
    layout.finalLineBreak = endedWithBreak && sawBreak;
    layout.anyLineBreak = sawBreak;
    return true;
}

TextBuffer::TextBuffer() : lines_(1) {}

void TextBuffer::SetText(std::string_view bytes) {
    bool finalBreak = false;
    std::vector<std::string> lines = SplitTextLines(bytes, &finalBreak);
    SetLines(std::move(lines), finalBreak);
}

// An empty list becomes one empty line. The revision grows even though the text is marked
// unmodified, so anything keyed to Revision sees the new text.
void TextBuffer::SetLines(std::vector<std::string> lines, bool finalLineBreak) {
    lines_ = std::move(lines);
    if (lines_.empty())
        lines_.emplace_back();
    finalLineBreak_ = finalLineBreak;
    modified_ = false;
    ++revision_;
    ClearUndo();
}

void TextBuffer::AppendLines(std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    std::size_t first = 0;
    // An empty buffer without a final break loses its lone empty line: appending {"x", "y"} gives
    // {"x", "y"}, not {"", "x", "y"}. The caller's vector is emptied.
    if (Empty() && !finalLineBreak_) {
        lines_[0] = std::move(lines[0]);
        first = 1;
    }
    lines_.reserve(lines_.size() + lines.size() - first);
    for (std::size_t i = first; i < lines.size(); ++i)
        lines_.push_back(std::move(lines[i]));
    lines.clear();
    // Appended lines read as a listing: each ends with a line break.
    finalLineBreak_ = true;
    ++revision_;
    ClearUndo();
}

std::string TextBuffer::Text(std::string_view lineEnd) const {
    std::size_t total = 0;
    for (const auto& l : lines_)
        total += l.size() + lineEnd.size();
    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i];
        // With lineEnd "\r\n" and a final break, {"a", "b"} gives "a\r\nb\r\n".
        if (i + 1 < lines_.size() || finalLineBreak_)
            out += lineEnd;
    }
    return out;
}

TextPos TextBuffer::Clamp(TextPos pos) const {
    // A line past the end clamps to End(), not to the end of that line.
    if (pos.line >= lines_.size())
        return End();
    pos.col = std::min(pos.col, lines_[pos.line].size());
    return pos;
}

// Example: lines {"abc", "de", "fgh"} from (0, 1) to (2, 2) give "bc\nde\nfg", whose 8 bytes
// Distance reserves exactly.
std::string TextBuffer::Text(TextPos from, TextPos to) const {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from.line == to.line)
        return lines_[from.line].substr(from.col, to.col - from.col);
    std::string out;
    out.reserve(Distance(from, to));
    out.append(lines_[from.line], from.col);
    for (std::size_t l = from.line + 1; l < to.line; ++l) {
        out += '\n';
        out += lines_[l];
    }
    out += '\n';
    out.append(lines_[to.line], 0, to.col);
    return out;
}

std::size_t TextBuffer::Distance(TextPos from, TextPos to) const {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from.line == to.line)
        return to.col - from.col;
    // Same example: 3 - 1 + 1 = 3 for the first line with its break, 2 + 1 for "de", then 2 for
    // "fg", giving 8.
    std::size_t n = lines_[from.line].size() - from.col + 1;
    for (std::size_t l = from.line + 1; l < to.line; ++l)
        n += lines_[l].size() + 1;
    return n + to.col;
}

// Callers must pass from not after to, with both inside the text; nothing here clamps or swaps.
TextPos TextBuffer::ReplaceRaw(TextPos from, TextPos to, std::string_view text) {
    // The tail of the last line in the range moves behind the inserted text.
    std::string tail = lines_[to.line].substr(to.col);
    // text holds no CR before LF here (Replace removes them), so every '\n'
    // starts a piece: "a\n" gives "a" and "".
    std::vector<std::string> pieces;
    for (std::size_t begin = 0;;) {
        const std::size_t nl = text.find('\n', begin);
        if (nl == std::string_view::npos) {
            pieces.emplace_back(text.substr(begin));
            break;
        }
        pieces.emplace_back(text.substr(begin, nl - begin));
        begin = nl + 1;
    }

    std::string& first = lines_[from.line];
    first.resize(from.col);
    first += pieces[0];
    TextPos end{from.line, first.size()};
    // No break in text: the range collapses into the first line, and lines from.line + 1 through
    // to.line are erased.
    if (pieces.size() == 1) {
        first += tail;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from.line) + 1,
                     lines_.begin() + static_cast<std::ptrdiff_t>(to.line) + 1);
    } else {
        const std::size_t removedLines = to.line - from.line; // lines after from.line to drop
        const std::size_t newLines = pieces.size() - 1;       // lines after from.line to add
        auto at = lines_.begin() + static_cast<std::ptrdiff_t>(from.line) + 1;
        // Reuse the slots of removed lines, then insert or erase the difference.
        std::size_t reuse = std::min(removedLines, newLines);
        for (std::size_t i = 0; i < reuse; ++i)
            lines_[from.line + 1 + i] = std::move(pieces[1 + i]);
        at += static_cast<std::ptrdiff_t>(reuse);
        if (newLines > removedLines) {
            lines_.insert(
                at,
                std::make_move_iterator(pieces.begin() + 1 + static_cast<std::ptrdiff_t>(reuse)),
                std::make_move_iterator(pieces.end()));
        } else if (removedLines > newLines) {
            lines_.erase(at, at + static_cast<std::ptrdiff_t>(removedLines - newLines));
        }
        // newLines is at least 1 here, so this is the last added line. end is read before the tail
        // joins it.
        std::string& last = lines_[from.line + newLines];
        end = {from.line + newLines, last.size()};
        last += tail;
    }
    ++revision_;
    modified_ = true;
    return end;
}

// Clamps and orders the ends. An empty range with empty text returns at once, leaving the
// revision, the modified mark and the history untouched.
TextPos TextBuffer::Replace(TextPos from, TextPos to, std::string_view text, EditKind kind) {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from == to && text.empty())
        return from;
    // A CR before a line break is dropped, as when a text is loaded.
    std::string clean;
    if (text.find("\r\n") != std::string_view::npos) {
        clean.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                clean += text[i];
        text = clean;
    }
    // A change too big to keep for undo is not copied at all.
    if (Distance(from, to) + text.size() > kUndoByteLimit) {
        ClearUndo();
        return ReplaceRaw(from, to, text);
    }
    // The removed text is copied before ReplaceRaw overwrites it, and any new edit ends the redo
    // chain.
    Step step{from, Text(from, to), std::string(text), kind, {}};
    const TextPos end = ReplaceRaw(from, to, text);
    redo_.clear();
    Record(std::move(step));
    return end;
}

// Indices past the last line are dropped; if none remain, nothing changes. After the swap the step
// holds the replaced contents, which undo swaps back in.
void TextBuffer::ReplaceLineTexts(std::vector<std::pair<std::size_t, std::string>> changes) {
    Step step{{}, {}, {}, EditKind::Other, std::move(changes)};
    std::erase_if(step.lineTexts, [this](const auto& c) { return c.first >= lines_.size(); });
    if (step.lineTexts.empty())
        return;
    SwapLineTexts(step);
    ++revision_;
    modified_ = true;
    redo_.clear();
    Record(std::move(step));
}

void TextBuffer::SwapLineTexts(Step& step) {
    for (auto& [index, text] : step.lineTexts)
        lines_[index].swap(text);
}

namespace {

std::size_t StepBytes(const std::string& removed, const std::string& inserted,
                      const std::vector<std::pair<std::size_t, std::string>>& lineTexts) {
    std::size_t n = removed.size() + inserted.size();
    for (const auto& c : lineTexts)
        n += c.second.size();
    return n;
}

} // namespace

void TextBuffer::Record(Step step) {
    const std::size_t bytes = StepBytes(step.removed, step.inserted, step.lineTexts);
    // A step too big to keep clears the history, as in Replace, and is not stored.
    if (bytes > kUndoByteLimit) {
        ClearUndo();
        return;
    }
    // Typing after typing at the same place is one step.
    if (step.kind == EditKind::Typing && step.removed.empty() && !undo_.empty()) {
        Step& last = undo_.back();
        // Typing "a" at (3, 5) and then "b" at (3, 6) passes, since 5 + 1 == 6: the last step
        // becomes "ab" and one undo removes both.
        if (last.kind == EditKind::Typing && last.removed.empty() &&
            last.inserted.find('\n') == std::string::npos &&
            step.inserted.find('\n') == std::string::npos && last.from.line == step.from.line &&
            last.from.col + last.inserted.size() == step.from.col) {
            last.inserted += step.inserted;
            undoBytes_ += step.inserted.size();
            return;
        }
    }
    undoBytes_ += bytes;
    undo_.push_back(std::move(step));
    // The step just pushed fits the byte limit by itself, so it is never the one dropped.
    while (!undo_.empty() && (undo_.size() > kUndoStepLimit || undoBytes_ > kUndoByteLimit)) {
        const Step& first = undo_.front();
        undoBytes_ -= StepBytes(first.removed, first.inserted, first.lineTexts);
        undo_.erase(undo_.begin());
    }
}

namespace {

// The position reached from `from` after the text `text` (with '\n' breaks).
TextPos PositionAfter(TextPos from, std::string_view text) {
    // Example: "ab\ncd" from (4, 7) has one break, the last at index 2, giving (5, 5 - 2 - 1) =
    // (5, 2).
    const std::size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos)
        return {from.line, from.col + text.size()};
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return {from.line + breaks, text.size() - lastBreak - 1};
}

} // namespace

// The inserted text now runs from step.from to PositionAfter(step.from, step.inserted), and
// ReplaceRaw puts removed back there. A line step sets the caret to column 0 of its first changed
// line. undoBytes_ counts only the undo stack.
bool TextBuffer::Undo(TextPos& caret) {
    if (undo_.empty())
        return false;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    undoBytes_ -= StepBytes(step.removed, step.inserted, step.lineTexts);
    if (!step.lineTexts.empty()) {
        SwapLineTexts(step);
        ++revision_;
        // The modified mark stays set even when undo returns to the saved text.
        modified_ = true;
        caret = {step.lineTexts.front().first, 0};
    } else {
        caret = ReplaceRaw(step.from, PositionAfter(step.from, step.inserted), step.removed);
    }
    redo_.push_back(std::move(step));
    return true;
}

// Mirrors Undo: the removed text now sits at step.from and the inserted text replaces it. The
// step's bytes count again once it is back on the undo stack.
bool TextBuffer::Redo(TextPos& caret) {
    if (redo_.empty())
        return false;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    if (!step.lineTexts.empty()) {
        SwapLineTexts(step);
        ++revision_;
        modified_ = true;
        caret = {step.lineTexts.front().first, 0};
    } else {
        caret = ReplaceRaw(step.from, PositionAfter(step.from, step.removed), step.inserted);
    }
    undoBytes_ += StepBytes(step.removed, step.inserted, step.lineTexts);
    undo_.push_back(std::move(step));
    return true;
}

void TextBuffer::ClearUndo() {
    undo_.clear();
    redo_.clear();
    undoBytes_ = 0;
}
