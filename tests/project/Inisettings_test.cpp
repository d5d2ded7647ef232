/*
 * Checks App::IniSettings against files in a fresh temporary folder per test. Each test either
 * writes through a store or lays down raw text with WriteFile, then reopens the path, mostly with
 * the second constructor argument true, which the tests show keeps the store from ever writing.
 * Writes sit inside an inner block so the store is gone before the file is read back, and the
 * checks rely on the changes being on disk by then. Together the tests pin down numbered lists,
 * names matched without regard to case, quoted character fields, locale-free numbers, the order
 * kept on rewrite, and errors that are stored rather than thrown.
 */
#include "project/Inisettings.h"

#include "common/Stringutils.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>

using App::IniSettings;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Gives the section's key names in the order they stand in the file; the placement check reads
// that order to see where a rewritten list landed.
std::vector<std::string> ListKeys(const IniSettings& store, const std::string& section) {
    return store.KeyNames(section);
}

} // namespace

// Two passes shrink both lists, Files from 5 to 3 and Big from 120 to 10; the reopened store must
// hold only the new items, with no leftover Files_3, Files_4 or Big_10 to Big_119 that a later
// read could pick up.
TEST(IniSettings, RewrittenListsLeaveNoStaleNumberedKeys) {
    TempDir dir;
    const std::string path = dir.File("lists.ini");
    {
        IniSettings store(path);
        store.WriteString("S", "Before", "b");
        store.WriteStringList("S", "Files", {"a", "b", "c", "d", "e"});
        store.WriteString("S", "After", "z");
        // 120 items reach past index 99, so stale keys beyond the first hundred must go too, not
        // only those a read without a count would try.
        std::vector<std::string> big(120);
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = Format("n%zu", i);
        store.WriteStringList("S", "Big", big);
    }
    {
        IniSettings store(path);
        store.WriteStringList("S", "Files", {"x", "y", "z"});
        store.WriteStringList("S", "Big", std::vector<std::string>(10, "m"));
    }
    IniSettings store(path, true);
    std::vector<std::string> files, big;
    store.ReadStringList("S", "Files", files);
    store.ReadStringList("S", "Big", big);
    EXPECT_EQ(files, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(big.size(), 10u);
    for (int i = 3; i < 5; ++i)
        EXPECT_FALSE(store.ValueExists("S", Format("Files_%d", i)));
    for (int i = 10; i < 120; ++i)
        EXPECT_FALSE(store.ValueExists("S", Format("Big_%d", i))) << i;
    // The rewritten list stands where a fresh one would: after its count key.
    const std::vector<std::string> keys = ListKeys(store, "S");
    // Six keys: Before, the count and three items of Files, then After; the shrunken list stays
    // between its neighbours instead of moving to the end of the section.
    const std::vector<std::string> head(keys.begin(), keys.begin() + 6);
    EXPECT_EQ(head, (std::vector<std::string>{"Before", "Files_Count", "Files_0", "Files_1",
                                              "Files_2", "After"}));
}

TEST(IniSettings, ListReadsOnlyKeysPresentBelowTheCount) {
    TempDir dir;
    const std::string path = dir.File("gaps.ini");
    // No count: the first 100 numbered keys are tried, gaps close up, a
    // leading zero is not an index, names match without regard to case.
    WriteFile(path, "[S]\nL_0=a\nl_2=c\nL_02=bad\nL_100=beyond\n"
                    "[T]\nL_Count=2000000000\nL_1=one\nL_5=five\n"
                    "[U]\nL_Count=-3\nL_0=a\n"
                    "[V]\nL_Count=2\nL_0=7\nL_1=x\nL_2=9\n");
    IniSettings store(path, true);
    std::vector<std::string> s;
    // L_0 and l_2 are read, case ignored, and close up to {a, c}; L_02 is skipped for its leading
    // zero and L_100 lies past the 100 keys tried, indexes 0 to 99.
    store.ReadStringList("S", "L", s);
    EXPECT_EQ(s, (std::vector<std::string>{"a", "c"}));
    // A huge stored count is not walked: only keys present are read.
    store.ReadStringList("T", "L", s);
    EXPECT_EQ(s, (std::vector<std::string>{"one", "five"}));
    // A negative count gives an empty list even though L_0 is present.
    store.ReadStringList("U", "L", s);
    EXPECT_TRUE(s.empty());
    // Starting with 42 shows the list is replaced, not appended to.
    std::vector<int32_t> ints{42};
    // Count 2 reads L_0 and L_1 only: 7, then 0 for the unreadable x; L_2=9 lies past the count
    // and is ignored.
    store.ReadIntList("V", "L", ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{7, 0}));
}

