/*
 * Tests the file-page helpers: folder listings set beside the used-file list with missing marks
 * kept in step with the disk, sorting by column, receiver indexes taken from typed answers and
 * from file records, data formats given to included files with reuse and renumbering, and
 * transponder captions in shrinking forms. The small helpers build used-file items and named
 * formats. Each test makes its own temporary folder or vectors, so no state passes between tests.
 */
#include "app/Filepagelists.h"

#include "project/Lodrexprojectmanager.h"
#include "testsupport/Testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Builds a used-file entry with the given name and format number, 1 unless said otherwise.
UsedFileItem Used(const std::string& name, int32_t format = 1) {
    UsedFileItem item;
    item.name = name;
    item.format = format;
    return item;
}

// snprintf cuts the text to the buffer and ends it with a terminator, so any length of text is
// stored without overflow.
fbformat_struct FormatNamed(const char* text) {
    fbformat_struct f;
    std::snprintf(f.format, sizeof f.format, "%s", text);
    return f;
}

// Gathers the format numbers in list order, so one vector comparison checks every file's
// assignment.
std::vector<int32_t> Formats(const UsedFileList& used) {
    std::vector<int32_t> numbers;
    for (const UsedFileItem& item : used)
        numbers.push_back(item.format);
    return numbers;
}

TEST(FilePageLists, FolderListingKeepsUsedFilesAndMarksVanishedOnes) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("b.S"), "S1\n");
    testsupport::WriteFile(dir.File("a.S"), "S12\n");
    testsupport::WriteFile(dir.File("B.s"), "");
    std::filesystem::create_directory(dir.Path() / "sub");
    const std::string folder = dir.Path().string();

    // The order expected is byte order, with upper case before lower: "B.s", then "a.S", then
    // "b.S"; "S12\n" is 4 bytes.
    std::vector<FolderFile> listing = ListFolder(folder);
    ASSERT_EQ(listing.size(), 3u); // the sub-folder is not a file
    EXPECT_EQ(listing[0].name, "B.s");
    EXPECT_EQ(listing[1].name, "a.S");
    EXPECT_EQ(listing[1].size, 4u);

    // A used file that is not there stays, marked missing, with its format.
    UsedFileList used = {Used("a.S"), Used("gone.S", 2)};
    // The folder list leaves out names already used, so "a.S" is absent, while the used entry
    // "gone.S" is kept and only marked.
    std::vector<FolderFile> folderList = FolderListBesideUsed(folder, listing, used);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_FALSE(used[0].missing);
    EXPECT_TRUE(used[1].missing);
    EXPECT_EQ(used[1].format, 2);
    ASSERT_EQ(folderList.size(), 2u); // "B.s" and "b.S": names differ by case only
    EXPECT_EQ(folderList[0].name, "B.s");
    EXPECT_EQ(folderList[1].name, "b.S");

    std::filesystem::remove(dir.File("a.S"));
    testsupport::WriteFile(dir.File("gone.S"), "back");
    // After a.S is removed and gone.S comes back, the two missing marks swap on the next listing.
    folderList = FolderListBesideUsed(folder, ListFolder(folder), used);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_TRUE(used[0].missing);
    EXPECT_FALSE(used[1].missing);
    int error = -1;
    EXPECT_TRUE(ListFolder(dir.File("missing"), &error).empty());
    EXPECT_EQ(error, 0); // not there: an empty list, no error
}

TEST(FilePageLists, MissingMarksFollowTheDisk) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("here.txt"), "x");
    const std::string folder = dir.Path().string();
    UsedFileList used = {Used("here.txt"), Used("gone.txt")};
    used[0].missing = true; // marked when it was away
    // Returns true only when some mark changed, which is what the second call checks.
    EXPECT_TRUE(MarkMissingUsedFiles(folder, used));
    EXPECT_FALSE(used[0].missing);
    EXPECT_TRUE(used[1].missing);
    EXPECT_FALSE(MarkMissingUsedFiles(folder, used)); // nothing changed since
    testsupport::WriteFile(dir.File("gone.txt"), "y");
    std::filesystem::remove(dir.File("here.txt"));
    EXPECT_TRUE(MarkMissingUsedFiles(" " + folder + " ", used)); // the folder as typed
    EXPECT_TRUE(used[0].missing);
    EXPECT_FALSE(used[1].missing);
}

