#pragma once
// The program's version information. The values come from the build (the
// project version and the build date that CMake writes into Buildinfo.h), so
// only the running program has them: any other file reads as having none.
#include <cstdint>
#include <string>

namespace Utils {

// The fixed part of a version record: 13 32-bit words, 52 bytes, in the
// order below.
struct FixedFileInfo {
    std::uint32_t signature = 0;
    std::uint32_t strucVersion = 0;
    std::uint32_t fileVersionMS = 0; // major << 16 | minor
    std::uint32_t fileVersionLS = 0; // patch << 16 | build
    std::uint32_t productVersionMS = 0;
    std::uint32_t productVersionLS = 0;
    std::uint32_t fileFlagsMask = 0;
    std::uint32_t fileFlags = 0;
    std::uint32_t fileOS = 0;
    std::uint32_t fileType = 0;
    std::uint32_t fileSubtype = 0;
    std::uint32_t fileDateMS = 0;
    std::uint32_t fileDateLS = 0;
};
static_assert(sizeof(FixedFileInfo) == 52, "the fixed version record is 52 bytes");

class VersionInfo {
public:
    // Loads the version information of the running program.
    VersionInfo();

    void SetFileName(const std::string& path);
    // Empties every field (the file name stays).
    void Clear();
    // Reloads from the file name; false when the file has no version
    // information (LastError then holds the reason as an errno value).
    bool Load();

    const std::string& FileName() const { return fileName_; }
    const FixedFileInfo& Fixed() const { return fixed_; }
    std::uint16_t Language() const { return language_; }
    std::uint16_t CodePage() const { return codePage_; }
    std::uint32_t LastError() const { return lastError_; }

    const std::string& ProductName() const { return productName_; }
    const std::string& ProductVersion() const { return productVersion_; }
    const std::string& OriginalFilename() const { return originalFilename_; }
    const std::string& FileDescription() const { return fileDescription_; }
    const std::string& FileVersion() const { return fileVersion_; }
    const std::string& CompanyName() const { return companyName_; }
    const std::string& LegalCopyright() const { return legalCopyright_; }
    const std::string& LegalTrademarks() const { return legalTrademarks_; }
    const std::string& InternalName() const { return internalName_; }
    const std::string& PrivateBuild() const { return privateBuild_; }
    const std::string& SpecialBuild() const { return specialBuild_; }
    const std::string& Comments() const { return comments_; }

    // The build date as "yyyy-mm-dd" ("" when none).
    const std::string& BuildDate() const { return buildDate_; }
    // The build date as a day number counted from 30 December 1899 (day 0),
    // the numbering the About box takes; 0 when there is none.
    std::int32_t BuildDayNumber() const;

private:
    std::string fileName_;
    FixedFileInfo fixed_{};
    std::uint16_t language_ = 0;
    std::uint16_t codePage_ = 0;
    std::string productName_, productVersion_, originalFilename_, fileDescription_, fileVersion_,
        companyName_, legalCopyright_, legalTrademarks_, internalName_, privateBuild_,
        specialBuild_, comments_;
    std::string buildDate_;
    std::uint32_t lastError_ = 0;
};

// Day number of a "yyyy-mm-dd" date counted from 30 December 1899; 0 for a
// text that is not such a date.
std::int32_t DayNumberOfIsoDate(const std::string& date);

// The running program file ("" when it cannot be found).
std::string RunningProgramPath();

} // namespace Utils
