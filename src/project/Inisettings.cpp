/*
 * Keeps one INI file in memory as a vector of sections, each a vector of entries, with hash
 * indexes from the folded name to the position, so lookups ignore ASCII case while output keeps
 * file order. The constructor resolves the path and parses any existing file, and sets file_ only
 * when all of that succeeded; every accessor does nothing or returns its default while file_ is
 * null. Typed writers turn values into text and go through Put, which marks the store modified;
 * readers go through Find and parse strictly. Deleting marks an entry erased and drops it from the
 * index, so stored positions stay valid until Compact or Reindex rebuilds them.
 */
#include "project/Inisettings.h"

#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>

namespace fs = std::filesystem;

namespace App {

namespace {

// Names match without regard to ASCII case (the locale plays no part).
std::string Fold(std::string_view name) {
    // The folded form serves only as an index key; the stored name keeps the spelling it was first
    // written with.
    return ToUpper(name);
}

// A strict int32: optional blanks around, optional sign, digits only.
bool ParseInt32(std::string_view text, int32_t& value) {
    std::string_view t = TrimView(text);
    // std::from_chars takes a leading '-' but not a '+', so one '+' is removed here.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    // Blank text or a lone "+" is no number.
    if (t.empty())
        return false;
    int32_t v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    // Overflow reports result_out_of_range, and trailing text such as "12a" leaves ptr short of
    // the end; either way value is left as it was.
    if (res.ec != std::errc() || res.ptr != t.data() + t.size())
        return false;
    value = v;
    return true;
}

// The index of a numbered list key ("Key_12" for list "Key"), or -1 when the
// name is not one: decimal digits without leading zeros after "Key_".
int64_t ListIndexOf(std::string_view name, std::string_view key) {
    // The name must be longer than key plus '_', so at least one digit follows; the prefix match
    // ignores case, so "key_3" counts for list "Key".
    if (name.size() <= key.size() + 1 || !StartsWithNoCase(name, key) || name[key.size()] != '_')
        return -1;
    std::string_view digits = name.substr(key.size() + 1);
    // At most 10 digits keeps the value below 10^10, well inside int64_t; "Key_07" is rejected,
    // "Key_0" gives 0.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    int64_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string FixedText(double value, int32_t decimals) {
    // Decimals outside 0 to 20 are pulled to the nearer end, and infinity or NaN is written as 0.
    decimals = std::clamp(decimals, 0, 20);
    if (!std::isfinite(value))
        value = 0;
    std::string s = Format("%.*f", static_cast<int>(decimals), value);
    // A value that rounds to zero is written without its sign.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
        s.erase(0, 1);
    return s;
}

// A line break inside a value would end it and start a new (possibly
// section) line; values are single-line by construction.
std::string OneLine(std::string_view value) {
    // Each CR and each LF becomes one blank, so "a\r\nb" is stored as "a  b".
    std::string s(value);
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::string ProgramIniPath() {
    // The link names the running program's file; on failure a fixed relative name is used, which
    // the constructor then makes absolute against the current directory.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        exe = "lodrex";
    exe.replace_extension(".ini");
    return exe.string();
}

} // namespace

struct IniSettings::File {
    // erased marks a tombstone: the entry keeps its place in the vector so the positions held in
    // index stay correct.
    struct Entry {
        std::string key;
        std::string value;
        bool erased = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, std::size_t> index; // folded key -> entry
        std::size_t erasedCount = 0;

        const Entry* Find(std::string_view key) const {
            auto it = index.find(Fold(key));
            return it == index.end() ? nullptr : &entries[it->second];
        }
        // Position of the entry, appending it when missing.
        std::size_t Put(std::string_view key, std::string value) {
            std::string folded = Fold(key);
            auto it = index.find(folded);
            if (it != index.end()) {
                entries[it->second].value = std::move(value);
                return it->second;
            }
            entries.push_back(Entry{std::string(key), std::move(value), false});
            index.emplace(std::move(folded), entries.size() - 1);
            return entries.size() - 1;
        }
        // The entry is not removed from the vector, only from the index, so Find misses it and a
        // later Put of the same key appends a new entry at the section's end.
        bool Erase(std::string_view key) {
            auto it = index.find(Fold(key));
            if (it == index.end())
                return false;
            entries[it->second].erased = true;
            entries[it->second].value.clear();
            index.erase(it);
            ++erasedCount;
            return true;
        }
        // Drops erased entries and rebuilds the index.
        void Compact() {
            // erase_if shifts every later entry, so the index has to be rebuilt after it.
            if (erasedCount == 0)
                return;
            std::erase_if(entries, [](const Entry& e) { return e.erased; });
            erasedCount = 0;
            Reindex();
        }
        // emplace does not overwrite, so if two entries fold alike the earlier one is the one
        // found.
        void Reindex() {
            index.clear();
            for (std::size_t i = 0; i < entries.size(); ++i)
                index.emplace(Fold(entries[i].key), i);
        }
    };

