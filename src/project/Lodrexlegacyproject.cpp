#include "project/Lodrexlegacyproject.h"

#include "common/Applicationutils.h"
#include "common/Fileutils.h"
#include "common/Messageboxes.h"
#include "common/Stringutils.h"
#include "project/Lodrexprojectmanager.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr std::size_t kTextField = 256;
constexpr std::size_t kPlacementBytes = 24;
constexpr std::size_t kFormatRecord = 288;    // from 4.24
constexpr std::size_t kOldFormatRecord = 276; // below 4.24
constexpr int64_t kMaxNames = 100;            // names, formats and indexes kept per list
constexpr int32_t kMaxInstrumentCodes = 9;

int32_t I32(const unsigned char* b) {
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}
float F32(const unsigned char* b) {
    return std::bit_cast<float>(static_cast<uint32_t>(I32(b)));
}
double F64(const unsigned char* b) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | b[i];
    return std::bit_cast<double>(v);
}
// Text of a fixed field: up to its first NUL, the whole field when none.
std::string Text(const unsigned char* b, std::size_t n) {
    const char* c = reinterpret_cast<const char*>(b);
    return std::string(c, strnlen(c, n));
}

// Reads a file front to back without ever going past its end. A read that
// the file cannot satisfy whole moves to the end and fails, so every field
// after it fails too and keeps its previous value.
class Cursor {
public:
    explicit Cursor(std::FILE* f, int64_t size) : f_(f), size_(size) {}

    int64_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }
    bool IoError() const { return ioError_; }

    bool Bytes(unsigned char* dst, std::size_t n) {
        if (static_cast<int64_t>(n) > Remaining()) {
            pos_ = size_;
            return false;
        }
        if (n > 0 && std::fread(dst, 1, n, f_) != n) {
            ioError_ = true;
            pos_ = size_;
            return false;
        }
        if (!sawData_)
            sawData_ = std::any_of(dst, dst + n, [](unsigned char b) { return b != 0; });
        pos_ += static_cast<int64_t>(n);
        return true;
    }
    bool Skip(int64_t n) {
        if (n < 0 || n > Remaining() || fseeko(f_, static_cast<off_t>(pos_ + n), SEEK_SET) != 0) {
            pos_ = size_;
            return false;
        }
        pos_ += n;
        return true;
    }
    bool Seek(int64_t to) {
        if (to < 0 || to > size_ || fseeko(f_, static_cast<off_t>(to), SEEK_SET) != 0)
            return false;
        pos_ = to;
        return true;
    }

    bool Int32(int32_t& v) {
        unsigned char b[4];
        if (!Bytes(b, 4))
            return false;
        v = I32(b);
        return true;
    }
    bool Int16(int16_t& v) {
        unsigned char b[2];
        if (!Bytes(b, 2))
            return false;
        v = static_cast<int16_t>(uint16_t(b[0]) | uint16_t(b[1]) << 8);
        return true;
    }
    // A float that is no finite number is kept (the file is refused after,
    // see OutOfRange) so that the fields after it stay in place.
    bool Float(float& v, const char* name) {
        unsigned char b[4];
        if (!Bytes(b, 4))
            return false;
        v = F32(b);
        if (!std::isfinite(v))
            NotFinite(name, v);
        return true;
    }
    void NotFinite(const std::string& name, double value) {
        if (outOfRange_.empty())
            outOfRange_ = Format("%s is out of range (%s)", name.c_str(),
                                 std::isnan(value) ? "not a number"
                                 : value > 0       ? "infinite"
                                                   : "minus infinite");
    }
    // The first field read that holds no finite number, as the refusal
    // tells it; empty when every one does.
    const std::string& OutOfRange() const { return outOfRange_; }
    // Some byte read so far is not NUL.
    bool SawData() const { return sawData_; }
    bool Bool(bool& v) {
        unsigned char b;
        if (!Bytes(&b, 1))
            return false;
        v = b != 0;
        return true;
    }
    bool TextField(std::string& v, std::size_t n = kTextField) {
        unsigned char b[kTextField];
        if (n > sizeof b || !Bytes(b, n))
            return false;
        v = Text(b, n);
        return true;
    }
    bool Placement(window_placement_struct& wp) {
        unsigned char b[kPlacementBytes];
        if (!Bytes(b, sizeof b))
            return false;
        wp.Top = I32(b);
        wp.Left = I32(b + 4);
        wp.Height = I32(b + 8);
        wp.Width = I32(b + 12);
        wp.State = I32(b + 16);
        wp.Visible = b[20] != 0;
        return true;
    }

private:
    std::FILE* f_;
    int64_t size_;
    int64_t pos_ = 0;
    bool ioError_ = false;
    bool sawData_ = false;
    std::string outOfRange_;
};

