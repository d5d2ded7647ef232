// gensurvey: writes a synthetic survey's files into a folder, from a seed and
// sizes, so that examples and manual tests have files of any size whose exact
// contents are known.
//
//   gensurvey <folder> [--seed N] [--source-lines N] [--shots-per-line N]
//             [--receiver-lines N] [--receivers-per-line N] [--revision 1|2]
//             [--crlf] [--no-header]
//   gensurvey --demo <folder>
//
// Position files written: sources.s (SPS S records), receivers.r (SPS R
// records) and sources.p190 (P1/90 source records).
//
// --demo writes the whole demo survey (positions, picks, truth and project
// file; see synth/Synthdemo.h) into the folder; examples/demo is made with
//   gensurvey --demo examples/demo
#include "common/Fileutils.h"
#include "common/Stringutils.h"
#include "synth/Synthdemo.h"
#include "synth/Synthpositions.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

struct Options {
    std::string folder;
    bool demo = false;
    synth::PositionSurveyOptions survey;
    synth::PositionFileOptions files;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: gensurvey <folder> [--seed N] [--source-lines N] [--shots-per-line N]\n"
                 "                 [--receiver-lines N] [--receivers-per-line N] [--revision 1|2]\n"
                 "                 [--crlf] [--no-header]\n"
                 "       gensurvey --demo <folder>\n");
}

// False on an unknown option or a missing or bad value.
bool ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](int& out) {
            if (i + 1 >= argc)
                return false;
            out = TextToInt(argv[++i]);
            return out >= 0;
        };
        int n = 0;
        if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--crlf") {
            options.files.ending = synth::LineEnding::CRLF;
        } else if (arg == "--no-header") {
            options.files.header = false;
        } else if (arg == "--seed") {
            if (!value(n))
                return false;
            options.survey.seed = static_cast<uint64_t>(n);
        } else if (arg == "--source-lines") {
            if (!value(options.survey.sourceLines))
                return false;
        } else if (arg == "--shots-per-line") {
            if (!value(options.survey.shotsPerLine))
                return false;
        } else if (arg == "--receiver-lines") {
            if (!value(options.survey.receiverLines))
                return false;
        } else if (arg == "--receivers-per-line") {
            if (!value(options.survey.receiversPerLine))
                return false;
        } else if (arg == "--revision") {
            if (!value(n) || (n != 1 && n != 2))
                return false;
            options.files.revision = n;
        } else if (!arg.empty() && arg[0] != '-' && options.folder.empty()) {
            options.folder = std::string(arg);
        } else {
            return false;
        }
    }
    return !options.folder.empty();
}

bool WritePositionFiles(const Options& options, const synth::PositionSurvey& survey) {
    const std::string& folder = options.folder;
    return synth::WriteSpsSourceFile(JoinPath(folder, "sources.s"), survey.sources,
                                     options.files) &&
           synth::WriteSpsReceiverFile(JoinPath(folder, "receivers.r"), survey.receivers,
                                       options.files) &&
           synth::WriteP190SourceFile(JoinPath(folder, "sources.p190"), survey.sources,
                                      options.files);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        Usage();
        return 2;
    }
    if (options.demo) {
        std::string error;
        if (!synth::WriteDemoSurvey(options.folder, &error)) {
            std::fprintf(stderr, "gensurvey: %s\n", error.c_str());
            return 1;
        }
        std::printf("demo survey written to %s\n", options.folder.c_str());
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.folder, ec);
    if (!DirectoryExists(options.folder)) {
        std::fprintf(stderr, "gensurvey: cannot create folder %s\n", options.folder.c_str());
        return 1;
    }
    const synth::PositionSurvey survey = synth::GeneratePositionSurvey(options.survey);
    if (!WritePositionFiles(options, survey))
        return 1;
    std::printf("%zu sources, %zu receivers written to %s\n", survey.sources.size(),
                survey.receivers.size(), options.folder.c_str());
    return 0;
}
