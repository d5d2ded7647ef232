#pragma once
// The text behind the program's text window: a list of 8-bit lines that can
// hold a million-line listing and still be edited. Every change goes through
// Replace, which keeps an undo history and a revision counter (the filter
// uses the counter to know whether its snapshot still matches the text).
//
// Positions are (line, column), both 0-based; a column counts bytes of that
// line and may equal the line's length (the position before its line break).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TextPos {
    std::size_t line = 0;
    std::size_t col = 0;
    // Spelled out rather than defaulted with <=>: Qt's moc cannot read <compare>.
    friend bool operator==(const TextPos& a, const TextPos& b) {
        return a.line == b.line && a.col == b.col;
    }
    friend bool operator!=(const TextPos& a, const TextPos& b) { return !(a == b); }
    friend bool operator<(const TextPos& a, const TextPos& b) {
        return a.line < b.line || (a.line == b.line && a.col < b.col);
    }
    friend bool operator>(const TextPos& a, const TextPos& b) { return b < a; }
    friend bool operator<=(const TextPos& a, const TextPos& b) { return !(b < a); }
    friend bool operator>=(const TextPos& a, const TextPos& b) { return !(a < b); }
};

class TextBuffer {
public:
    // How a change joins the undo history: consecutive typing merges into one step.
    enum class EditKind { Other, Typing };

    TextBuffer();

    // Replaces the whole text. Lines end at LF; a CR just before the LF is
    // dropped; a text that ends with a line break keeps that fact (see
    // FinalLineBreak) instead of showing an empty last line. Clears the undo
    // history and the modified mark.
    void SetText(std::string_view bytes);
    void SetLines(std::vector<std::string> lines, bool finalLineBreak);
    // Appends lines after the last one (the first call on an empty buffer
    // replaces its one empty line). Not an undo step; clears the history.
    void AppendLines(std::vector<std::string>& lines);

    std::size_t LineCount() const { return lines_.size(); }
    const std::string& Line(std::size_t index) const { return lines_[index]; }
    const std::vector<std::string>& Lines() const { return lines_; }
    // True when the text ends with a line break after its last line.
    bool FinalLineBreak() const { return finalLineBreak_; }
    bool Empty() const { return lines_.size() == 1 && lines_[0].empty(); }

    // Whole text, lineEnd between lines and after the last when FinalLineBreak.
    std::string Text(std::string_view lineEnd) const;
    // Text between two positions (clamped, either order), lines joined by '\n'.
    std::string Text(TextPos from, TextPos to) const;
    // Size in bytes of the text between two positions with '\n' line breaks.
    std::size_t Distance(TextPos from, TextPos to) const;

    TextPos Start() const { return {}; }
    TextPos End() const { return {lines_.size() - 1, lines_.back().size()}; }
    TextPos Clamp(TextPos pos) const;

    // Replaces the text between from and to (clamped, either order) by text;
    // '\n' in text starts a new line and a CR before it is dropped. Returns
    // the position just after the inserted text. Marks the text modified.
    TextPos Replace(TextPos from, TextPos to, std::string_view text,
                    EditKind kind = EditKind::Other);

    // Gives lines new contents without changing the number of lines (each
    // pair is a line index and its new text, no line breaks in it); one undo
    // step for all. Marks the text modified.
    void ReplaceLineTexts(std::vector<std::pair<std::size_t, std::string>> changes);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Undoes or redoes one step; caret receives the position after the
    // restored text. False when there is nothing to undo or redo.
    bool Undo(TextPos& caret);
    bool Redo(TextPos& caret);
    void ClearUndo();

    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    // Grows with every change of the text (never repeats).
    std::uint64_t Revision() const { return revision_; }

private:
    struct Step {
        TextPos from;
        std::string removed;
        std::string inserted;
        EditKind kind;
        // A step of ReplaceLineTexts: the other contents of the lines it
        // changed; undo and redo both swap them back in.
        std::vector<std::pair<std::size_t, std::string>> lineTexts;
    };
    void SwapLineTexts(Step& step);

    TextPos ReplaceRaw(TextPos from, TextPos to, std::string_view text);
    void Record(Step step);

    std::vector<std::string> lines_;
    bool finalLineBreak_ = false;
    bool modified_ = false;
    std::uint64_t revision_ = 0;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    std::size_t undoBytes_ = 0;
};

// Splits bytes into lines as TextBuffer::SetText does.
std::vector<std::string> SplitTextLines(std::string_view bytes, bool* finalLineBreak = nullptr);

class ByteReader;

// How a text read from a file was laid out.
struct TextLayout {
    bool finalLineBreak = false; // the last line ended with a line break
    bool anyLineBreak = false;   // the text holds at least one line break
    bool crlf = false;           // the first line break was CR LF
};

// Reads lines from a byte source straight into a line list, the way
// SplitTextLines splits them, without holding the whole file in one piece
// first. False when the source reports a read error.
bool ReadTextLines(ByteReader& source, std::vector<std::string>& lines, TextLayout& layout);