TEST(IniSettings, KeyExistsForPlainKeyOrFirstNumberedKey) {
    TempDir dir;
    IniSettings store(dir.File("k.ini"));
    // An empty value still makes the key exist.
    store.WriteString("S", "Plain", "");
    store.WriteStringList("S", "List", {"a"});
    store.WriteStringList("S", "Empty", {});
    EXPECT_TRUE(store.KeyExists("S", "Plain"));
    EXPECT_TRUE(store.KeyExists("s", "LIST"));
    // KeyExists finds List through List_0, while ValueExists sees no plain List key.
    EXPECT_FALSE(store.ValueExists("S", "List"));
    // A list with no items has no Empty_0, so no key of that name exists.
    EXPECT_FALSE(store.KeyExists("S", "Empty"));
    EXPECT_FALSE(store.KeyExists("S", "Missing"));
    EXPECT_FALSE(store.KeyExists("Other", "Plain"));
    // Deletion also ignores the case of the key name.
    store.DeleteKey("S", "plain");
    EXPECT_FALSE(store.KeyExists("S", "Plain"));
}

TEST(IniSettings, QuotedCharFieldsKeepBlanksAndReadsTruncate) {
    TempDir dir;
    const std::string path = dir.File("q.ini");
    {
        IniSettings store(path);
        // With the quote flag the value stands between << and >>, so the two blanks survive; an
        // empty value becomes <<>>.
        store.WriteChars("F", "Blanks", "  ", true);
        store.WriteChars("F", "Empty", "", true);
        // The text stops at its embedded NUL, so only ab is written.
        store.WriteChars("F", "Plain", std::string_view("ab\0cd", 5), false);
    }
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("Blanks=<<  >>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Empty=<<>>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Plain=ab\r\n"), std::string::npos) << text;

    // The appended section uses bare LF line ends, which the reader accepts as well as CR LF.
    WriteFile(path, text + "[G]\nLeft=<<abc\nRight=abc>>\nLong=" + std::string(20, 'q') + "\n");
    IniSettings store(path, true);
    char buf[8];
    store.ReadChars("F", "Blanks", "", buf, sizeof buf, true);
    EXPECT_STREQ(buf, "  ");
    store.ReadChars("F", "Empty", "x", buf, sizeof buf, true);
    EXPECT_STREQ(buf, "");
    // With the flag set, a lone opening or closing marker is stripped too; a read without the flag
    // keeps it.
    store.ReadChars("G", "Left", "", buf, sizeof buf, true);
    EXPECT_STREQ(buf, "abc");
    store.ReadChars("G", "Right", "", buf, sizeof buf, true);
    EXPECT_STREQ(buf, "abc");
    store.ReadChars("G", "Right", "", buf, sizeof buf, false);
    EXPECT_STREQ(buf, "abc>>");
    // The default goes through the same unquoting as a stored value.
    store.ReadChars("G", "Missing", "<<dflt>>", buf, sizeof buf, true);
    EXPECT_STREQ(buf, "dflt");
    // Twenty q characters into an 8-byte buffer leave 7 characters and the terminating NUL.
    store.ReadChars("G", "Long", "", buf, sizeof buf, true);
    EXPECT_STREQ(buf, "qqqqqqq");
}

