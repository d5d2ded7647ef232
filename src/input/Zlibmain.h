#pragma once
// Zip archive access for the data sources: list an archive's members, open
// one member by name, read it, close it.
//
// Member names are compared exactly, byte for byte (kZipCaseSensitivity):
// file names on this platform are case-sensitive, and a name is matched the
// same way whichever function looks it up. Names are read into buffers sized
// from the archive's own length field, so a long name is neither cut nor
// left without its terminator.
#include <unzip.h>

#include <string>
#include <vector>

// minizip's case-sensitivity argument: 1 compares names case-sensitively.
inline constexpr int kZipCaseSensitivity = 1;

// Extension test: ".zip" in any letter case.
bool IsZipPath(const std::string& path);

// The member names of an archive, in archive order. A file that is not a zip
// archive shows "No valid archive in file <path>" (when reportErrors is set)
// and gives an empty list; so does an archive without members, silently.
std::vector<std::string> ListZipMembers(const std::string& archivePath, bool reportErrors = true);

// Opens the archive and the named member. True when the member is open; then
// *archive holds the open archive and *info the member's information.
// On failure nothing stays open and *archive is null.
bool OpenZipMember(const std::string& archivePath, const std::string& memberName, unzFile* archive,
                   unz_file_info64* info);

// Bytes read from the open member into buffer; 0 at its end, negative on error.
int ReadZipMember(unzFile archive, void* buffer, unsigned length);
int CloseZipMember(unzFile archive);
int CloseZipArchive(unzFile archive);

// Closes the open member, locates the named one and opens it. True when open;
// info (optional) receives its information.
bool SelectZipMember(unzFile archive, const std::string& memberName,
                     unz_file_info64* info = nullptr);

// The name of the archive's current member (any length).
bool CurrentZipMemberName(unzFile archive, std::string& name, unz_file_info64* info = nullptr);
