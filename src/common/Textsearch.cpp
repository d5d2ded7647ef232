/*
 * Searches and replaces in a TextBuffer under a Latin-1 case fold, held in a 256-entry table built
 * at compile time. FindDown and FindUp scan line by line and confirm each candidate with MatchAt,
 * which adds the whole-word test. ReplaceAll rewrites only the lines with hits through
 * ReplaceLineTexts. When the find or replacement text holds a line break, it rewrites the whole
 * range through Replace instead, so a replace records at most one undo step. TextFilter swaps the
 * buffer's lines for those containing a phrase and keeps a snapshot to restore them.
 */
#include "common/Textsearch.h"

#include <algorithm>
#include <array>

namespace {

// Only A..Z and 0xC0..0xDE except 0xD7 move, each by 32 (0xC0 becomes 0xE0). Every other byte maps
// to itself, so folding twice equals folding once.
constexpr std::array<unsigned char, 256> MakeLowerTable() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        int lower = c;
        if (c >= 'A' && c <= 'Z')
            lower = c + 32;
        // Latin-1 capitals À..Þ, except the multiplication sign.
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            lower = c + 32;
        t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(lower);
    }
    return t;
}

constexpr std::array<unsigned char, 256> kLower = MakeLowerTable();

bool SameChar(char a, char b, bool matchCase) {
    if (matchCase)
        return a == b;
    return kLower[static_cast<unsigned char>(a)] == kLower[static_cast<unsigned char>(b)];
}

// Does find occur at pos of s (bounds-checked) under the case rule?
bool EqualAt(std::string_view s, std::size_t pos, std::string_view find, bool matchCase) {
    // pos is tested first so that s.size() - pos cannot wrap.
    if (pos > s.size() || s.size() - pos < find.size())
        return false;
    for (std::size_t i = 0; i < find.size(); ++i)
        if (!SameChar(s[pos + i], find[i], matchCase))
            return false;
    return true;
}

} // namespace

unsigned char Latin1Lower(unsigned char c) {
    return kLower[c];
}

std::string Latin1LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
    return out;
}

bool IsWordChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
        return true;
    // Latin-1 letters: ª µ º and À..ÿ except × and ÷.
    return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// An empty find never matches. A whole word needs a non-word byte or the line edge on each side:
// "cat" at column 3 of "concat x" fails on the 'n' before it.
bool MatchAt(std::string_view line, std::size_t col, std::string_view find,
             const SearchOptions& options) {
    if (find.empty() || !EqualAt(line, col, find, options.matchCase))
        return false;
    if (!options.wholeWord)
        return true;
    const std::size_t end = col + find.size();
    if (col > 0 && IsWordChar(static_cast<unsigned char>(line[col - 1])))
        return false;
    if (end < line.size() && IsWordChar(static_cast<unsigned char>(line[end])))
        return false;
    return true;
}

// Starts at from inclusive. A hit must end at or before limit, though the whole-word test still
// reads the byte after it. A limit before from finds nothing.
std::optional<TextPos> FindDown(const TextBuffer& text, TextPos from, std::string_view find,
                                const SearchOptions& options, TextPos limit) {
    if (find.empty())
        return std::nullopt;
    from = text.Clamp(from);
    limit = text.Clamp(limit);
    const char first = find[0];
    // The folded first byte, compared with each folded candidate byte before the full MatchAt.
    const char firstOther =
        options.matchCase ? first : static_cast<char>(kLower[static_cast<unsigned char>(first)]);
    for (std::size_t l = from.line; l <= limit.line; ++l) {
        const std::string& line = text.Line(l);
        const std::size_t lineEnd = l == limit.line ? limit.col : line.size();
        if (lineEnd < find.size())
            continue;
        const std::size_t lastStart = lineEnd - find.size();
        for (std::size_t c = l == from.line ? from.col : 0; c <= lastStart; ++c) {
            // Cheap first-character test before the full comparison.
            const char ch = line[c];
            if (ch != first && (options.matchCase || kLower[static_cast<unsigned char>(ch)] !=
                                                         static_cast<unsigned char>(firstOther)))
                continue;
            if (MatchAt(line, c, find, options))
                return TextPos{l, c};
        }
    }
    return std::nullopt;
}