TEST(IniSettings, NumbersAreLocaleFreeAndUnreadableTextsFollowTheirRules) {
    TempDir dir;
    const std::string path = dir.File("n.ini");
    // A desktop locale with a decimal comma must not change the file.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    {
        IniSettings store(path);
        // Each call fixes its decimals: 0.1f at 3 gives 0.100, 9999.0f at 2 gives 9999.00.
        store.WriteFloat("N", "F", 0.1f, 3);
        store.WriteFloat("N", "Big", 9999.0f, 2);
        // -0.001 rounds to zero at 2 decimals and is written 0.00 with no minus sign; a NaN is
        // written as 0.00 as well.
        store.WriteFloat("N", "NegZero", -0.001f, 2);
        // 350.25 at one decimal is written 350.2, and that is what reads back.
        store.WriteDouble("N", "D", 350.25, 1);
        store.WriteDouble("N", "Nan", std::nan(""), 2);
        store.WriteShort("N", "Short", -1234);
        store.WriteBool("N", "True", true);
        store.WriteInteger("N", "Int", -2147483647 - 1);
    }
    // The C locale is back before the file is read and parsed.
    if (german)
        std::setlocale(LC_ALL, "C");
    const std::string text = ReadFile(path);
    for (const char* line :
         {"F=0.100\r\n", "Big=9999.00\r\n", "NegZero=0.00\r\n", "D=350.2\r\n", "Nan=0.00\r\n",
          "Short=-1234\r\n", "True=1\r\n", "Int=-2147483648\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    // Raw values for the read rules: text, empty, blank, trailing letters, a number beyond float
    // range, a number padded with blanks.
    WriteFile(path, text + "[X]\nAbc=abc\nEmpty=\nBlank=  \nInt=12abc\nTwo=2\nWide=70000\n"
                           "Huge=1e300\nSpaced= 17 \n");
    IniSettings store(path, true);
    EXPECT_FLOAT_EQ(store.ReadFloat("N", "F", 5), 0.1f);
    EXPECT_DOUBLE_EQ(store.ReadDouble("N", "D", 5), 350.2);
    EXPECT_EQ(store.ReadShort("N", "Short", 0), -1234);
    EXPECT_EQ(store.ReadInteger("N", "Int", 0), -2147483647 - 1);
    // An unreadable double gives 0, an unreadable float its default.
    EXPECT_EQ(store.ReadDouble("X", "Abc", 350), 0.0);
    EXPECT_EQ(store.ReadFloat("X", "Abc", 10), 10.0f);
    // 1e300 is beyond float range, so the float read falls back to its default.
    EXPECT_EQ(store.ReadFloat("X", "Huge", 10), 10.0f);
    // Empty, blank and absent values all give the default, for doubles and floats alike.
    EXPECT_EQ(store.ReadDouble("X", "Empty", 350), 350.0);
    EXPECT_EQ(store.ReadDouble("X", "Blank", 350), 350.0);
    EXPECT_EQ(store.ReadDouble("X", "Missing", 350), 350.0);
    EXPECT_EQ(store.ReadFloat("X", "Empty", 10), 10.0f);
    // Trailing letters make 12abc unreadable as a whole, giving the default 7, while the blanks
    // around 17 are trimmed.
    EXPECT_EQ(store.ReadInteger("X", "Int", 7), 7);
    EXPECT_EQ(store.ReadInteger("X", "Spaced", 7), 17);
    // Any nonzero number reads true; a non-number gives the default either way.
    EXPECT_EQ(store.ReadBool("X", "Two", false), true);
    EXPECT_EQ(store.ReadBool("X", "Abc", true), true);
    EXPECT_EQ(store.ReadBool("X", "Abc", false), false);
    // 70000 wraps to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(store.ReadShort("X", "Wide", 0), static_cast<int16_t>(70000 - 65536));
}

TEST(IniSettings, OpeningNeverWritesAndRewriteKeepsOrder) {
    TempDir dir;
    const std::string path = dir.File("order.ini");
    // Text before any section, a comment, a blank line, spaces around = and a repeated Y key, all
    // of which the rewrite must handle.
    const std::string original = "junk before sections\n[Second]\nb=2\na=1\n; note\n\n"
                                 "[first]\nZ = 26\nY=25\nY=ignored duplicate\n";
    WriteFile(path, original);
    {
        IniSettings writable(path);
        EXPECT_TRUE(writable.Ok());
        // Section and key names match without regard to case, and the first of the two Y lines
        // wins.
        EXPECT_EQ(writable.ReadString("FIRST", "z", ""), "26");
        EXPECT_EQ(writable.ReadString("first", "Y", ""), "25");
    }
    EXPECT_EQ(ReadFile(path), original) << "a store without changes must not write";
    {
        IniSettings store(path);
        store.WriteString("first", "y", "new");
        store.WriteString("Third", "k", "v");
        store.WriteString("SECOND", "c", "3");
    }
    // The rewrite drops the leading junk, the comment, the blank line and the second Y, trims the
    // spaces around =, keeps each section's first spelling with a blank line after it, adds a new
    // key at the end of its section and a new section last.
    EXPECT_EQ(ReadFile(path), "[Second]\r\nb=2\r\na=1\r\nc=3\r\n\r\n"
                              "[first]\r\nZ=26\r\nY=new\r\n\r\n"
                              "[Third]\r\nk=v\r\n\r\n");
}

TEST(IniSettings, ReadOnlyStoreNeverWritesAndWritableStoreCreatesFolders) {
    TempDir dir;
    const std::string nested = (dir.Path() / "a" / "b" / "c.ini").string();
    {
        // Read-only: the write is held in memory, so it reads back and Flush reports success, yet
        // no folder or file appears.
        IniSettings store(nested, true);
        store.WriteString("S", "k", "v");
        EXPECT_TRUE(store.Ok());
        EXPECT_TRUE(store.Flush());
        EXPECT_EQ(store.ReadString("S", "k", ""), "v");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a"));

    const std::string existing = dir.File("ro.ini");
    WriteFile(existing, "[S]\nk=old\n");
    {
        IniSettings store(existing, true);
        store.WriteString("S", "k", "new");
    }
    EXPECT_EQ(ReadFile(existing), "[S]\nk=old\n");

    {
        // A writable store makes the missing folders on opening but leaves the file until
        // something is written.
        IniSettings store(nested);
        EXPECT_TRUE(store.Ok());
        EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "a" / "b"));
        EXPECT_FALSE(std::filesystem::exists(nested)) << "nothing is written on opening";
        store.WriteInteger("S", "k", 5);
    }
    EXPECT_EQ(ReadFile(nested), "[S]\r\nk=5\r\n\r\n");
}

