#pragma once
// Typed access to one INI file: the form of the project files and the
// compute defaults file.
//
// The whole file is held in memory in file order (sections, and keys within
// each section, keep the order in which they were first seen or written);
// section and key names match without regard to ASCII case and are found by
// hashing. Every value is text:
//   string          unchanged
//   8-bit chars     up to the first NUL, optionally enclosed in << and >>
//                   (so that leading and trailing blanks survive)
//   int32, int16    decimal integer
//   bool            1 or 0
//   float, double   fixed-point with the writer's number of decimals and "."
//                   whatever the desktop's locale
//   list            Key_Count holds the number of entries, Key_0, Key_1, ...
//                   the entries (decimal index without leading zeros)
//
// The store never writes the file when it opens it: writes go to memory and
// reach the disk only through Flush (the destructor of a writable store with
// unwritten changes flushes), through the safe writer, so a failed flush
// leaves the previous file whole. A read-only store never touches the disk
// beyond reading. Failures are kept in Ok()/Error()/ErrorNumber() instead of
// being thrown or shown; callers decide whether to report them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace App {

class IniSettings {
public:
    // Opens the store on path (empty: the program file's path with the
    // extension ".ini"). An existing file is parsed whole; a missing one
    // gives an empty store. A writable store creates the file's missing
    // folders. listLimit is the number of numbered keys that list operations
    // assume at least (100 for every store the program opens). Never throws.
    explicit IniSettings(const std::string& path, bool readOnly = false, int32_t listLimit = 100);
    virtual ~IniSettings();
    IniSettings(const IniSettings&) = delete;
    IniSettings& operator=(const IniSettings&) = delete;

    // Writes the in-memory file to disk whole (temporary file and rename).
    // Returns Ok(); a failure sets ok false, the error text and errno. A
    // read-only store or one without a file writes nothing.
    bool Flush();
    // Forgets everything read from the file, so that the next flush replaces
    // the file whole instead of keeping keys this writer does not write.
    void Clear();

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    int ErrorNumber() const { return errorNumber_; }
    const std::string& Path() const { return path_; }
    bool ReadOnly() const { return readOnly_; }
    bool HasFile() const { return file_ != nullptr; }
    // The file's text as Flush writes it (CR LF line ends, a blank line after
    // each section).
    std::string Text() const;

    // True when Key or Key_0 exists in the section.
    bool KeyExists(std::string_view section, std::string_view key) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    void DeleteKey(std::string_view section, std::string_view key);

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // text is taken up to its first NUL (or its end).
    void WriteChars(std::string_view section, std::string_view key, std::string_view text,
                    bool quoted);
    // Copies the value (or defaultValue when the key is missing) into buffer,
    // truncated to length - 1 characters and NUL-terminated. When quoted, a
    // leading << and a trailing >> are removed, each independently.
    void ReadChars(std::string_view section, std::string_view key, std::string_view defaultValue,
                   char* buffer, std::size_t length, bool quoted) const;

    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    // The default when the key is missing or its text is no int32.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    void WriteShort(std::string_view section, std::string_view key, int16_t value);
    // Read as an int32 and narrowed to 16 bits (two's complement wrap).
    int16_t ReadShort(std::string_view section, std::string_view key, int16_t defaultValue) const;
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // True for any nonzero integer; the default when missing or no integer.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Fixed-point text with `decimals` decimals (0 to 20) and "."; the float
    // is widened first, so 0.1f with 3 decimals is 0.100. A value that is not
    // finite is written as 0.
    void WriteFloat(std::string_view section, std::string_view key, float value, int32_t decimals);
    // The default when the key is missing, empty, unreadable or out of the
    // float range.
    float ReadFloat(std::string_view section, std::string_view key, float defaultValue) const;
    void WriteDouble(std::string_view section, std::string_view key, double value,
                     int32_t decimals);
    // The default when the key is missing or empty; an unreadable text gives 0.
    double ReadDouble(std::string_view section, std::string_view key, double defaultValue) const;

    // True when the key holds text, not blank, that the integer readers
    // (integer true: ReadInteger, ReadShort, ReadBool) or the real readers
    // (ReadFloat, ReadDouble; floatRange: also beyond the float range) do not
    // take as a number, so that they give a default instead of the value.
    bool HoldsNoNumber(std::string_view section, std::string_view key, bool integer,
                       bool floatRange = false) const;

    // Lists: the old numbered keys are deleted, then Key_Count and the
    // entries are written, the entries right after the count key.
    void WriteStringList(std::string_view section, std::string_view key,
                         const std::vector<std::string>& list);
    void WriteIntList(std::string_view section, std::string_view key,
                      const std::vector<int32_t>& list);
    // Replaces list with the numbered keys present whose index is below the
    // count (listLimit when the count key is missing), in index order; a gap
    // closes up. The count itself is never trusted for sizing or looping.
    void ReadStringList(std::string_view section, std::string_view key,
                        std::vector<std::string>& list) const;
    void ReadIntList(std::string_view section, std::string_view key,
                     std::vector<int32_t>& list) const;
    static std::string CountKeyName(std::string_view key);
    // Deletes the numbered keys of index below max(count, listLimit); the
    // count key stays (the list writer overwrites it).
    void DeleteList(std::string_view section, std::string_view key);

    // Section names in file order, and key names of one section in order.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

private:
    struct File;

    const std::string* Find(std::string_view section, std::string_view key) const;
    void Put(std::string_view section, std::string_view key, std::string value);
    void WriteListTexts(std::string_view section, std::string_view key,
                        std::vector<std::string> texts);
    // Numbered keys of the list present with index below limit, in index order.
    std::vector<std::pair<int64_t, const std::string*>> ListEntries(std::string_view section,
                                                                    std::string_view key) const;
    void Fail(std::string text, int errorNumber);

    std::string path_;
    std::unique_ptr<File> file_;
    bool ok_ = true;
    bool readOnly_ = false;
    bool modified_ = false;
    std::string error_;
    int errorNumber_ = 0;
    int32_t listLimit_ = 100;
};

} // namespace App
