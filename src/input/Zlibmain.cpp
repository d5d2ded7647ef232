#include "input/Zlibmain.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"

#include <cerrno>
#include <ioapi.h>

namespace {

// minizip's own opening of the archive, but only of a regular file and
// without blocking (OpenRegularFileStream); reading, seeking and closing stay
// minizip's stdio functions on the stream it returns.
voidpf ZCALLBACK OpenRegularArchive(voidpf, const void* filename, int mode) {
    const int access = mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER;
    if (!filename || access != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    int errorNumber = 0;
    return OpenRegularFileStream(static_cast<const char*>(filename), errorNumber);
}

unzFile OpenArchive(const std::string& archivePath) {
    zlib_filefunc64_def functions{};
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = OpenRegularArchive;
    return unzOpen2_64(archivePath.c_str(), &functions);
}

// Makes the named member current. minizip's own unzLocateFile refuses names
// of 256 bytes or more, so the walk is done here with full-length names.
bool LocateMember(unzFile archive, const std::string& memberName) {
    std::string name;
    for (int rc = unzGoToFirstFile(archive); rc == UNZ_OK; rc = unzGoToNextFile(archive)) {
        if (!CurrentZipMemberName(archive, name))
            return false;
        if (name == memberName) // exact: kZipCaseSensitivity
            return true;
    }
    return false;
}

} // namespace

bool IsZipPath(const std::string& path) {
    return path.size() >= 4 && EqualsNoCase(std::string_view(path).substr(path.size() - 4), ".zip");
}

bool CurrentZipMemberName(unzFile archive, std::string& name, unz_file_info64* info) {
    unz_file_info64 local{};
    unz_file_info64& fi = info ? *info : local;
    if (unzGetCurrentFileInfo64(archive, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // The length field is 16 bits; with one byte more than the name, minizip
    // writes the terminator too.
    name.assign(static_cast<std::size_t>(fi.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(archive, &fi, name.data(), static_cast<uLong>(name.size()), nullptr,
                                0, nullptr, 0) != UNZ_OK)
        return false;
    name.resize(static_cast<std::size_t>(fi.size_filename));
    return true;
}

std::vector<std::string> ListZipMembers(const std::string& archivePath, bool reportErrors) {
    std::vector<std::string> names;
    unzFile archive = OpenArchive(archivePath);
    if (!archive) {
        if (reportErrors) {
            // What is not a regular file is told as such, not as a bad archive.
            const int typeError = RegularFileError(archivePath);
            if (typeError == kNotRegularFileError || typeError == EISDIR)
                ShowFileError(archivePath, typeError);
            else
                ErrorBox("No valid archive in file " + archivePath, Ui::mbOK);
        }
        return names;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive, &global) == UNZ_OK && global.number_entry < 1000000)
        names.reserve(static_cast<std::size_t>(global.number_entry));
    std::string name;
    for (int rc = unzGoToFirstFile(archive); rc == UNZ_OK; rc = unzGoToNextFile(archive)) {
        if (!CurrentZipMemberName(archive, name))
            break;
        names.push_back(name);
    }
    unzClose(archive);
    return names;
}

bool OpenZipMember(const std::string& archivePath, const std::string& memberName, unzFile* archive,
                   unz_file_info64* info) {
    *archive = nullptr;
    unzFile zf = OpenArchive(archivePath);
    if (!zf)
        return false;
    unz_file_info64 local{};
    if (!LocateMember(zf, memberName) ||
        unzGetCurrentFileInfo64(zf, info ? info : &local, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        unzOpenCurrentFile(zf) != UNZ_OK) {
        unzClose(zf);
        return false;
    }
    *archive = zf;
    return true;
}

int ReadZipMember(unzFile archive, void* buffer, unsigned length) {
    return unzReadCurrentFile(archive, buffer, length);
}

int CloseZipMember(unzFile archive) {
    return unzCloseCurrentFile(archive);
}

int CloseZipArchive(unzFile archive) {
    return unzClose(archive);
}

bool SelectZipMember(unzFile archive, const std::string& memberName, unz_file_info64* info) {
    unzCloseCurrentFile(archive);
    unz_file_info64 local{};
    return LocateMember(archive, memberName) &&
           unzGetCurrentFileInfo64(archive, info ? info : &local, nullptr, 0, nullptr, 0, nullptr,
                                   0) == UNZ_OK &&
           unzOpenCurrentFile(archive) == UNZ_OK;
}
