/*
 * Checks that TextBuffer keeps a text's line breaks through loading and writing, that Replace,
 * Undo and Redo work across lines, and that range reads clamp. Positions are {line, col} pairs,
 * and Replace returns the position just after the inserted text. The last test feeds ReadTextLines
 * from a ByteReader that hands out small chunks, and compares its lines, final-break flag and CR
 * LF flag with SplitTextLines on the whole text.
 */
#include "common/Textbuffer.h"

#include "common/Fileutils.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(TextBuffer, LoadAndWriteKeepLineBreaks) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t lines;
        // The break written after the final line comes back only if the loaded bytes ended with
        // one. For example, "a\nb" gives two lines and no final break, and "" still gives one
        // empty line.
        std::string lf; // written back with "\n"
    } cases[] = {
        {"crlf with final break", "a\r\nb\r\n", 2, "a\nb\n"},
        {"no final break", "a\nb", 2, "a\nb"},
        {"empty", "", 1, ""},
        {"only a break", "\n", 1, "\n"},
        {"empty line inside", "a\n\nb\n", 3, "a\n\nb\n"},
        {"lone CR kept", "a\rb\n", 1, "a\rb\n"},
    };
    for (const auto& c : cases) {
        TextBuffer t;
        t.SetText(c.bytes);
        EXPECT_EQ(t.LineCount(), c.lines) << c.name;
        EXPECT_EQ(t.Text("\n"), c.lf) << c.name;
        // Loading a text is not an edit, so the buffer is not marked as modified.
        EXPECT_FALSE(t.Modified()) << c.name;
    }
    TextBuffer t;
    t.SetText("a\nb\n");
    // The break written out is chosen by the caller of Text, not by how the text was loaded.
    EXPECT_EQ(t.Text("\r\n"), "a\r\nb\r\n");
}

TEST(TextBuffer, ReplaceAcrossLinesAndUndo) {
    TextBuffer t;
    t.SetText("alpha\nbeta\ngamma");
    const auto rev = t.Revision();
    // Replace "pha\nbeta\nga" by "X\nY".
    TextPos end = t.Replace({0, 2}, {2, 2}, "X\nY");
    EXPECT_EQ(t.Text("\n"), "alX\nYmma");
    EXPECT_EQ(end, (TextPos{1, 1}));
    EXPECT_TRUE(t.Modified());
    EXPECT_GT(t.Revision(), rev);

    // Inserting line breaks grows the line list; CR LF typed in reads as LF.
    end = t.Replace({1, 0}, {1, 0}, "1\r\n2\n");
    EXPECT_EQ(t.Text("\n"), "alX\n1\n2\nYmma");
    // Both "\r\n" and "\n" count as one break each, so the insertion adds two lines. The returned
    // end is the start of the line that holds "Ymma".
    EXPECT_EQ(end, (TextPos{3, 0}));

    TextPos caret;
    ASSERT_TRUE(t.Undo(caret));
    EXPECT_EQ(t.Text("\n"), "alX\nYmma");
    ASSERT_TRUE(t.Undo(caret));
    EXPECT_EQ(t.Text("\n"), "alpha\nbeta\ngamma");
    // After undoing the first replace, the caret sits at the end of the range it had replaced, {2,
    // 2} in the original text.
    EXPECT_EQ(caret, (TextPos{2, 2}));
    EXPECT_FALSE(t.Undo(caret));
    ASSERT_TRUE(t.Redo(caret));
    EXPECT_EQ(t.Text("\n"), "alX\nYmma");
}

TEST(TextBuffer, TypingMergesIntoOneUndoStep) {
    TextBuffer t;
    TextPos p{};
    for (char c : std::string("abc"))
        p = t.Replace(p, p, std::string(1, c), TextBuffer::EditKind::Typing);
    // A typed line break starts a new undo step instead of joining the run of letters before it.
    p = t.Replace(p, p, "\n", TextBuffer::EditKind::Typing);
    EXPECT_EQ(t.Text("\n"), "abc\n");
    TextPos caret;
    ASSERT_TRUE(t.Undo(caret)); // the line break
    EXPECT_EQ(t.Text("\n"), "abc");
    ASSERT_TRUE(t.Undo(caret)); // the three letters at once
    EXPECT_EQ(t.Text("\n"), "");
}

TEST(TextBuffer, RangesClampAndAppendLines) {
    TextBuffer t;
    std::vector<std::string> add{"one", "two"};
    t.AppendLines(add);
    std::vector<std::string> more{"three"};
    t.AppendLines(more);
    // Each appended string becomes a line ending in a break, so two calls give three lines and a
    // final break.
    EXPECT_EQ(t.Text("\n"), "one\ntwo\nthree\n");
    EXPECT_EQ(t.Text({0, 1}, {99, 99}), "ne\ntwo\nthree");
    // Each break counts as one character: "ne\ntwo\nth" is 2 + 1 + 3 + 1 + 2 = 9.
    EXPECT_EQ(t.Distance({0, 1}, {2, 2}), 9u);
    // When the endpoints are given in reverse order, the range is still read from the earlier
    // position to the later one.
    EXPECT_EQ(t.Text({2, 2}, {0, 1}), "ne\ntwo\nth");
}

} // namespace

namespace {

// Hands out a text in chunks of a fixed size, so line breaks (and CR LF
// pairs) fall across chunk edges.
class ChunkReader final : public ByteReader {
public:
    ChunkReader(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}
    std::ptrdiff_t ReadBytes(char* buffer, std::size_t n) override {
        // k is limited by the request, the chunk size and what is left, so the reader returns 0
        // once all of text_ has been handed out.
        const std::size_t k = std::min({n, chunk_, text_.size() - at_});
        std::copy_n(text_.data() + at_, k, buffer);
        at_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

TEST(TextBuffer, ReadingLinesMatchesSplitting) {
    const std::string texts[] = {"",
                                 "\n",
                                 "a",
                                 "a\r\nb\r\n",
                                 "a\nb",
                                 "a\r",
                                 "x\r\n\r\ny\n\n",
                                 std::string(3000, 'q') + "\r\nz"};
    for (const std::string& text : texts) {
        bool finalBreak = false;
        const std::vector<std::string> expected = SplitTextLines(text, &finalBreak);
        for (std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1} << 20}) {
            ChunkReader reader(text, chunk);
            std::vector<std::string> lines;
            TextLayout layout;
            ASSERT_TRUE(ReadTextLines(reader, lines, layout));
            EXPECT_EQ(lines, expected) << text.substr(0, 20) << " chunk " << chunk;
            EXPECT_EQ(layout.finalLineBreak, finalBreak)
                << text.substr(0, 20) << " chunk " << chunk;
            // crlf is expected only when the first LF in the text follows a CR. For example,
            // "x\r\n\r\ny\n\n" gives true, and "a\r" gives false.
            EXPECT_EQ(layout.crlf, text.find("\r\n") != std::string::npos &&
                                       text.find('\n') == text.find("\r\n") + 1);
        }
    }
}

} // namespace
