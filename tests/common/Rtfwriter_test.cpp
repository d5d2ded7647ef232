/*
 * Compares PlainTextToRtf's output with an exact RTF string: a Courier New font table and one
 * colour, each line a paragraph closed by \par and CRLF, braces and backslashes escaped, a tab as
 * \tab and byte 0xE9 as \'e9.
 */
#include "common/Rtfwriter.h"

#include <gtest/gtest.h>

TEST(RtfWriter, TwoLineText) {
    const std::string rtf = PlainTextToRtf({"Line 1 {a}", "\tC:\\x \xE9"}, true);
    EXPECT_EQ(rtf, "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset0 "
                   "Courier New;}}\r\n"
                   "{\\colortbl ;\\red0\\green0\\blue0;}\r\n"
                   "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs20 Line 1 \\{a\\}\\par\r\n"
                   "\\tab C:\\\\x \\'e9\\par\r\n"
                   "}\r\n");
    // Without a final line break the last paragraph mark is left out.
    const std::string open = PlainTextToRtf({"a", "b"}, false);
    EXPECT_NE(open.find("a\\par\r\nb}"), std::string::npos) << open;
}