TEST(FilePageLists, ColumnsCompareByValue) {
    FolderFile early{"b", 86400 * 40, 10}; // 10 February
    FolderFile late{"a", 86400 * 5, 9};    // 6 January: day-first text would sort it after
    EXPECT_GT(CompareFileColumn(kColumnModified, early, late, 0, 0), 0);
    EXPECT_GT(CompareFileColumn(kColumnName, early, late, 0, 0), 0);
    EXPECT_GT(CompareFileColumn(kColumnSize, early, late, 0, 0), 0);
    // The last two arguments are compared for the number column; 2 against 10 gives a negative
    // result.
    EXPECT_LT(CompareFileColumn(kColumnNumber, early, late, 2, 10), 0);
    // Names compare by byte, not folded to one case, so "B" comes before "a", as in the folder
    // listing.
    EXPECT_LT(CompareFileColumn(kColumnName, FolderFile{"B", 0, 0}, FolderFile{"a", 0, 0}, 0, 0),
              0);
    // Only the length of the text is pinned, 17 characters, not its layout.
    EXPECT_EQ(FormatModifiedTime(0).size(), 17u);
}

// Letters map case-insensitively to 10 to 35 and digits to themselves; a leading space is skipped
// and trailing characters after a number are ignored, while values over 35, zero, negatives, empty
// text and symbols give 0.
TEST(FilePageLists, ReceiverIndexAnswers) {
    const struct {
        const char* answer;
        int32_t index;
    } cases[] = {{"c", 12}, {"C", 12}, {"A", 10}, {"Z", 35}, {"7", 7}, {" 35", 35},
                 {"36", 0}, {"0", 0},  {"", 0},   {"-3", 0}, {"!", 0}, {"12x", 12}};
    for (const auto& c : cases)
        EXPECT_EQ(ReceiverIndexFromAnswer(c.answer), c.index) << c.answer;
}

TEST(FilePageLists, FirstRecordAndReceiverIndexOfFile) {
    testsupport::TempDir dir;
    const std::string digit = dir.File("r3.R");
    // CRLF line ends: the record is expected back without its carriage return.
    testsupport::WriteFile(digit, "H26 header\r\nR      1001.00      2001.00  3 more\r\nR2\r\n");
    const std::string letter = dir.File("rA.R");
    testsupport::WriteFile(letter, "R      1001.00      2001.00  A\n");

    std::string line = "kept";
    ASSERT_TRUE(ReadFirstRecord(digit, 'R', line));
    EXPECT_EQ(line, "R      1001.00      2001.00  3 more");
    EXPECT_FALSE(ReadFirstRecord(digit, 'S', line));
    // Neither a record letter that is not found nor a missing file changes the line passed in.
    EXPECT_FALSE(ReadFirstRecord(dir.File("none.R"), 'R', line));
    EXPECT_EQ(line, "R      1001.00      2001.00  3 more");

    // The letter A in the record yields 1 here, not the 10 that the answer "A" gives.
    EXPECT_EQ(FirstReceiverIndexOfFile(letter), 1);
}

TEST(FilePageLists, IncludedFilesGetAFormatOnlyWhenTheyHaveNone) {
    // One old file with format 2 is selected; three new files come in.
    UsedFileList used = {Used("new1", 0), Used("old", 2), Used("new2", 0), Used("new3", 0)};
    // With new files included, the targets are the files that have no format yet (format 0), in
    // list order; the selected old file keeps its format 2.
    DataFormatTarget target = DataFormatTargets(used, {false, true}, true);
    EXPECT_EQ(target.formatIndex, 0); // the first selected or unformatted file is a new one
    EXPECT_EQ(target.files, (std::vector<std::string>{"new1", "new2", "new3"}));

    used = {Used("old", 2), Used("new1", 0)};
    target = DataFormatTargets(used, {true}, true);
    EXPECT_EQ(target.formatIndex, 1);
    EXPECT_EQ(target.files, (std::vector<std::string>{"new1"}));

    // The Format button: the selected files only.
    target = DataFormatTargets(used, {false, true}, false);
    // With new files not included, only the selected files are targets, and an empty selection
    // gives no files.
    EXPECT_EQ(target.formatIndex, 0);
    EXPECT_EQ(target.files, (std::vector<std::string>{"new1"}));
    EXPECT_TRUE(DataFormatTargets(used, {}, false).files.empty());
}