// Only the start must lie before `before`; a hit may run past it. The l-- > 0 loops count down to
// index 0 without unsigned wraparound.
std::optional<TextPos> FindUp(const TextBuffer& text, TextPos before, std::string_view find,
                              const SearchOptions& options) {
    if (find.empty())
        return std::nullopt;
    before = text.Clamp(before);
    // Start positions strictly before `before`: on its line the columns below
    // before.col, then whole lines upwards. A window that would cross a line
    // break cannot match, since the find text is one line.
    for (std::size_t l = before.line + 1; l-- > 0;) {
        const std::string& line = text.Line(l);
        std::size_t limit = l == before.line ? before.col : line.size() + 1; // starts < limit
        if (line.size() < find.size())
            continue;
        // Example: a 10-byte line and a 3-byte find limit starts to below 8, so columns 7 down to
        // 0 are tried.
        limit = std::min(limit, line.size() - find.size() + 1);
        for (std::size_t c = limit; c-- > 0;)
            if (MatchAt(line, c, find, options))
                return TextPos{l, c};
    }
    return std::nullopt;
}

namespace {

// Replace All for a find text that spans lines: on the range as one string.
int ReplaceAcrossLines(TextBuffer& text, TextPos from, TextPos to, std::string_view find,
                       std::string_view replacement, const SearchOptions& options,
                       TextPos* rangeEnd) {
    // Hits are taken left to right without overlap, and the scan resumes after each one. So "aa"
    // in "aaa" counts once, and replacement text is never searched.
    const std::string range = text.Text(from, to);
    // The characters just outside the range decide whole words at its edges.
    const std::string& firstLine = text.Line(from.line);
    const std::string& lastLine = text.Line(to.line);
    // '\n' is not a word character, so a range edge at a line start or end counts as a word break.
    const char before = from.col > 0 ? firstLine[from.col - 1] : '\n';
    const char after = to.col < lastLine.size() ? lastLine[to.col] : '\n';

    std::string out;
    int count = 0;
    std::size_t copied = 0;
    for (std::size_t i = 0; i + find.size() <= range.size();) {
        if (!EqualAt(range, i, find, options.matchCase)) {
            ++i;
            continue;
        }
        if (options.wholeWord) {
            const char l = i > 0 ? range[i - 1] : before;
            const std::size_t e = i + find.size();
            const char r = e < range.size() ? range[e] : after;
            if (IsWordChar(static_cast<unsigned char>(l)) ||
                IsWordChar(static_cast<unsigned char>(r))) {
                ++i;
                continue;
            }
        }
        out.append(range, copied, i - copied);
        out += replacement;
        i += find.size();
        copied = i;
        ++count;
    }
    // No hit leaves the text untouched and rangeEnd at the value ReplaceAll stored.
    if (count == 0)
        return 0;
    out.append(range, copied, std::string::npos);
    const TextPos end = text.Replace(from, to, out);
    if (rangeEnd)
        *rangeEnd = end;
    return count;
}

} // namespace

int ReplaceAll(TextBuffer& text, TextPos from, TextPos to, std::string_view find,
               std::string_view replacement, const SearchOptions& options, TextPos* rangeEnd) {
    from = text.Clamp(from);
    to = text.Clamp(to);
    if (to < from)
        std::swap(from, to);
    // rangeEnd starts as the range end, so callers get it even when there is no hit.
    if (rangeEnd)
        *rangeEnd = to;
    if (find.empty())
        return 0;
    // A break in either text changes the line count, which ReplaceLineTexts cannot do.
    if (find.find('\n') != std::string_view::npos ||
        replacement.find('\n') != std::string_view::npos)
        return ReplaceAcrossLines(text, from, to, find, replacement, options, rangeEnd);

    // One pass over each line of the range; lines without a hit stay as they
    // are, so a Replace All over a huge listing touches only what it changes.
    const char first = find[0];
    const auto firstFolded = kLower[static_cast<unsigned char>(first)];
    std::vector<std::pair<std::size_t, std::string>> changes;
    int count = 0;
    TextPos end = to;
    for (std::size_t l = from.line; l <= to.line; ++l) {
        const std::string& line = text.Line(l);
        const std::size_t a = l == from.line ? from.col : 0;
        const std::size_t b = l == to.line ? to.col : line.size();
        std::string out;
        std::size_t copied = a;
        bool hit = false;
        // A hit must lie inside [a, b), but MatchAt judges whole words by the bytes around it,
        // even outside the range.
        for (std::size_t i = a; i + find.size() <= b;) {
            const char ch = line[i];
            if ((ch != first &&
                 (options.matchCase || kLower[static_cast<unsigned char>(ch)] != firstFolded)) ||
                !MatchAt(line, i, find, options)) {
                ++i;
                continue;
            }
            // The copy is built from the first hit on, starting with the part before a, so lines
            // without a hit allocate nothing.
            if (!hit) {
                out.reserve(line.size() + replacement.size());
                out.assign(line, 0, a);
                hit = true;
            }
            out.append(line, copied, i - copied);
            out += replacement;
            i += find.size();
            copied = i;
            ++count;
        }
        if (!hit)
            continue;
        out.append(line, copied, std::string::npos);
        // Hits end at or before to.col, so the line's length change shifts the range end: one "ab"
        // to "xyz" before column 10 moves it to 11.
        if (l == to.line)
            end.col = to.col + out.size() - line.size();
        changes.emplace_back(l, std::move(out));
    }
    if (count == 0)
        return 0;
    text.ReplaceLineTexts(std::move(changes));
    if (rangeEnd)
        *rangeEnd = end;
    return count;
}

