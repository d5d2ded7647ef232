#pragma once
// Synthetic survey geometry and its position files: source lines with shots
// at known times and receiver lines with preplot positions, generated from a
// seed, and the SPS 1.0 / 2.1 S and R files and P1/90 source files written
// from them. Every value is chosen on the grid its fields can hold (0.1 m for
// coordinates, whole metres for water depth, whole seconds), so what a reader
// gives back can be compared exactly with what was generated.
#include "input/Fbfiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace synth {

struct PositionSurveyOptions {
    uint64_t seed = 1;
    int sourceLines = 4;
    int shotsPerLine = 50;
    int receiverLines = 3;
    int receiversPerLine = 40;
    // Share of receiver points written with several index entries (2 or 3).
    double multiIndexShare = 0.1;
    // Share of receivers whose water-depth field is left blank.
    double blankDepthShare = 0.05;
    int firstDay = 120; // day of year of the first shot
};

struct PositionSurvey {
    // Shots in time order: line, point, easting, northing, water depth, day,
    // seconds set; everything else cleared.
    SourceVector sources;
    // Preplot receivers in line, number, index order: line, number, index,
    // point code, static-to-uphole text, tail text, point depth, water depth
    // (0 when blank), depth known, elevation and the preplot position set.
    ReceiverVector receivers;
};

PositionSurvey GeneratePositionSurvey(const PositionSurveyOptions& options);

enum class LineEnding { LF, CRLF };

struct PositionFileOptions {
    int revision = 2; // 1 writes SPS revision 1.0, any other value 2.1
    LineEnding ending = LineEnding::LF;
    bool header = true;       // the format's H records before the data
    bool finalLineEnd = true; // false: the last line has no line end
};

// The P1/90 identifiers written for a shot: record "S", vessel "1", source
// "1" for odd points and "2" for even ones, other "1".
char P190SourceIdOf(const source_struct& s);

// The 80-column records exactly as the writers write them.
std::string SpsSourceRecord(const source_struct& s, int revision);
std::string SpsReceiverRecord(const receiver_struct& r, int revision);
std::string P190SourceRecord(const source_struct& s);
// Header lines, 80 columns each. kind is 'S' or 'R'.
std::vector<std::string> SpsHeader(int revision, char kind);
std::vector<std::string> P190Header();

// Write through the safe writer; false (the error shown) when the file
// cannot be written.
bool WriteSpsSourceFile(const std::string& path, const SourceVector& sources,
                        const PositionFileOptions& options);
bool WriteSpsReceiverFile(const std::string& path, const ReceiverVector& receivers,
                          const PositionFileOptions& options);
bool WriteP190SourceFile(const std::string& path, const SourceVector& sources,
                         const PositionFileOptions& options);

// What the readers must give for the records written from these vectors.
SourceVector ExpectedSpsSources(const SourceVector& written, int32_t fileNumber);
// P1/90: line 0; only shots whose source identifier is sourceId (0: all).
SourceVector ExpectedP190Sources(const SourceVector& written, int32_t fileNumber,
                                 char sourceId = 0);
// Line text as written for the revision, index counts, file number, status
// 3, marked and selected, current position = preplot, cable offset missing.
ReceiverVector ExpectedSpsReceivers(const ReceiverVector& written, int revision,
                                    int32_t fileNumber);

} // namespace synth
