#pragma once
// The lines offered for a time series: the distinct line numbers of the
// transponders.
#include "input/Fbfiles.h"

#include <string>
#include <vector>

// The first transponder's line, then the line of every transponder whose line
// differs from the one before it, unless a line with the same text (general
// form) is offered already; in vector order.
std::vector<double> DistinctLines(const ReceiverVector& transponders);