// Why a file is refused; empty while it is plausible.
struct Refusal {
    std::string reason;
    explicit operator bool() const { return !reason.empty(); }
};

// Checks a stored count of a list of entries of `width` bytes: it must be
// non-negative and its entries must lie inside the file.
bool CountFits(const Cursor& in, int32_t count, int64_t width, const char* what, Refusal& refusal) {
    if (count < 0) {
        refusal.reason = Format("the count of %s is negative (%d)", what, count);
        return false;
    }
    if (static_cast<int64_t>(count) * width > in.Remaining()) {
        refusal.reason = Format("the count of %s (%d) runs past the end of the file", what, count);
        return false;
    }
    return true;
}

fbformat_struct ParseFormat(const unsigned char* rec, bool full) {
    fbformat_struct f;
    // The format string, cut inside its field; lower-case "t" (an older
    // spelling of a skipped column) becomes "x".
    std::size_t n = strnlen(reinterpret_cast<const char*>(rec), sizeof f.format);
    n = std::min(n, sizeof f.format - 1);
    for (std::size_t i = 0; i < n; ++i)
        f.format[i] = rec[i] == 't' ? 'x' : static_cast<char>(rec[i]);
    f.field_type = I32(rec + 256);
    f.file_format = I32(rec + 260);
    std::size_t d = strnlen(reinterpret_cast<const char*>(rec + 264), sizeof f.delimiter);
    d = std::min(d, sizeof f.delimiter - 1);
    std::memcpy(f.delimiter, rec + 264, d);
    f.ignore_consecutive = rec[273] != 0;
    // The 276-byte records had no line override.
    f.override_line = full && rec[274] != 0;
    f.line_number = f.override_line ? F64(rec + 280) : 0.0;
    return f;
}

// A counted list of fixed texts: the first kMaxNames kept, the rest skipped.
bool ReadNames(Cursor& in, std::vector<std::string>& names, int32_t& stored, const char* what,
               Refusal& refusal) {
    if (!in.Int32(stored)) {
        refusal.reason = "the file is too short";
        return false;
    }
    if (!CountFits(in, stored, kTextField, what, refusal))
        return false;
    const int64_t keep = std::min<int64_t>(stored, kMaxNames);
    names.clear();
    for (int64_t i = 0; i < keep; ++i) {
        std::string name;
        in.TextField(name);
        names.push_back(std::move(name));
    }
    in.Skip((stored - keep) * static_cast<int64_t>(kTextField));
    return true;
}

// Block B: output folder and compute settings.
void ReadOutputAndComputeSettings(Cursor& in, lodrex_parms_struct& p) {
    in.TextField(p.Output_Folder);
    float rxInt;
    if (in.Float(rxInt, "Rx_Int"))
        p.Rx_Int = rxInt;
    for (int32_t& w : p.Panel_Width)
        in.Int32(w);
    in.TextField(p.Suffix);
    const int32_t smaDefaults[3] = {5, 10, 20};
    for (int i = 0; i < 3; ++i) {
        int32_t v;
        if (in.Int32(v))
            p.Sma_Size[i] = v >= 1 && v <= 50 ? v : smaDefaults[i];
    }
    in.Float(p.Max_Delta_Pos, "Max_Delta_Pos");
    in.Float(p.Max_Sma, "Max_Sma");
    in.Float(p.Max_Extrel, "Max_Extrel");
    in.Float(p.Max_Uv, "Max_Uv");
    in.Float(p.Max_Symmetry, "Max_Symmetry");
    in.Skip(4);
    in.Bool(p.Use_Cable_Depth);
    in.Float(p.Cable_Depth, "Cable_Depth");
    in.Float(p.Default_Acoustic_Sd, "Default_Acoustic_Sd");
    in.Float(p.Constrained_Sd, "Constrained_Sd");
    in.Float(p.Scale, "Scale");
    in.Float(p.Tat, "Tat");
    in.Float(p.Default_Bearing_Sd, "Default_Bearing_Sd");
    in.Bool(p.Compute_Depth);
    in.Bool(p.Use_Pinger_Depth);
    in.Float(p.Pinger_Depth, "Pinger_Depth");
    in.Skip(1);
    in.Bool(p.P1_Source);
    unsigned char ids[3];
    if (in.Bytes(ids, sizeof ids)) {
        for (int i = 0; i < 3; ++i)
            p.P1_Id[i] = static_cast<char>(ids[i]);
        p.P1_Id[3] = '\0';
    }
}