    std::vector<Section> sections;
    std::unordered_map<std::string, std::size_t> index; // folded name -> section

    Section* FindSection(std::string_view name) {
        auto it = index.find(Fold(name));
        return it == index.end() ? nullptr : &sections[it->second];
    }
    const Section* FindSection(std::string_view name) const {
        auto it = index.find(Fold(name));
        return it == index.end() ? nullptr : &sections[it->second];
    }
    // The returned reference lives only until the next section is added, because push_back may
    // move the vector; Parse takes a fresh pointer at each section line, so an old one is not used
    // after that.
    Section& GetSection(std::string_view name) {
        std::string folded = Fold(name);
        auto it = index.find(folded);
        if (it != index.end())
            return sections[it->second];
        sections.push_back(Section{std::string(name), {}, {}, 0});
        index.emplace(std::move(folded), sections.size() - 1);
        return sections.back();
    }

    // Section lines "[name]" and "key=value" lines within a section are
    // kept, names and values trimmed of surrounding blanks (which is why
    // character fields that need their blanks are quoted); blank lines, ';' comments, lines before
    // the first section and lines without "=" are dropped. A repeated section continues the first
    // one; of a repeated key the first value counts.
    void Parse(std::string_view text) {
        Section* current = nullptr;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            std::string_view line = text.substr(
                pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            pos = end == std::string_view::npos ? text.size() : end + 1;
            // Files with CR LF ends lose the CR here, so it never ends up in a value.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            std::string_view trimmed = TrimView(line);
            // A ';' counts only as the first non-blank character; one later in a line is part of
            // the value.
            if (trimmed.empty() || trimmed.front() == ';')
                continue;
            if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
                // "[ General ]" names section "General"; "[]" names a section with an empty name.
                current = &GetSection(TrimView(trimmed.substr(1, trimmed.size() - 2)));
                continue;
            }
            // The first '=' of the line splits it, so a key cannot hold '=' but a value can:
            // "a=b=c" gives key "a", value "b=c".
            std::size_t eq = line.find('=');
            if (!current || eq == std::string_view::npos)
                continue;
            std::string_view key = TrimView(line.substr(0, eq));
            // An empty key is dropped, and a key already seen in this section keeps its first
            // value.
            if (key.empty() || current->Find(key))
                continue;
            current->Put(key, std::string(TrimView(line.substr(eq + 1))));
        }
    }
};

IniSettings::IniSettings(const std::string& path, bool readOnly, int32_t listLimit)
    : readOnly_(readOnly), listLimit_(listLimit) {
    try {
        std::string given = path.empty() ? ProgramIniPath() : path;
        std::error_code ec;
        // A relative path is resolved against the current directory.
        fs::path full = fs::absolute(fs::path(given), ec);
        if (ec) {
            // path_ keeps the given text, and file_ stays null so the store stays inert.
            path_ = given;
            Fail(path_ + ": " + ec.message(), ec.value());
            return;
        }
        // "/a/b/../c.ini" becomes "/a/c.ini".
        path_ = full.lexically_normal().string();
        const fs::path root = full.root_path();
        if (!root.empty() && !fs::exists(root, ec)) {
            Fail("cannot find drive " + root.string(), ENOENT);
            return;
        }
        // Only a store that will write needs the folder; a read-only one
        // leaves the disk as it is.
        const fs::path folder = full.parent_path();
        // An error from exists also counts as missing, and create_directories then reports the
        // real failure.
        if (!readOnly_ && !folder.empty() && !fs::exists(folder, ec)) {
            fs::create_directories(folder, ec);
            if (ec) {
                Fail(folder.string() + ": " + ec.message(), ec.value());
                return;
            }
        }
        auto file = std::make_unique<File>();
        // When existence cannot be checked the file is treated as missing and the store starts
        // empty.
        if (fs::exists(full, ec)) {
            std::string bytes;
            int err = 0;
            if (!ReadFileBytes(path_, bytes, &err)) {
                // A read failure without an error number is reported as EIO.
                Fail(path_ + ": " + FileErrorText(err ? err : EIO), err ? err : EIO);
                return;
            }
            file->Parse(bytes);
        }
        // Set only at the end, so any failure above leaves HasFile false and every reader giving
        // its default.
        file_ = std::move(file);
    } catch (const std::exception& e) {
        // Catches what the path operations, the parse or an allocation may throw.
        file_.reset();
        Fail(e.what(), EIO);
    }
}

// Flush's result is dropped here; a caller that needs to know whether the file was written flushes
// itself and checks Ok.
IniSettings::~IniSettings() {
    // A store that has failed once does not try again behind its caller's back.
    if (!readOnly_ && file_ && modified_ && ok_)
        Flush();
}

void IniSettings::Fail(std::string text, int errorNumber) {
    // Nothing here sets ok_ back to true, so one failure stays visible for the store's life.
    ok_ = false;
    error_ = std::move(text);
    // A failure never reports error number 0.
    errorNumber_ = errorNumber ? errorNumber : EIO;
}

bool IniSettings::Flush() {
    if (!file_)
        return false;
    // Read-only counts as success without writing; an explicit Flush does not check ok_, so it
    // tries again after an earlier failure.
    if (readOnly_)
        return true;
    try {
        int err = 0;
        if (!WriteFileSafely(path_, Text(), false, &err)) {
            Fail(path_ + ": " + FileErrorText(err ? err : EIO), err);
            return false;
        }
    } catch (const std::exception& e) {
        Fail(e.what(), EIO);
        return false;
    }
    // Cleared only after a successful write, so a failed flush leaves the destructor another
    // chance only while ok_ is true.
    modified_ = false;
    return true;
}

void IniSettings::Clear() {
    if (!file_)
        return;
    file_->sections.clear();
    // Both indexes go with the sections, since their positions would point nowhere; modified_ is
    // set even on an empty store, so the file is rewritten.
    file_->index.clear();
    modified_ = true;
}

std::string IniSettings::Text() const {
    std::string out;
    if (!file_)
        return out;
    // Example: a section "Main" with A=1 gives "[Main]\r\nA=1\r\n\r\n"; a section with only erased
    // entries still writes its header.
    for (const File::Section& s : file_->sections) {
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const File::Entry& e : s.entries) {
            if (e.erased)
                continue;
            out += e.key;
            out += '=';
            out += e.value;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

const std::string* IniSettings::Find(std::string_view section, std::string_view key) const {
    if (!file_)
        return nullptr;
    const File::Section* s = file_->FindSection(section);
    if (!s)
        return nullptr;
    const File::Entry* e = s->Find(key);
    // The pointer points into the section's entries and is valid only until the next write that
    // adds or moves entries.
    return e ? &e->value : nullptr;
}

void IniSettings::Put(std::string_view section, std::string_view key, std::string value) {
    if (!file_)
        return;
    // The section is created when missing; modified_ is set even when the value is unchanged.
    file_->GetSection(section).Put(key, OneLine(value));
    modified_ = true;
}

bool IniSettings::KeyExists(std::string_view section, std::string_view key) const {
    // An empty list writes only Key_Count, so KeyExists is false for it.
    return ValueExists(section, key) || ValueExists(section, std::string(key) + "_0");
}

bool IniSettings::ValueExists(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

void IniSettings::DeleteKey(std::string_view section, std::string_view key) {
    if (!file_)
        return;
    File::Section* s = file_->FindSection(section);
    // A missing section or key leaves modified_ as it was.
    if (s && s->Erase(key))
        modified_ = true;
}

void IniSettings::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    Put(section, key, std::string(value));
}

std::string IniSettings::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    const std::string* v = Find(section, key);
    return v ? *v : std::string(defaultValue);
}

void IniSettings::WriteChars(std::string_view section, std::string_view key, std::string_view text,
                             bool quoted) {
    // find returns npos when there is no NUL, which min turns into the whole text; "ab\0cd" stores
    // "ab".
    std::string_view t = text.substr(0, std::min(text.size(), text.find('\0')));
    std::string value;
    value.reserve(t.size() + 4);
    // The markers keep edge blanks: "  x " is stored as "<<  x >>", which the parser's trimming
    // does not touch.
    if (quoted)
        value += "<<";
    value += t;
    if (quoted)
        value += ">>";
    Put(section, key, std::move(value));
}

void IniSettings::ReadChars(std::string_view section, std::string_view key,
                            std::string_view defaultValue, char* buffer, std::size_t length,
                            bool quoted) const {
    if (!buffer || length == 0)
        return;
    const std::string* found = Find(section, key);
    // The default goes through the same unquoting as a stored value.
    std::string_view v = found ? std::string_view(*found) : defaultValue;
    if (quoted) {
        // The markers are removed independently, so "<<abc" reads as "abc".
        if (v.starts_with("<<"))
            v.remove_prefix(2);
        if (v.ends_with(">>"))
            v.remove_suffix(2);
    }
    CopyToCharBuffer(v, buffer, length);
}

void IniSettings::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    Put(section, key, Format("%d", static_cast<int>(value)));
}

int32_t IniSettings::ReadInteger(std::string_view section, std::string_view key,
                                 int32_t defaultValue) const {
    const std::string* v = Find(section, key);
    int32_t value = 0;
    // " 42 " reads 42; "1.5" and "" give the default.
    return v && ParseInt32(*v, value) ? value : defaultValue;
}

void IniSettings::WriteShort(std::string_view section, std::string_view key, int16_t value) {
    WriteInteger(section, key, value);
}

int16_t IniSettings::ReadShort(std::string_view section, std::string_view key,
                               int16_t defaultValue) const {
    // 70000 reads as 4464 (70000 - 65536).
    return static_cast<int16_t>(ReadInteger(section, key, defaultValue));
}

void IniSettings::WriteBool(std::string_view section, std::string_view key, bool value) {
    Put(section, key, value ? "1" : "0");
}

bool IniSettings::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
    const std::string* v = Find(section, key);
    int32_t value = 0;
    // "2" and "-1" read true; "yes" gives the default.
    return v && ParseInt32(*v, value) ? value != 0 : defaultValue;
}

