#pragma once
// Fields of the program's fixed-size binary records: every value is stored
// little-endian at its byte offset in the record, whatever the machine's own
// byte order and whatever padding the compiler gives an in-memory struct, so
// records are always assembled and taken apart field by field.
#include "common/Fileutils.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace binfields {

inline void PutU8(unsigned char* record, std::size_t offset, uint8_t value) {
    record[offset] = value;
}

inline void PutU16(unsigned char* record, std::size_t offset, uint16_t value) {
    record[offset] = static_cast<unsigned char>(value);
    record[offset + 1] = static_cast<unsigned char>(value >> 8);
}

inline void PutU32(unsigned char* record, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        record[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void PutU64(unsigned char* record, std::size_t offset, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        record[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void PutI32(unsigned char* record, std::size_t offset, int32_t value) {
    PutU32(record, offset, static_cast<uint32_t>(value));
}
inline void PutF32(unsigned char* record, std::size_t offset, float value) {
    PutU32(record, offset, std::bit_cast<uint32_t>(value));
}
inline void PutF64(unsigned char* record, std::size_t offset, double value) {
    PutU64(record, offset, std::bit_cast<uint64_t>(value));
}
inline void PutBool(unsigned char* record, std::size_t offset, bool value) {
    record[offset] = value ? 1 : 0;
}

inline uint8_t GetU8(const unsigned char* record, std::size_t offset) {
    return record[offset];
}

inline uint16_t GetU16(const unsigned char* record, std::size_t offset) {
    return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
}

inline uint32_t GetU32(const unsigned char* record, std::size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | record[offset + i];
    return v;
}

inline uint64_t GetU64(const unsigned char* record, std::size_t offset) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | record[offset + i];
    return v;
}

inline int32_t GetI32(const unsigned char* record, std::size_t offset) {
    return static_cast<int32_t>(GetU32(record, offset));
}
inline float GetF32(const unsigned char* record, std::size_t offset) {
    return std::bit_cast<float>(GetU32(record, offset));
}
inline double GetF64(const unsigned char* record, std::size_t offset) {
    return std::bit_cast<double>(GetU64(record, offset));
}
// Any nonzero byte reads as true.
inline bool GetBool(const unsigned char* record, std::size_t offset) {
    return record[offset] != 0;
}

// Reads until n bytes have come or the source ends; returns the count read,
// or -1 when the source reported an error.
inline std::ptrdiff_t ReadFully(ByteReader& source, unsigned char* buffer, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const std::ptrdiff_t r = source.ReadBytes(reinterpret_cast<char*>(buffer) + got, n - got);
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<std::ptrdiff_t>(got);
}

} // namespace binfields