TEST(FilePageLists, ApplyingAFormatReusesDropsAndRenumbers) {
    std::vector<fbformat_struct> formats = {FormatNamed("one"), FormatNamed("two")};
    UsedFileList used = {Used("a", 1), Used("b", 2), Used("c", 1)};

    // Equal to format 2: reused; format 1 is then unused, dropped, and 2 becomes 1.
    EXPECT_EQ(ApplyDataFormat(used, formats, {"a", "c"}, FormatNamed("two")), 1);
    EXPECT_EQ(Formats(used), (std::vector<int32_t>{1, 1, 1}));
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_STREQ(formats[0].format, "two");

    // A new format is appended; files removed meanwhile are passed over.
    EXPECT_EQ(ApplyDataFormat(used, formats, {"b", "gone"}, FormatNamed("three")), 2);
    EXPECT_EQ(Formats(used), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(formats.size(), 2u);

    // Line override: equal only with the same line number.
    fbformat_struct lineA = FormatNamed("two");
    lineA.override_line = true;
    lineA.line_number = 5;
    // Overriding the line makes it differ from format "two", so it is appended as 3.
    EXPECT_EQ(ApplyDataFormat(used, formats, {"a"}, lineA), 3);
    lineA.line_number = 6;
    // Only "a" held format 3, so giving it a new one leaves 3 unused; that one is dropped and the
    // new format takes number 3, so there are still three formats.
    EXPECT_EQ(ApplyDataFormat(used, formats, {"a"}, lineA), 3); // the old one was dropped
    EXPECT_EQ(formats.size(), 3u);
    EXPECT_EQ(formats[2].line_number, 6);

    // An empty format list falls back to the project manager's default format.
    EXPECT_STREQ(DataFormatAt({}, 0).format, ProjectManager::DefaultFbFormat().format);
}

TEST(FilePageLists, TransponderCaption) {
    receiver_struct t;
    t.line = 1001;
    t.number = 12;
    EXPECT_EQ(TransponderCaption(t), "Line 1001 Transponder 12");
    // An integer line prints with no fraction; a fractional line keeps its decimals.
    t.line = 1001.5;
    EXPECT_EQ(TransponderCaption(t), "Line 1001.5 Transponder 12");
}

// Shorter captions shorten the words, never the numbers, and the longest
// form that fits is taken.
TEST(FilePageLists, ShortTransponderCaptionsKeepBothNumbersWhole) {
    receiver_struct t;
    t.line = 5001.25;
    t.number = 1001;
    const char* const expected[] = {"Line 5001.25 Transponder 1001", "Line 5001.25 Tr. 1001",
                                    "L 5001.25 T 1001", "5001.25 1001"};
    ASSERT_EQ(std::size(expected), static_cast<std::size_t>(kTransponderCaptionForms));
    for (int form = 0; form < kTransponderCaptionForms; ++form) {
        EXPECT_EQ(TransponderCaptionForm(t, form), expected[form]) << form;
        if (form > 0) {
            EXPECT_LT(TransponderCaptionForm(t, form).size(),
                      TransponderCaptionForm(t, form - 1).size());
        }
    }
    // Form numbers past the end give the last form, and negative numbers give the first.
    EXPECT_EQ(TransponderCaptionForm(t, kTransponderCaptionForms), expected[3]);
    EXPECT_EQ(TransponderCaptionForm(t, -1), expected[0]);

    // One width per form, longest first; the first form whose width is no more than the room is
    // chosen. For example, room 199 is too small for 200 but takes 150, giving form 1; room 40
    // fits none and gives the last, form 2.
    const std::vector<int> widths = {200, 150, 100};
    const std::pair<int, int> fits[] = {{400, 0}, {200, 0}, {199, 1}, {150, 1},
                                        {120, 2}, {100, 2}, {40, 2}};
    for (const auto& [room, form] : fits)
        EXPECT_EQ(FittingCaptionForm(widths, room), form) << room;
    EXPECT_EQ(FittingCaptionForm({}, 10), 0);
}

} // namespace