// Example: (1, false) gives "1 replacement made throughout document".
std::string ReplaceAllMessage(int count, bool inSelection) {
    return std::to_string(count) + (count == 1 ? " replacement" : " replacements") + " made " +
           (inSelection ? "throughout selection" : "throughout document");
}

// When case-insensitive, both sides are folded in each comparison, so a phrase passed in already
// folded still matches.
bool LineContains(std::string_view line, std::string_view phrase, bool caseSensitive) {
    if (phrase.empty())
        return true;
    if (caseSensitive)
        return line.find(phrase) != std::string_view::npos;
    return std::search(line.begin(), line.end(), phrase.begin(), phrase.end(), [](char a, char b) {
               return kLower[static_cast<unsigned char>(a)] ==
                      kLower[static_cast<unsigned char>(b)];
           }) != line.end();
}

// An empty phrase restores the snapshot. Otherwise filtering runs on the current lines, so while a
// filter is on, a new phrase narrows the previous result and the snapshot from before the first
// filter is kept. SetLines clears the undo history either way.
TextFilter::Outcome TextFilter::Apply(TextBuffer& text, std::string_view phrase, bool caseSensitive,
                                      const std::function<bool()>& poll) {
    // SetLines clears the modified mark, so it is saved here and put back afterwards.
    const bool modified = text.Modified();
    if (phrase.empty()) {
        if (!filtered_)
            return Outcome::Unchanged;
        text.SetLines(snapshot_, snapshotFinalBreak_);
        text.SetModified(modified);
        // The text is the snapshot again, so the snapshot stays good.
        snapshotRevision_ = text.Revision();
        filtered_ = false;
        return Outcome::Restored;
    }
    // A snapshot is taken only while no filter is on and Stale(text) is true.
    if (!filtered_ && Stale(text)) {
        snapshot_ = text.Lines();
        snapshotFinalBreak_ = text.FinalLineBreak();
        haveSnapshot_ = true;
        snapshotRevision_ = text.Revision();
    }
    filtered_ = true;
    const std::string folded = caseSensitive ? std::string() : Latin1LowerCase(phrase);
    const std::string_view wanted = caseSensitive ? phrase : std::string_view(folded);
    std::vector<std::string> kept;
    bool stopped = false;
    const auto& lines = text.Lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (poll && i % kPollInterval == 0 && i > 0 && poll()) {
            stopped = true;
            break;
        }
        if (LineContains(lines[i], wanted, caseSensitive))
            kept.push_back(lines[i]);
    }
    const bool finalBreak = text.FinalLineBreak();
    text.SetLines(std::move(kept), finalBreak);
    text.SetModified(modified);
    return stopped ? Outcome::Stopped : Outcome::Filtered;
}

// shrink_to_fit asks the vector to release a large snapshot's memory, which clear alone keeps.
void TextFilter::Reset() {
    snapshot_.clear();
    snapshot_.shrink_to_fit();
    snapshotFinalBreak_ = false;
    haveSnapshot_ = false;
    snapshotRevision_ = 0;
    filtered_ = false;
}
