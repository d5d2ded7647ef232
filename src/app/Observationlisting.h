#pragma once
// "List Observations": one text line per observation of the transponders
// chosen in the transponder list, with its source, the transponder, the value
// read and the adjustment's figures.
#include "input/Fbfiles.h"

#include <cstdint>
#include <string>
#include <vector>

// Above this many observations the user is asked before listing.
inline constexpr int64_t kListingQuestionLimit = 10000;
// "Listing %ld obserations\n\nThis may take some time - are you sure you want to continue?"
std::string ListingQuestion(int64_t count);

// The observations the chosen transponders were read with (the sum of their
// read counts); indexes outside the transponders are passed over.
int64_t ObservationsToList(const ReceiverVector& transponders, const std::vector<int32_t>& chosen);

struct ObservationListing {
    std::vector<std::string> lines; // header line(s), then one line per observation or "No data"
    std::string widthLine;          // the last line formatted: the window is made as wide as it
};

// The listing of the chosen transponders' observations in vector order. An
// observation without a transponder is never listed, an easting or northing
// constraint only when its transponder is constrained. positionsInData adds
// the second header line of records with their own source position. An
// observation whose source index is outside the sources is listed with a
// blank source part.
ObservationListing ListObservations(const ObservationVector& observations,
                                    const SourceVector& sources, const ReceiverVector& transponders,
                                    const std::vector<int32_t>& chosen, bool positionsInData);

// The type names of the listing: B "Bearing", H "Horiz Range", ... "Unknown".
const char* ObservationTypeName(char type);
