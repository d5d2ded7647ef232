#pragma once
// The older binary project form (versions below 4.5), which the program still
// opens but never writes.
//
// Layout, all integers little-endian and signed, floats IEEE, bools one byte
// (nonzero true), texts fixed fields of 8-bit text up to the first NUL:
//   header      7 bytes "Lodrex" NUL, float version (absent in the oldest
//               files, which count as version 0 and start with the groups)
//   3 groups    source, receiver, data files: 256 folder, int32 n, n x 256 names
//   block A     parse flags, line columns, compute settings, active page,
//               main window placement (24 bytes)
//   block B     output folder, Rx_Int, panel widths, suffix, ellipse classes,
//               rejection limits, depths, P1/90 settings (600 bytes)
//   block C     4.0 and later: int32 m, m format records (288 bytes, 276
//               below 4.24), int32 k, k data-file format indexes
//   block D     network and pick plot placements, Force_Uv, speed buttons,
//               int32 c, c instrument codes of 2 characters
//   block E     above 4.34: one 1-based receiver index per receiver file,
//               Override_Index, 2-byte index text
//   block F     interpolation settings (16 bytes)
//
// Nothing in a file is trusted: every counted list must lie inside the file
// (a negative count, or one that runs past the end, means the file is damaged
// or is not a project at all and it is refused with a message); lists longer
// than the record keeps (100 names, formats and indexes; 9 instrument codes)
// take their first entries and skip the bytes of the rest so the fields after
// them stay in place; every text is cut inside its field. A file must hold at
// least the three groups and block A up to the active page; past that, a
// field the file ends inside keeps the record's previous value.
#include <cstddef>
#include <string>

struct lodrex_parms_struct;

// True when bytes (n of them) begin with the binary form's 7-byte magic.
bool HasLegacyMagic(const unsigned char* bytes, std::size_t n);

// Reads a binary project into parms. Fields the file does not hold keep
// their values (Interpolate_Distance, Suppress_Error_Messages,
// SPS_Output_Format, Source_Matching and Transponder_Matching always; the
// receiver indexes and index override up to 4.34; formats and data-file
// format indexes below 4.0). Below 4.0 and at 4.0 the two plot placements
// are marked never placed. On failure a message has been shown, parms is
// untouched and false is returned.
bool ReadLegacyProject(const std::string& path, lodrex_parms_struct& parms);