// Block C (version 4.0 on): the data-file formats and each data file's format.
bool ReadDataFormats(Cursor& in, int32_t hundredths, lodrex_parms_struct& p, Refusal& refusal) {
    const std::size_t width = hundredths >= 424 ? kFormatRecord : kOldFormatRecord;
    int32_t m;
    if (in.Int32(m)) {
        if (!CountFits(in, m, static_cast<int64_t>(width), "data-file formats", refusal))
            return false;
        const int64_t keep = std::min<int64_t>(m, kMaxNames);
        p.Fb_Formats.clear();
        unsigned char rec[kFormatRecord] = {};
        for (int64_t i = 0; i < keep; ++i) {
            in.Bytes(rec, width);
            p.Fb_Formats.push_back(ParseFormat(rec, width == kFormatRecord));
            if (!std::isfinite(p.Fb_Formats.back().line_number))
                in.NotFinite(Format("the line number of data-file format %lld",
                                    static_cast<long long>(i + 1)),
                             p.Fb_Formats.back().line_number);
        }
        in.Skip((m - keep) * static_cast<int64_t>(width));
    }
    int32_t k;
    if (in.Int32(k)) {
        if (!CountFits(in, k, 4, "data-file format indexes", refusal))
            return false;
        const int64_t keep = std::min<int64_t>(k, kMaxNames);
        p.Fb_Indexes.clear();
        for (int64_t i = 0; i < keep; ++i) {
            int32_t v = 0;
            in.Int32(v);
            p.Fb_Indexes.push_back(v);
        }
        in.Skip((k - keep) * 4);
    }
    return true;
}

// Block D: plot placements, buttons and instrument codes.
bool ReadPlotsAndInstrumentCodes(Cursor& in, int32_t hundredths, lodrex_parms_struct& p,
                                 Refusal& refusal) {
    in.Placement(p.Network_Wp);
    in.Placement(p.Pick_Wp);
    if (hundredths <= 400) {
        p.Network_Wp.Left = kPlacementNeverSet;
        p.Pick_Wp.Left = kPlacementNeverSet;
    }
    in.Bool(p.Force_Uv);
    in.Skip(186);
    for (bool& down : p.Speedbutton_Down)
        in.Bool(down);
    int32_t c;
    if (in.Int32(c)) {
        // Counts outside 1..9 give no codes; the bytes of a longer list are
        // still stepped over.
        if (c > 0 && !CountFits(in, c, 2, "instrument codes", refusal))
            return false;
        p.Instr_Codes.clear();
        if (c >= 1 && c <= kMaxInstrumentCodes) {
            for (int32_t i = 0; i < c; ++i) {
                std::string code;
                in.TextField(code, 2);
                p.Instr_Codes.push_back(std::move(code));
            }
        } else if (c > kMaxInstrumentCodes) {
            in.Skip(static_cast<int64_t>(c) * 2);
        }
    }
    return true;
}

// Block E (after version 4.34): one receiver index per receiver file named in
// the file, and the index override.
bool ReadReceiverIndexes(Cursor& in, int32_t storedRxFiles, lodrex_parms_struct& p,
                         Refusal& refusal) {
    if (!CountFits(in, storedRxFiles, 4, "receiver indexes", refusal))
        return false;
    const int64_t keep = std::min<int64_t>(storedRxFiles, kMaxNames);
    p.Rx_Indexes.clear();
    for (int64_t i = 0; i < keep; ++i) {
        int32_t v = 0;
        in.Int32(v);
        // Stored 1-based.
        p.Rx_Indexes.push_back(static_cast<int32_t>(std::max<int64_t>(int64_t(v) - 1, INT32_MIN)));
    }
    in.Skip((storedRxFiles - keep) * 4);
    in.Bool(p.Override_Index);
    unsigned char index[2];
    if (in.Bytes(index, sizeof index))
        p.Index_Override = index[0] ? std::string(1, static_cast<char>(index[0])) : std::string();
    return true;
}

// Block F: interpolation settings of the Output SPS files.
void ReadInterpolationSettings(Cursor& in, lodrex_parms_struct& p) {
    in.Int16(p.Interpolation);
    in.Int32(p.Interp_Poly_Order);
    int32_t extrapolate;
    if (in.Int32(extrapolate))
        p.Extrapolate_Distance = extrapolate;
    in.Int16(p.Output_Receivers);
    if (in.Int32(p.Interp_Model))
        p.Interp_Model = std::min(p.Interp_Model, kMaxInterpModel);
}

