#pragma once
// Keeping a copy of each program version that has run.
#include <string>

// Copies the running program file to "<application folder>/<base>.<version>"
// (for example Lodrex.5.04) when that name does not exist yet; an existing
// copy is never touched. Only a program file that sits in the application
// folder is copied (a program run from a build or install folder leaves the
// user's folder alone). Returns true when the copy exists afterwards. A
// failure is no reason to stop the program: it returns false and, when
// errorNumber is given, the errno of the failing step (0 when there was
// nothing to copy).
bool KeepVersionedExeCopy(const std::string& baseName, const std::string& versionText,
                          int* errorNumber = nullptr);

// The copy itself: programFile to folder/<base>.<version> under the same
// rules, for a program file that sits in folder.
bool KeepVersionedCopy(const std::string& programFile, const std::string& folder,
                       const std::string& baseName, const std::string& versionText,
                       int* errorNumber = nullptr);
