/*
 * Fills a VersionInfo from values fixed at build time, but only when its file name refers to the
 * running program; any other file leaves every field empty and an errno value in LastError. Load
 * always clears first, so a failed load never keeps the previous values. DayNumberOfIsoDate turns
 * the build date into a day count through DaysFromCivil.
 */
#include "common/Versioninfo.h"

#include "Buildinfo.h"
#include "common/Applicationutils.h"
#include "common/Stringutils.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace Utils {

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of that year. Example, 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4 × 146097 + 135080 − 719468 gives 0.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// "5.04" gives 5 and 4.
void SplitVersion(const std::string& text, std::uint32_t& major, std::uint32_t& minor) {
    // Without a dot, substr(0, npos) takes the whole text and minor stays 0.
    const std::size_t dot = text.find('.');
    major = static_cast<std::uint32_t>(AtoiDot(text.substr(0, dot)));
    minor =
        dot == std::string::npos ? 0 : static_cast<std::uint32_t>(AtoiDot(text.substr(dot + 1)));
}

} // namespace

std::int32_t DayNumberOfIsoDate(const std::string& date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return 0;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (date[i] < '0' || date[i] > '9')
            return 0;
    const int y = AtoiDot(date.substr(0, 4));
    const int m = AtoiDot(date.substr(5, 2));
    const int d = AtoiDot(date.substr(8, 2));
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return 0;
    // Subtracting the day of 1899-12-30 makes that date 0, so 1899-12-31 is 1 and 1970-01-01 is
    // 25569.
    const std::int64_t days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                              DaysFromCivil(1899, 12, 30);
    // A date on or before 1899-12-30 gives 0, the same as no date.
    return days < 1 ? 0 : static_cast<std::int32_t>(days);
}

std::string RunningProgramPath() {
    std::error_code ec;
    // Reads the Linux /proc link to this process's program file; any error gives an empty path.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

VersionInfo::VersionInfo() : fileName_(RunningProgramPath()) {
    Load();
}

void VersionInfo::SetFileName(const std::string& path) {
    fileName_ = path;
    Load();
}

void VersionInfo::Clear() {
    fixed_ = FixedFileInfo{};
    language_ = 0;
    codePage_ = 0;
    for (std::string* s : {&productName_, &productVersion_, &originalFilename_, &fileDescription_,
                           &fileVersion_, &companyName_, &legalCopyright_, &legalTrademarks_,
                           &internalName_, &privateBuild_, &specialBuild_, &comments_, &buildDate_})
        s->clear();
    lastError_ = 0;
}

std::int32_t VersionInfo::BuildDayNumber() const {
    return DayNumberOfIsoDate(buildDate_);
}

bool VersionInfo::Load() {
    Clear();
    std::error_code ec;
    if (fileName_.empty() || !std::filesystem::exists(fileName_, ec)) {
        lastError_ = ENOENT;
        return false;
    }
    const std::string self = RunningProgramPath();
    // equivalent compares the files themselves, so another path or a link to the program still
    // counts.
    if (self.empty() || !std::filesystem::equivalent(fileName_, self, ec) || ec) {
        // Only the running program carries the build's values.
        lastError_ = ENODATA;
        return false;
    }

    std::uint32_t major = 0, minor = 0;
    SplitVersion(LODREX_CMAKE_VERSION, major, minor);
    fixed_.signature = 0xFEEF04BD;
    fixed_.strucVersion = 0x00010000;
    // Major goes in the high 16 bits and minor in the low 16: "5.04" gives 0x00050004.
    fixed_.fileVersionMS = fixed_.productVersionMS = major << 16 | (minor & 0xFFFF);
    fixed_.fileFlagsMask = 0x3F;
    fixed_.fileType = 1; // an application
    // US English, Windows Latin-1: the one translation the texts are in.
    language_ = 0x0409;
    codePage_ = 1252;

    buildDate_ = LODREX_BUILD_DATE;
    productName_ = ::ProductName();
    productVersion_ = LODREX_CMAKE_VERSION;
    fileVersion_ = Format("%u.%u.0.0", major, minor);
    originalFilename_ = "lodrex";
    internalName_ = "lodrex";
    fileDescription_ = "Seabed transponder positioning";
    companyName_ = kMakerWord;
    // The year is the first four characters of the build date; a shorter date leaves only the
    // maker word.
    legalCopyright_ = buildDate_.size() >= 4 ? buildDate_.substr(0, 4) + " " + kMakerWord
                                             : std::string(kMakerWord);
    return true;
}

} // namespace Utils
