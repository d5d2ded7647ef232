/*
 * Checks FindDown and FindUp on a TextBuffer with the match-case and whole-word options and with a
 * search limit. It also checks ReplaceAll over a range, including the count it returns, the range
 * end it reports, its message text and its single undo step. Finally it checks that TextFilter
 * narrows the buffer to matching lines, takes a snapshot when filtering begins, and restores that
 * snapshot on a blank filter or after a stop requested by the poll callback.
 */
#include "common/Textsearch.h"

#include <gtest/gtest.h>

namespace {

TextBuffer Make(std::string_view text) {
    TextBuffer t;
    t.SetText(text);
    return t;
}

TEST(TextSearch, FindDownAndUpWithCaseAndWholeWord) {
    // The third line holds two words that differ only in the case of their first byte, which is
    // above ASCII. This shows that case folding reaches beyond ASCII.
    const TextBuffer t = Make("Cat concat\ncat CAT_x cat.\n\xC4pfel \xE4pfel");
    struct Case {
        const char* name;
        bool down;
        TextPos from;
        const char* find;
        SearchOptions opt;
        std::optional<TextPos> hit;
    } cases[] = {
        {"down ignores case", true, {0, 0}, "cat", {}, TextPos{0, 0}},
        {"down match case skips Cat", true, {0, 0}, "cat", {true, false}, TextPos{0, 7}},
        {"down whole word skips concat", true, {0, 1}, "cat", {false, true}, TextPos{1, 0}},
        {"down whole word: _ is a word char", true, {1, 1}, "cat", {false, true}, TextPos{1, 10}},
        {"down starts at from", true, {1, 13}, "cat", {}, std::nullopt},
        {"down Latin-1 case fold", true, {0, 0}, "\xE4pfel", {}, TextPos{2, 0}},
        {"down Latin-1 match case", true, {0, 0}, "\xE4pfel", {true, false}, TextPos{2, 6}},
        {"up nearest before", false, {1, 10}, "cat", {}, TextPos{1, 4}},
        {"up hit may start just before", false, {1, 12}, "cat", {}, TextPos{1, 10}},
        {"up whole word", false, {1, 10}, "cat", {false, true}, TextPos{1, 0}},
        {"up match case crosses lines", false, {1, 0}, "Cat", {true, false}, TextPos{0, 0}},
        {"up may reach past the start", false, {0, 8}, "cat", {true, false}, TextPos{0, 7}},
        {"up nothing before start", false, {0, 0}, "cat", {}, std::nullopt},
        {"empty find", true, {0, 0}, "", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hit =
            c.down ? FindDown(t, c.from, c.find, c.opt) : FindUp(t, c.from, c.find, c.opt);
        // ASSERT ends the loop body before c.hit is dereferenced when only one side has a value.
        ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.name;
        if (hit) {
            EXPECT_EQ(hit->line, c.hit->line) << c.name;
            EXPECT_EQ(hit->col, c.hit->col) << c.name;
        }
    }
}

TEST(TextSearch, FindDownRespectsLimit) {
    const TextBuffer t = Make("abc abc");
    // The second "abc" ends at col 7, so a hit must end at or before the limit to count: {0, 7}
    // finds it and {0, 6} does not.
    EXPECT_EQ(FindDown(t, {0, 1}, "abc", {}, {0, 7})->col, 4u);
    EXPECT_FALSE(FindDown(t, {0, 1}, "abc", {}, {0, 6}).has_value());
}

TEST(TextSearch, ReplaceAllInSelectionIncludesHitEndingOnLastCharacter) {
    TextBuffer t = Make("ab ab\nab ab ab");
    // Selection from (0,3) to (1,5): covers "ab\nab ab", whose last hit ends on its last character.
    TextPos end;
    // The hits are at (0,3), (1,0) and (1,3). The selection end moves from col 5 to 5 + 2 * (3 -
    // 2) = 7, because two replacements on its line each grew by one character.
    const int n = ReplaceAll(t, {0, 3}, {1, 5}, "ab", "xyz", {}, &end);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(t.Text("\n"), "ab xyz\nxyz xyz ab");
    EXPECT_EQ(end, (TextPos{1, 7}));
    // The second argument picks "selection" or "document", and a count of exactly 1 takes the
    // singular form.
    EXPECT_EQ(ReplaceAllMessage(n, true), "3 replacements made throughout selection");
    EXPECT_EQ(ReplaceAllMessage(1, true), "1 replacement made throughout selection");
    EXPECT_EQ(ReplaceAllMessage(0, false), "0 replacements made throughout document");

    // One undo step brings all of them back.
    TextPos caret;
    ASSERT_TRUE(t.Undo(caret));
    EXPECT_EQ(t.Text("\n"), "ab ab\nab ab ab");
}

TEST(TextSearch, ReplaceAllNeverRescansItsReplacementAndSeesPastRangeEdges) {
    TextBuffer t = Make("aa aa");
    // The search resumes after each inserted "aa", so the four original hits give exactly four
    // replacements instead of repeating without end.
    EXPECT_EQ(ReplaceAll(t, t.Start(), t.End(), "a", "aa", {}), 4);
    EXPECT_EQ(t.Text("\n"), "aaaa aaaa");

    // Whole word: the selection "cat" inside "concat" is not a word, the one after is.
    TextBuffer w = Make("concat cat");
    // Whole-word matching looks at the 'n' just before the selection, so this "cat" is part of a
    // word and is not replaced.
    EXPECT_EQ(ReplaceAll(w, {0, 3}, {0, 6}, "cat", "dog", {false, true}), 0);
    EXPECT_EQ(ReplaceAll(w, {0, 0}, {0, 10}, "CAT", "dog", {false, true}), 1);
    EXPECT_EQ(w.Text("\n"), "concat dog");
    // With match case, "DOG" does not match the lowercase "dog" that was just written.
    EXPECT_EQ(ReplaceAll(w, {0, 0}, {0, 10}, "DOG", "x", {true, false}), 0);
    // An empty find string replaces nothing and leaves the text unchanged.
    EXPECT_EQ(ReplaceAll(w, {0, 0}, {0, 10}, "", "x", {}), 0);
}

TEST(TextSearch, ReplaceAllWithLineBreaksInTheTexts) {
    TextBuffer t = Make("ab\ncd\nab\ncd");
    // A find string with a break joins the lines it spans, and a replacement with a break splits
    // them again. Each ReplaceAll call is one undo step.
    EXPECT_EQ(ReplaceAll(t, t.Start(), t.End(), "b\nc", "X", {}), 2);
    EXPECT_EQ(t.Text("\n"), "aXd\naXd");
    EXPECT_EQ(ReplaceAll(t, t.Start(), t.End(), "X", "1\n2", {}), 2);
    EXPECT_EQ(t.Text("\n"), "a1\n2d\na1\n2d");
    TextPos caret;
    ASSERT_TRUE(t.Undo(caret));
    ASSERT_TRUE(t.Undo(caret));
    EXPECT_EQ(t.Text("\n"), "ab\ncd\nab\ncd");
    ASSERT_TRUE(t.Redo(caret));
    EXPECT_EQ(t.Text("\n"), "aXd\naXd");
}

TEST(TextSearch, FilterNarrowsAndBlankRestoresEverything) {
    TextBuffer t = Make("abc one\nABC two\nxyz three\nabc two\n");
    t.Replace({0, 0}, {0, 0}, "*"); // an edit before filtering: modified
    TextFilter f;
    // A blank filter while nothing is filtered takes no snapshot and reports Unchanged.
    EXPECT_EQ(f.Apply(t, "", false), TextFilter::Outcome::Unchanged);
    EXPECT_EQ(t.LineCount(), 4u);

    // The third argument is match case, so "ABC two" is dropped here but kept by the
    // case-insensitive filter below.
    EXPECT_EQ(f.Apply(t, "abc", true), TextFilter::Outcome::Filtered);
    EXPECT_EQ(t.Text("\n"), "*abc one\nabc two\n");
    EXPECT_TRUE(f.Filtered());
    EXPECT_TRUE(t.Modified()); // the mark is kept across the filter
    // Restoring does not undo the "*" edit, because it was made before the snapshot was taken.
    EXPECT_EQ(f.Apply(t, "", false), TextFilter::Outcome::Restored);

    EXPECT_EQ(f.Apply(t, "abc", false), TextFilter::Outcome::Filtered);
    EXPECT_EQ(t.LineCount(), 3u);
    EXPECT_EQ(f.Apply(t, "TWO", false), TextFilter::Outcome::Filtered);
    EXPECT_EQ(t.Text("\n"), "ABC two\nabc two\n");
    // A line edited away while filtered comes back with the snapshot.
    t.Replace({0, 0}, t.End(), "");
    EXPECT_EQ(f.Apply(t, "", true), TextFilter::Outcome::Restored);
    EXPECT_EQ(t.Text("\n"), "*abc one\nABC two\nxyz three\nabc two\n");
    EXPECT_FALSE(f.Filtered());

    // An edit after the restore is part of the next snapshot.
    t.Replace({2, 0}, {2, 3}, "abc");
    // "abc three" is in the new snapshot because the snapshot is taken when filtering starts, not
    // kept from the previous filter.
    EXPECT_EQ(f.Apply(t, "three", false), TextFilter::Outcome::Filtered);
    EXPECT_EQ(f.Apply(t, "", false), TextFilter::Outcome::Restored);
    EXPECT_EQ(t.Line(2), "abc three");
}

TEST(TextSearch, FilterStopsWhenPollSaysSo) {
    std::string text;
    for (int i = 0; i < 3 * static_cast<int>(TextFilter::kPollInterval); ++i)
        text += "line\n";
    TextBuffer t = Make(text);
    TextFilter f;
    int polls = 0;
    // The poll returns true on its second call. Since every line matches, the 2 * kPollInterval
    // lines left show how far the scan got before stopping, and the lines not yet scanned stay out
    // until the blank filter restores the snapshot.
    EXPECT_EQ(f.Apply(t, "line", true, [&] { return ++polls == 2; }), TextFilter::Outcome::Stopped);
    EXPECT_EQ(t.LineCount(), 2 * TextFilter::kPollInterval);
    EXPECT_EQ(f.Apply(t, "", true), TextFilter::Outcome::Restored);
    EXPECT_EQ(t.LineCount(), 3 * TextFilter::kPollInterval);
}

} // namespace
