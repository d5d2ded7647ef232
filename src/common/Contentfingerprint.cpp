#include "common/Contentfingerprint.h"

#include "common/Stringutils.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace {

// Each lane takes a 64-bit word of the stripe twice: as the product of its
// two halves after a key is mixed in (which spreads every bit over the lane)
// and added as it is to the neighbouring lane (so that a word whose product
// is zero still counts). The keys slide by one word from stripe to stripe, so
// that stripes swapped within a block give other products; every
// kStripesPerScramble stripes the lanes are mixed on their own, so that
// blocks swapped give other sums. The multiplications of 32-bit halves make
// eight independent lanes the compiler runs side by side: the hash keeps up
// with a disk's reading.
constexpr std::size_t kStripeBytes = 64;
constexpr std::size_t kStripesPerScramble = 16;

constexpr std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

struct StripeKeys {
    std::uint64_t words[kStripesPerScramble + 8] = {};
    constexpr StripeKeys() {
        for (std::size_t k = 0; k < kStripesPerScramble + 8; ++k)
            words[k] = SplitMix(0x6a09e667f3bcc908ull + k);
    }
};
constexpr StripeKeys kKeys;

constexpr std::uint64_t kScrambleKeys[8] = {
    0xcb00c391bb52283cull, 0xa32e531b8b65d088ull, 0x4ef90da297486471ull, 0xd8acdea946ef1938ull,
    0x3f349ce33f76faa8ull, 0x1d4f0bc7c7bbdcf9ull, 0x3159b4cd4be0518aull, 0x647378d9c97e9fc8ull};
constexpr std::uint64_t kPrime32 = 0x9e3779b1ull;

inline std::uint64_t Load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline std::uint64_t Avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

std::atomic<FingerprintLog*> activeLog{nullptr};

} // namespace

void ContentFingerprint::Stripe(const unsigned char* stripe) {
    const std::uint64_t* keys = kKeys.words + stripes_;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t word = Load64(stripe + 8 * i);
        const std::uint64_t keyed = word ^ keys[i];
        lanes_[i ^ 1] += word;
        lanes_[i] += (keyed & 0xffffffffull) * (keyed >> 32);
    }
    if (++stripes_ == kStripesPerScramble) {
        stripes_ = 0;
        for (int i = 0; i < 8; ++i) {
            std::uint64_t lane = lanes_[i];
            lane ^= lane >> 47;
            lane ^= kScrambleKeys[i];
            lanes_[i] = lane * kPrime32;
        }
    }
}

void ContentFingerprint::Add(const char* bytes, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_ += n;
    if (pendingSize_ > 0) {
        const std::size_t take = std::min(n, kStripeBytes - pendingSize_);
        std::memcpy(pending_ + pendingSize_, p, take);
        pendingSize_ += take;
        p += take;
        n -= take;
        if (pendingSize_ < kStripeBytes)
            return;
        Stripe(pending_);
        pendingSize_ = 0;
    }
    for (; n >= kStripeBytes; p += kStripeBytes, n -= kStripeBytes)
        Stripe(p);
    std::memcpy(pending_, p, n);
    pendingSize_ = n;
}

std::string ContentFingerprint::Text() const {
    // The last stripe, filled with zeros, and the size tell a file from the
    // same file with zeros appended.
    ContentFingerprint last = *this;
    if (last.pendingSize_ > 0) {
        std::memset(last.pending_ + last.pendingSize_, 0, kStripeBytes - last.pendingSize_);
        last.Stripe(last.pending_);
    }
    std::uint64_t low = size_ * kPrime32;
    std::uint64_t high = ~size_;
    for (int i = 0; i < 8; ++i) {
        low = Avalanche(low ^ last.lanes_[i]) + kKeys.words[i];
        high = Avalanche(high + (last.lanes_[i] ^ kScrambleKeys[i]));
    }
    return Format("%llu:%016llx%016llx", static_cast<unsigned long long>(size_),
                  static_cast<unsigned long long>(high), static_cast<unsigned long long>(low));
}

void FingerprintLog::Record(const std::string& name, const ContentFingerprint& fingerprint) {
    std::string text = fingerprint.Text();
    std::lock_guard lock(mutex_);
    texts_[name] = std::move(text);
}

std::string FingerprintLog::Find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    const auto it = texts_.find(name);
    return it == texts_.end() ? std::string() : it->second;
}

void FingerprintLog::Clear() {
    std::lock_guard lock(mutex_);
    texts_.clear();
}

FingerprintLog* ActiveFingerprintLog() {
    return activeLog.load(std::memory_order_acquire);
}

FingerprintLogInstaller::FingerprintLogInstaller(FingerprintLog& log)
    : previous_(activeLog.exchange(&log, std::memory_order_acq_rel)) {}

FingerprintLogInstaller::~FingerprintLogInstaller() {
    activeLog.store(previous_, std::memory_order_release);
}