void IniSettings::WriteFloat(std::string_view section, std::string_view key, float value,
                             int32_t decimals) {
    Put(section, key, FixedText(static_cast<double>(value), decimals));
}

float IniSettings::ReadFloat(std::string_view section, std::string_view key,
                             float defaultValue) const {
    const std::string* v = Find(section, key);
    if (!v)
        return defaultValue;
    const double d = StrToFloatDot(*v, defaultValue);
    // Out of the float range counts as unreadable (the conversion would be
    // undefined).
    if (!(std::fabs(d) <= static_cast<double>(FLT_MAX)))
        return defaultValue;
    return static_cast<float>(d);
}

void IniSettings::WriteDouble(std::string_view section, std::string_view key, double value,
                              int32_t decimals) {
    Put(section, key, FixedText(value, decimals));
}

double IniSettings::ReadDouble(std::string_view section, std::string_view key,
                               double defaultValue) const {
    const std::string* v = Find(section, key);
    // Blank text gives the default, while non-blank unreadable text falls back to 0.0.
    if (!v || TrimView(*v).empty())
        return defaultValue;
    return StrToFloatDot(*v, 0.0);
}

bool IniSettings::HoldsNoNumber(std::string_view section, std::string_view key, bool integer,
                                bool floatRange) const {
    const std::string* v = Find(section, key);
    // A missing or blank value is not reported, since the readers give their default for it
    // anyway.
    if (!v || TrimView(*v).empty())
        return false;
    if (integer) {
        int32_t value = 0;
        return !ParseInt32(*v, value);
    }
    // The NaN fallback makes unreadable text fail the range test below; with floatRange "1e39" is
    // reported too.
    const double d = StrToFloatDot(*v, std::numeric_limits<double>::quiet_NaN());
    return !(std::fabs(d) <=
             (floatRange ? static_cast<double>(FLT_MAX) : std::numeric_limits<double>::max()));
}