// Everything after the fixed start of the file: the fields the file ends
// inside keep their values.
bool ReadRest(Cursor& in, int32_t hundredths, int32_t storedRxFiles, lodrex_parms_struct& p,
              Refusal& refusal) {
    ReadOutputAndComputeSettings(in, p);
    if (hundredths >= 400 && !ReadDataFormats(in, hundredths, p, refusal))
        return false;
    if (!ReadPlotsAndInstrumentCodes(in, hundredths, p, refusal))
        return false;
    if (hundredths > 434 && !in.AtEnd() && !ReadReceiverIndexes(in, storedRxFiles, p, refusal))
        return false;
    ReadInterpolationSettings(in, p);
    return true;
}

bool Refuse(const std::string& path, const std::string& reason) {
    ErrorBox("File: " + path + " - not a project file, or a damaged one: " + reason);
    return false;
}

} // namespace

bool HasLegacyMagic(const unsigned char* bytes, std::size_t n) {
    const std::string name = ProductName();
    return n >= name.size() + 1 && std::memcmp(bytes, name.c_str(), name.size() + 1) == 0;
}

bool ReadLegacyProject(const std::string& path, lodrex_parms_struct& parms) {
    int openError = 0;
    std::FILE* f = OpenRegularFileStream(path, openError);
    if (!f) {
        ReportFileAccessError(path, openError);
        return false;
    }
    struct FileCloser {
        std::FILE* f;
        ~FileCloser() { std::fclose(f); }
    } closer{f};
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) {
        ReportFileAccessError(path, errno ? errno : EIO);
        return false;
    }
    Cursor in(f, static_cast<int64_t>(st.st_size));

    // Header, when there is one.
    int32_t hundredths = 0;
    unsigned char magic[7] = {};
    if (in.Bytes(magic, sizeof magic) && HasLegacyMagic(magic, sizeof magic)) {
        float version;
        if (!in.Float(version, "the version"))
            return Refuse(path, "the file is too short");
        hundredths = VersionHundredths(version);
        if (hundredths <= 0 || hundredths >= 450)
            return Refuse(path, Format("version %s is not one of the binary form",
                                       FormatGeneral(hundredths / 100.0).c_str()));
    } else if (!in.Seek(0)) {
        return Refuse(path, "the file cannot be read");
    }

    // Work on a copy: fields the file does not hold keep the caller's values,
    // and a refused file leaves the caller's record as it was.
    lodrex_parms_struct p = parms;
    Refusal refusal;
    int32_t storedRx = 0, storedOther = 0;
    const auto tooShort = [&] { return Refuse(path, "the file is too short"); };

    // The three file groups and block A up to the active page are in every
    // project; a file without them is no project.
    if (!in.TextField(p.Src_Folder))
        return tooShort();
    if (!ReadNames(in, p.Src_Files, storedOther, "source files", refusal))
        return Refuse(path, refusal.reason);
    if (!in.TextField(p.Rx_Folder))
        return tooShort();
    if (!ReadNames(in, p.Rx_Files, storedRx, "receiver files", refusal))
        return Refuse(path, refusal.reason);
    if (!in.TextField(p.Fb_Folder))
        return tooShort();
    if (!ReadNames(in, p.Fb_Files, storedOther, "data files", refusal))
        return Refuse(path, refusal.reason);

    bool whole = in.Bool(p.Sline_Parse) && in.Bool(p.Rline_Parse) && in.Skip(267) &&
                 in.Int32(p.Sline_Col) && in.Int32(p.Sline_Len) && in.Int32(p.Rline_Col) &&
                 in.Int32(p.Rline_Len) && in.Int32(p.Poly_Order) &&
                 in.Float(p.Default_Fb_Sd, "Default_Fb_Sd") && in.Int32(p.Max_Iterations) &&
                 in.Float(p.Convergence, "Convergence") && in.Int32(p.Confidence) &&
                 in.Int32(p.Power) && in.Int32(p.Test_Type) &&
                 in.Float(p.Min_Pick_Time, "Min_Pick_Time") &&
                 in.Float(p.Max_Pick_Time, "Max_Pick_Time") && in.Int32(p.Active_Page);
    if (!whole)
        return tooShort();

    // The oldest files end after the active page.
    if (!in.AtEnd()) {
        in.Placement(p.Wp);
        if (!ReadRest(in, hundredths, storedRx, p, refusal))
            return Refuse(path, refusal.reason);
    }
    if (in.IoError()) {
        ShowFileError(path, EIO);
        return false;
    }
    // A file of nothing but NUL bytes reads as a version-0 project of empty
    // texts and zero settings; no program ever wrote one.
    if (!in.SawData())
        return Refuse(path, "it holds nothing but NUL bytes");
    // An infinite standard deviation or limit would pass every option check
    // and leave the adjustment nothing to solve.
    if (!in.OutOfRange().empty())
        return Refuse(path, in.OutOfRange());
    parms = std::move(p);
    return true;
}
