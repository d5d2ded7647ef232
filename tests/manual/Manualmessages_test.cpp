// The manual's Messages section quotes the program's messages word for word:
// every text it sets as code (a fenced block for a message of several lines,
// a code span for one line) must be one the program's sources build. A part
// that the program fills in at run time is written <like this> in the manual;
// the texts between such parts must each stand in one string of the sources
// (adjacent literals joined, escapes read), so a message changed in the code
// and not in the manual, or the other way round, fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The string literals of one C++ source, adjacent ones (with only blanks or
// comments between them) joined into one, their escapes read. Character
// literals and comments are passed over; raw strings do not hold messages.
void CollectStringLiterals(const std::string& s, std::vector<std::string>& out) {
    std::size_t i = 0;
    bool joining = false; // the last token was a string literal
    const auto skipComment = [&s, &i]() {
        if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            i = i == std::string::npos ? s.size() : i;
            return true;
        }
        if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i + 2);
            i = i == std::string::npos ? s.size() : i + 2;
            return true;
        }
        return false;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (skipComment())
            continue;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '\'') {
            // A character literal ('"', '\'', 'x'); also a digit separator,
            // which is harmless here.
            i += s.compare(i, 2, "'\\") == 0 ? 4 : 3;
            joining = false;
            continue;
        }
        if (c != '"') {
            ++i;
            joining = false;
            continue;
        }
        std::string text;
        for (++i; i < s.size() && s[i] != '"'; ++i) {
            if (s[i] != '\\' || i + 1 >= s.size()) {
                text += s[i];
                continue;
            }
            const char e = s[++i];
            text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        ++i;
        if (joining)
            out.back() += text;
        else
            out.push_back(text);
        joining = true;
    }
}

std::vector<std::string> ProgramStrings() {
    std::vector<std::string> strings;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(LODREX_SOURCE_DIR) / "src")) {
        const fs::path& p = entry.path();
        if (entry.is_regular_file() && (p.extension() == ".cpp" || p.extension() == ".h"))
            CollectStringLiterals(ReadText(p), strings);
    }
    return strings;
}

// The section of the manual whose heading names the messages, up to the next
// heading of its level.
std::string MessagesSection(const std::string& manual) {
    const std::regex heading(R"((^|\n)## [^\n]*Messages[^\n]*\n)");
    std::smatch m;
    if (!std::regex_search(manual, m, heading))
        return {};
    const std::size_t start = static_cast<std::size_t>(m.position(0) + m.length(0));
    const std::size_t end = manual.find("\n## ", start);
    return manual.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The texts the section sets as code: each fenced block whole (its lines
// joined by line breaks), and each code span of the paragraphs between them
// (a span may run over a line break, which reads as a blank).
std::vector<std::string> QuotedMessages(const std::string& section) {
    std::vector<std::string> quoted;
    std::string paragraph;
    const auto flushParagraph = [&quoted, &paragraph]() {
        for (std::size_t open = paragraph.find('`'); open != std::string::npos;) {
            const std::size_t close = paragraph.find('`', open + 1);
            if (close == std::string::npos)
                break;
            quoted.push_back(paragraph.substr(open + 1, close - open - 1));
            open = paragraph.find('`', close + 1);
        }
        paragraph.clear();
    };
    std::istringstream lines(section);
    std::string line;
    bool inBlock = false;
    std::string block;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            flushParagraph();
            if (inBlock)
                quoted.push_back(block);
            inBlock = !inBlock;
            block.clear();
        } else if (inBlock) {
            block += (block.empty() ? "" : "\n") + line;
        } else if (line.find_first_not_of(" \t") == std::string::npos) {
            flushParagraph();
        } else {
            paragraph += (paragraph.empty() ? "" : " ") + line;
        }
    }
    flushParagraph();
    return quoted;
}

// The fixed parts of a quoted message: the texts around its <placeholders>.
std::vector<std::string> FixedParts(const std::string& message) {
    std::vector<std::string> parts;
    const std::regex placeholder("<[^<>\n]+>");
    std::sregex_token_iterator it(message.begin(), message.end(), placeholder, -1), end;
    for (; it != end; ++it)
        if (!it->str().empty())
            parts.push_back(it->str());
    return parts;
}

} // namespace

TEST(ManualMessages, EveryQuotedMessageIsOneTheProgramShows) {
    const std::string manual =
        ReadText(fs::path(LODREX_SOURCE_DIR) / "manual" / "Lodrex_Manual.md");
    const std::string section = MessagesSection(manual);
    ASSERT_FALSE(section.empty()) << "the manual has no Messages section";
    const std::vector<std::string> quoted = QuotedMessages(section);
    ASSERT_FALSE(quoted.empty()) << "the Messages section quotes no message as code";

    const std::vector<std::string> program = ProgramStrings();
    for (const std::string& message : quoted) {
        for (const std::string& part : FixedParts(message)) {
            bool found = false;
            for (const std::string& s : program)
                if (s.find(part) != std::string::npos) {
                    found = true;
                    break;
                }
            EXPECT_TRUE(found) << "the manual quotes \"" << message
                               << "\", but no text of the program holds \"" << part << "\"";
        }
    }

    // The messages a new user meets first are explained (the first-start box
    // with the name and the reason it shows then), and so are those a user
    // meets when inputs go missing, a format or a file does not fit, a project
    // is deleted, a reading is stopped or an option changes during a run.
    const char* const firstMet[] = {
        "fb.prm - No such file or directory",
        "Data file format specification is incomplete\nFormat:",
        "At least one data file has no format defined.",
        "No output components configured",
        "One or more transponders have been moved to conform to maximum separation constraint.",
        "Moved file ",
        "The inputs cannot be read: files of the project are missing.",
        " file not found: ",
        "Connect the folder, or remove the files from the \"Files Used\" lists.",
        "holds no record of its data format: none of its lines could be read with it.",
        "No valid receiver records",
        "will be deleted",
        "No preplot position for transponder: ",
        "The reading was stopped: ",
        "A delimited format needs its field delimiter.",
        "Changed options apply when the computation pauses or ends",
    };
    for (const char* text : firstMet)
        EXPECT_NE(section.find(text), std::string::npos)
            << "the Messages section does not show \"" << text << "\"";
}

TEST(ManualMessages, TheCheckReadsMessagesAsTheSourcesBuildThem) {
    // Adjacent literals join, escapes are read, comments and character
    // literals are not strings.
    std::vector<std::string> strings;
    CollectStringLiterals(
        "// \"not this\"\nf(\"One\\n\" /* x */ \"two \\\"q\\\"\", '\"', \"a\\\\b\");", strings);
    EXPECT_EQ(strings, (std::vector<std::string>{"One\ntwo \"q\"", "a\\b"}));

    const std::string section = "Intro `Short one` text, `a long\none` too.\n\n```\nLine one\n\n"
                                "Line <n> three\n```\n";
    EXPECT_EQ(QuotedMessages(section),
              (std::vector<std::string>{"Short one", "a long one", "Line one\n\nLine <n> three"}));
    EXPECT_EQ(FixedParts("File: <path> - <reason>"), (std::vector<std::string>{"File: ", " - "}));
}
