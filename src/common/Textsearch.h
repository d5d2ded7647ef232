#pragma once
// Find, Replace All and the line filter of the text window, on 8-bit text.
// Case folding follows Latin-1 (the text window shows the bytes of the
// files it opens as Latin-1), so "Ä" and "ä" in a file match when case is
// ignored.
#include "common/Textbuffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SearchOptions {
    bool matchCase = false;
    bool wholeWord = false;
};

unsigned char Latin1Lower(unsigned char c);
std::string Latin1LowerCase(std::string_view text);
// Letters (Latin-1 included), digits and "_" make words.
bool IsWordChar(unsigned char c);

// True when find matches line at col: inside the line, with the case rule,
// and for whole words with a non-word character (or the line's end) on
// either side.
bool MatchAt(std::string_view line, std::size_t col, std::string_view find,
             const SearchOptions& options);

// First hit at or after from whose end does not pass limit. An empty find
// text never matches.
std::optional<TextPos> FindDown(const TextBuffer& text, TextPos from, std::string_view find,
                                const SearchOptions& options, TextPos limit);
inline std::optional<TextPos> FindDown(const TextBuffer& text, TextPos from, std::string_view find,
                                       const SearchOptions& options) {
    return FindDown(text, from, find, options, text.End());
}
// Upward search: the nearest hit that starts before `before` (a hit may reach
// past it), scanning start positions backwards in one pass.
std::optional<TextPos> FindUp(const TextBuffer& text, TextPos before, std::string_view find,
                              const SearchOptions& options);

// Replace All over [from, to): each hit, from left to right, is replaced and
// the scan goes on after the inserted text, so a replacement is never searched
// again; a hit ending exactly at `to` counts. Whole-word tests look at the
// characters just outside the range too. One edit (one undo step) for all
// hits. Returns the count; *rangeEnd gets the end of the range afterwards.
int ReplaceAll(TextBuffer& text, TextPos from, TextPos to, std::string_view find,
               std::string_view replacement, const SearchOptions& options,
               TextPos* rangeEnd = nullptr);

// "3 replacements made throughout document", "1 replacement made throughout selection".
std::string ReplaceAllMessage(int count, bool inSelection);

// The text window's filter: narrows the shown lines to those that contain a
// phrase, keeps the unfiltered text in memory, and restores it for a blank
// phrase. Filtering a filtered text narrows it further; the snapshot is the
// text as it was before the first filter.
class TextFilter {
public:
    enum class Outcome {
        Unchanged, // blank phrase while unfiltered
        Restored,  // blank phrase: the snapshot is back
        Filtered,  // every line looked at
        Stopped    // poll asked to stop; the lines found so far are shown
    };

    // Lines between two calls of poll; poll returning true stops the scan.
    static constexpr std::size_t kPollInterval = 8192;

    // Applies a phrase to text. The text's modified mark is kept as it was.
    Outcome Apply(TextBuffer& text, std::string_view phrase, bool caseSensitive,
                  const std::function<bool()>& poll = {});

    // Forgets the snapshot and the filtered state: the text now is another
    // text (a file opened in the window), which no blank phrase may replace
    // by the old one.
    void Reset();

    bool Filtered() const { return filtered_; }
    // True when the text changed since the snapshot was taken.
    bool Stale(const TextBuffer& text) const {
        return !haveSnapshot_ || text.Revision() != snapshotRevision_;
    }

private:
    std::vector<std::string> snapshot_;
    bool snapshotFinalBreak_ = false;
    bool haveSnapshot_ = false;
    std::uint64_t snapshotRevision_ = 0;
    bool filtered_ = false;
};

// The case rule of the filter: as typed when caseSensitive, else both sides
// lower-cased.
bool LineContains(std::string_view line, std::string_view phrase, bool caseSensitive);