TEST(IniSettings, FailuresAreKeptNotThrown) {
    TempDir dir;
    const std::string blocker = dir.File("plain.txt");
    WriteFile(blocker, "I am a file");
    // A store whose folder is a regular file cannot open.
    IniSettings store(blocker + "/sub/x.ini");
    EXPECT_FALSE(store.Ok());
    EXPECT_FALSE(store.HasFile());
    EXPECT_FALSE(store.Error().empty());
    EXPECT_NE(store.ErrorNumber(), 0);
    // After the failure, writes are dropped, reads give the default and Flush reports false.
    store.WriteString("S", "k", "v");
    EXPECT_EQ(store.ReadString("S", "k", "dflt"), "dflt");
    EXPECT_FALSE(store.Flush());

    // A store on a folder cannot read it.
    IniSettings onFolder(dir.Path().string(), true);
    EXPECT_FALSE(onFolder.Ok());
    EXPECT_EQ(ReadFile(blocker), "I am a file");
}

TEST(IniSettings, ValuesStayOnOneLine) {
    TempDir dir;
    const std::string path = dir.File("l.ini");
    {
        IniSettings store(path);
        store.WriteString("S", "k", "a\r\n[Evil]\nx=1");
    }
    IniSettings store(path, true);
    EXPECT_EQ(store.SectionNames(), std::vector<std::string>{"S"});
    // CR and LF each become one blank, so the value stays on one line and [Evil] never starts a
    // section of its own.
    EXPECT_EQ(store.ReadString("S", "k", ""), "a  [Evil] x=1");
}