std::string IniSettings::CountKeyName(std::string_view key) {
    // "Key" gives "Key_Count", which ListIndexOf never takes for an entry since its tail is not
    // digits.
    return std::string(key) + "_Count";
}

std::vector<std::pair<int64_t, const std::string*>>
IniSettings::ListEntries(std::string_view section, std::string_view key) const {
    std::vector<std::pair<int64_t, const std::string*>> found;
    if (!file_)
        return found;
    const File::Section* s = file_->FindSection(section);
    if (!s)
        return found;
    // A missing or unreadable count acts as listLimit_; a count of 0 or less gives an empty list
    // even when entries are present.
    const int64_t count = ReadInteger(section, CountKeyName(key), listLimit_);
    if (count <= 0)
        return found;
    // Walk the keys that are present rather than the stored count, which may
    // be anything a hand or a damaged file put there.
    for (const File::Entry& e : s->entries) {
        if (e.erased)
            continue;
        const int64_t i = ListIndexOf(e.key, key);
        // Example: Key_Count=3 with Key_0, Key_2 and Key_5 present gives indices 0 and 2, read as
        // a list of two.
        if (i >= 0 && i < count)
            found.emplace_back(i, &e.value);
    }
    // File order may differ from index order ("Key_10" before "Key_2"), so the entries are sorted
    // by index.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

void IniSettings::ReadStringList(std::string_view section, std::string_view key,
                                 std::vector<std::string>& list) const {
    list.clear();
    for (const auto& [index, value] : ListEntries(section, key))
        list.push_back(*value);
}

void IniSettings::ReadIntList(std::string_view section, std::string_view key,
                              std::vector<int32_t>& list) const {
    list.clear();
    for (const auto& [index, value] : ListEntries(section, key)) {
        int32_t v = 0;
        // An unreadable entry reads as 0 and keeps its place in the list.
        list.push_back(ParseInt32(*value, v) ? v : 0);
    }
}

void IniSettings::DeleteList(std::string_view section, std::string_view key) {
    if (!file_)
        return;
    File::Section* s = file_->FindSection(section);
    if (!s)
        return;
    // Count 150 with a limit of 100 deletes Key_0 to Key_149; a missing count reads as 0 and gives
    // 100.
    const int64_t limit = std::max<int64_t>(ReadInteger(section, CountKeyName(key), 0), listLimit_);
    for (File::Entry& e : s->entries) {
        if (e.erased)
            continue;
        const int64_t i = ListIndexOf(e.key, key);
        if (i >= 0 && i < limit) {
            // Erase only marks the entry, so the vector being walked keeps its size and e stays
            // valid.
            s->Erase(e.key);
            modified_ = true;
        }
    }
}

void IniSettings::WriteListTexts(std::string_view section, std::string_view key,
                                 std::vector<std::string> texts) {
    if (!file_)
        return;
    DeleteList(section, key);
    File::Section& s = file_->GetSection(section);
    // Numbered keys beyond the deletion limit that the new list reaches
    // would otherwise keep their old places.
    for (File::Entry& e : s.entries) {
        if (e.erased)
            continue;
        const int64_t i = ListIndexOf(e.key, key);
        // Example: with a limit of 100 and a new list of 150, an old Key_120 is erased here.
        if (i >= 0 && static_cast<std::size_t>(i) < texts.size())
            s.Erase(e.key);
    }
    // Dropping the tombstones makes positions dense, so the count key's position below is right
    // for the insert.
    s.Compact();
    // An existing count key keeps its place; a new one is appended at the section's end.
    const std::size_t countPos =
        s.Put(CountKeyName(key), Format("%d", static_cast<int>(texts.size())));
    // The entries go right after the count key, so that a rewritten list
    // stands where a fresh one would.
    std::vector<File::Entry> block;
    block.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        block.push_back(
            File::Entry{std::string(key) + "_" + std::to_string(i), OneLine(texts[i]), false});
    // The insert shifts every later entry, so the index is rebuilt right after.
    s.entries.insert(s.entries.begin() + static_cast<std::ptrdiff_t>(countPos) + 1,
                     std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    s.Reindex();
    modified_ = true;
}

void IniSettings::WriteStringList(std::string_view section, std::string_view key,
                                  const std::vector<std::string>& list) {
    WriteListTexts(section, key, list);
}

void IniSettings::WriteIntList(std::string_view section, std::string_view key,
                               const std::vector<int32_t>& list) {
    std::vector<std::string> texts;
    texts.reserve(list.size());
    // Written as decimal text so the list readers and ParseInt32 take them back.
    for (int32_t v : list)
        texts.push_back(Format("%d", static_cast<int>(v)));
    WriteListTexts(section, key, std::move(texts));
}

std::vector<std::string> IniSettings::SectionNames() const {
    std::vector<std::string> names;
    // Sections whose entries are all erased are still listed.
    if (file_)
        for (const File::Section& s : file_->sections)
            names.push_back(s.name);
    return names;
}

std::vector<std::string> IniSettings::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    // An unknown section, or a store without a file, gives no names.
    const File::Section* s = file_ ? file_->FindSection(section) : nullptr;
    if (s)
        for (const File::Entry& e : s->entries)
            if (!e.erased)
                names.push_back(e.key);
    return names;
}

} // namespace App
