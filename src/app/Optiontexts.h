#pragma once
// The texts of the compute option controls and their decisions, without the
// widgets.
//
// A value is shown with the decimals its pattern asks for ("0.0", "0.00",
// "0.000") and with more when those are not enough to read back the same
// value: a Convergence of 0.001 must not turn into "0.00" and then 0.
#include "project/Lodrexprojectmanager.h"

#include <cstdint>
#include <string>
#include <string_view>

// At least `decimals` decimals, and as many more as the value needs to read
// back unchanged as a float (the record's fields are single precision).
std::string OptionFloatText(float value, int decimals);
// The same for a double field (Rx_Int).
std::string OptionDoubleText(double value, int decimals);
// What an edit's text gives: "." as the decimal separator; text that is not
// a number reads as 0.
float OptionTextToFloat(std::string_view text);
double OptionTextToDouble(std::string_view text);
int32_t OptionTextToInt(std::string_view text);
// The polynomial order as typed: values above 10 become 10.
int32_t PolyOrderFromText(std::string_view text);

// The critical value label: "0.000".
std::string CriticalValueText(double value);

// The depth check boxes exclude each other: a click on one unchecks the other,
// whatever the clicked box's new state.
enum class DepthBox { UseCableDepth, ComputeCableDepth };
void ApplyDepthBoxClick(DepthBox clicked, bool& useCableDepth, bool& computeDepth);

// Enabled states of the option controls that depend on other options.
struct OptionControlStates {
    bool cableDepth = false;  // the "Cable depth:" edit
    bool pingerDepth = false; // the "Pinger depth:" edit
    bool confidence = false;  // the Confidence and Power lists
};
OptionControlStates OptionControlStatesFor(const lodrex_parms_struct& parms);
