#pragma once
// Fingerprints of input files' contents. Results saved for a survey are
// matched to it by position, so they fit only inputs with the very bytes they
// were computed from: a file re-picked or reordered under the same name and
// size must be told apart. The fingerprint is taken as the readers read the
// bytes (one pass, no second reading of a file of gigabytes): its size and a
// 128-bit hash. It detects changes; it is no defence against collisions made
// on purpose.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class ContentFingerprint {
public:
    // Takes the next bytes of the stream, in any pieces: the result depends
    // only on the bytes, not on how they were cut.
    void Add(const char* bytes, std::size_t n);
    std::uint64_t Size() const { return size_; }
    // The size in decimal, a colon and the hash in 32 hexadecimal digits.
    std::string Text() const;

private:
    void Stripe(const unsigned char* stripe);

    // Eight 64-bit lanes that take one 64-byte stripe at a time.
    std::uint64_t lanes_[8] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
                               0x082efa98ec4e6c89ull, 0x452821e638d01377ull, 0xbe5466cf34e90c6cull,
                               0xc0ac29b7c97c50ddull, 0x3f84d5b5b5470917ull};
    unsigned char pending_[64] = {}; // the bytes of a stripe begun
    std::size_t pendingSize_ = 0;
    std::size_t stripes_ = 0; // since the lanes were last scrambled
    std::uint64_t size_ = 0;
};

// The fingerprints of the files read while the log is in place, by the name
// each was opened with (a path, or "<archive>.zip > <member>"). A file counts
// only when it was read from its first byte to its end: a reading that
// stopped early, or a look at a file's first lines, records nothing.
// Readings on any thread record here.
class FingerprintLog {
public:
    void Record(const std::string& name, const ContentFingerprint& fingerprint);
    // ContentFingerprint::Text of the name's file; empty when none was
    // recorded.
    std::string Find(const std::string& name) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> texts_;
};

// The log that file readings record into, or null: in place only while the
// inputs are read, by one reading at a time.
FingerprintLog* ActiveFingerprintLog();

// Puts a log in place for its lifetime, and the previous one back after.
class FingerprintLogInstaller {
public:
    explicit FingerprintLogInstaller(FingerprintLog& log);
    ~FingerprintLogInstaller();
    FingerprintLogInstaller(const FingerprintLogInstaller&) = delete;
    FingerprintLogInstaller& operator=(const FingerprintLogInstaller&) = delete;

private:
    FingerprintLog* previous_;
};
