#pragma once
// The demo survey shipped in examples/demo: three receiver lines with a
// transponder on every other station, a few thousand shots on lines over
// them, first-break picks of every transponder within reach, and the project
// file that names it all. Everything comes from fixed seeds, so writing it
// again gives the same bytes.
//
// Folder layout (names relative to the demo folder, which is the program's
// application folder when the demo runs):
//   Sources/demo.s           SPS 2.1 source positions
//   Receivers/demo.r         SPS 2.1 preplot receiver positions
//   Data/line<L>.fb          picks of line L's transponders ("Marivane SPS V2.1")
//   Output/                  where the program writes its output files
//   Project/demo.fbp         the project, naming the folders above relatively
//   demo_truth.txt           the true transponder positions and the tolerance
//
// Units: metres (depths positive down), milliseconds, seconds.
#include "input/Fbfiles.h"
#include "synth/Synthobservations.h"

#include <string>
#include <vector>

struct lodrex_parms_struct;

namespace synth {

// Every transponder of the demo must come out of a run within this horizontal
// distance of its true position (the picks' noise over the geometry gives a
// few centimetres; the pick polynomial's fit of the depth curvature a few
// decimetres).
inline constexpr double kDemoPositionTolerance = 1.0;

inline constexpr const char* kDemoSourceFolder = "Sources";
inline constexpr const char* kDemoSourceFile = "demo.s";
inline constexpr const char* kDemoReceiverFolder = "Receivers";
inline constexpr const char* kDemoReceiverFile = "demo.r";
inline constexpr const char* kDemoDataFolder = "Data";
inline constexpr const char* kDemoOutputFolder = "Output";
inline constexpr const char* kDemoProjectFolder = "Project";
inline constexpr const char* kDemoProjectFile = "demo.fbp";
inline constexpr const char* kDemoTruthFile = "demo_truth.txt";

struct DemoSurvey {
    SurveyTruth truth;        // sources in time order; transponders by line and number
    ReceiverVector receivers; // the preplot, by line and number
    std::vector<TruthEvent> events;
    std::vector<double> lines; // the receiver (and transponder) lines
};

DemoSurvey MakeDemoSurvey();

// The project record as the demo saves it: built-in defaults for a
// 1366 x 768 screen, the folders above, the files, the compute options and
// the output options.
lodrex_parms_struct DemoProject(const DemoSurvey& survey);

// Name of line L's data file.
std::string DemoDataFileName(double line);

// Writes every file of the demo into folder (created when missing). False
// with a reason on the first failure.
bool WriteDemoSurvey(const std::string& folder, std::string* error = nullptr);

} // namespace synth
