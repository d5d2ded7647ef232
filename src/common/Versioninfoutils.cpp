/*
 * Keeps a copy of the running program file under a versioned name in the application folder.
 * KeepVersionedExeCopy finds the program file through /proc/self/exe and hands it to
 * KeepVersionedCopy. KeepVersionedCopy first checks that the program sits in the folder and that
 * the versioned name is still free. It then streams the bytes through a file writer that must be
 * committed, and finally copies the source's permissions onto the result. Every failure goes
 * through Fail, which turns an errno into a false return.
 */
#include "common/Versioninfoutils.h"

#include "common/Fileutils.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Stores err in errorNumber, or EIO when err is 0, so a failure never reports 0. It always returns
// false so callers can return it directly.
bool Fail(int* errorNumber, int err) {
    if (errorNumber)
        *errorNumber = err ? err : EIO;
    return false;
}

} // namespace

bool KeepVersionedExeCopy(const std::string& baseName, const std::string& versionText,
                          int* errorNumber) {
    if (errorNumber)
        *errorNumber = 0;
    std::error_code ec;
    // On Linux, /proc/self/exe is a symbolic link to the running program's file, so reading it
    // gives that file's path.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return Fail(errorNumber, ec.value());
    return KeepVersionedCopy(program.string(), ApplicationFolder(), baseName, versionText,
                             errorNumber);
}

bool KeepVersionedCopy(const std::string& programFile, const std::string& folder,
                       const std::string& baseName, const std::string& versionText,
                       int* errorNumber) {
    if (errorNumber)
        *errorNumber = 0;
    if (folder.empty() || baseName.empty())
        return false;
    std::error_code ec;
    const fs::path program(programFile);
    // equivalent compares the actual files, so different spellings of the same folder still match.
    // If the check itself fails, for example because the folder does not exist, the code treats it
    // as "not here" and returns false with errorNumber still 0.
    if (!fs::equivalent(program.parent_path(), folder, ec) || ec)
        return false; // not in the application folder: nothing to keep

    const std::string target = JoinPath(folder, baseName + "." + versionText);
    // symlink_status does not follow links, so even a dangling link at the target name counts as
    // an existing copy.
    const fs::file_status existing = fs::symlink_status(target, ec);
    if (fs::exists(existing))
        return true; // an existing copy, whatever it holds, stays as it is
    if (ec && ec != std::errc::no_such_file_or_directory)
        return Fail(errorNumber, ec.value());

    FileByteReader source;
    if (!source.Open(programFile))
        return Fail(errorNumber, source.ErrorNumber());
    SafeFileWriter copy(target);
    if (!copy.Open())
        return Fail(errorNumber, copy.ErrorNumber());
    // The file is copied in 1 MiB chunks. A read of 0 bytes ends the loop, and a negative read is
    // an error.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::ptrdiff_t got = source.ReadBytes(buffer.data(), buffer.size());
        if (got < 0)
            return Fail(errorNumber, source.ErrorNumber());
        if (got == 0)
            break;
        if (!copy.Write(buffer.data(), static_cast<std::size_t>(got)))
            return Fail(errorNumber, copy.ErrorNumber());
    }
    if (!copy.Commit())
        return Fail(errorNumber, copy.ErrorNumber());
    // The copy runs like the program it was taken from.
    const fs::perms mode = fs::status(program, ec).permissions();
    if (!ec)
        fs::permissions(target, mode, ec);
    return true;
}
