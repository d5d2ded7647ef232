#include "common/Contentfingerprint.h"

#include "common/Stringutils.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

namespace {

// One stripe into lanes held apart from the bytes (a lane in the object could
// alias the bytes, which would keep the compiler from running lanes side by
// side). With SSE2 (every x86-64) two lanes go in one register; the sums are
// the same.
inline void Accumulate(std::uint64_t (&lanes)[8], const unsigned char* stripe,
                       const std::uint64_t* keys) {
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        for (int j = 0; j < 4; ++j) {
            const __m128i words =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(stripe + 16 * j));
            const __m128i keyed = _mm_xor_si128(
                words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 2 * j)));
            // Each lane's high half under its low half, then low x high.
            const __m128i product =
                _mm_mul_epu32(keyed, _mm_shuffle_epi32(keyed, _MM_SHUFFLE(0, 3, 0, 1)));
            // The neighbouring lane's word: the two halves swapped.
            const __m128i neighbour = _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2));
            auto* lane = reinterpret_cast<__m128i*>(lanes + 2 * j);
            _mm_storeu_si128(
                lane, _mm_add_epi64(_mm_loadu_si128(lane), _mm_add_epi64(product, neighbour)));
        }
        return;
    }
#endif
    std::uint64_t words[8];
    for (int i = 0; i < 8; ++i)
        words[i] = Load64(stripe + 8 * i);
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t keyed = words[i] ^ keys[i];
        lanes[i] += words[i ^ 1] + (keyed & 0xffffffffull) * (keyed >> 32);
    }
}

inline void Scramble(std::uint64_t (&lanes)[8]) {
    for (int i = 0; i < 8; ++i) {
        std::uint64_t lane = lanes[i];
        lane ^= lane >> 47;
        lane ^= kScrambleKeys[i];
        lanes[i] = lane * kPrime32;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Whole stripes with four lanes in a register, on processors that have AVX2
// (the sums are those of Accumulate and Scramble); the stripes left over, and
// the lane state, as they stand after. Returns the stripes taken.
__attribute__((target("avx2"))) std::size_t AccumulateWide(std::uint64_t (&lanes)[8],
                                                           std::size_t& stripes,
                                                           const unsigned char* p,
                                                           std::size_t count) {
    __m256i acc[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes)),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 4))};
    const __m256i prime = _mm256_set1_epi64x(static_cast<long long>(kPrime32));
    for (std::size_t s = 0; s < count; ++s, p += kStripeBytes) {
        const std::uint64_t* keys = kKeys.words + stripes;
        for (int j = 0; j < 2; ++j) {
            const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * j));
            const __m256i keyed = _mm256_xor_si256(
                words, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + 4 * j)));
            const __m256i product =
                _mm256_mul_epu32(keyed, _mm256_shuffle_epi32(keyed, _MM_SHUFFLE(0, 3, 0, 1)));
            const __m256i neighbour = _mm256_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2));
            acc[j] = _mm256_add_epi64(acc[j], _mm256_add_epi64(product, neighbour));
        }
        if (++stripes == kStripesPerScramble) {
            stripes = 0;
            for (int j = 0; j < 2; ++j) {
                __m256i lane = _mm256_xor_si256(acc[j], _mm256_srli_epi64(acc[j], 47));
                lane = _mm256_xor_si256(lane, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                  kScrambleKeys + 4 * j)));
                const __m256i low = _mm256_mul_epu32(lane, prime);
                const __m256i high = _mm256_mul_epu32(_mm256_srli_epi64(lane, 32), prime);
                acc[j] = _mm256_add_epi64(low, _mm256_slli_epi64(high, 32));
            }
        }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 4), acc[1]);
    return count;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

void ContentFingerprint::Stripe(const unsigned char* stripe) {
    std::uint64_t lanes[8];
    std::memcpy(lanes, lanes_, sizeof lanes);
    Accumulate(lanes, stripe, kKeys.words + stripes_);
    if (++stripes_ == kStripesPerScramble) {
        stripes_ = 0;
        Scramble(lanes);
    }
    std::memcpy(lanes_, lanes, sizeof lanes);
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
    std::uint64_t lanes[8];
    std::memcpy(lanes, lanes_, sizeof lanes);
    std::size_t stripes = stripes_;
#if defined(__x86_64__) && defined(__GNUC__)
    if (n >= kStripeBytes && HasAvx2()) {
        const std::size_t taken = AccumulateWide(lanes, stripes, p, n / kStripeBytes);
        p += taken * kStripeBytes;
        n -= taken * kStripeBytes;
    }
#endif
    for (; n >= kStripeBytes; p += kStripeBytes, n -= kStripeBytes) {
        Accumulate(lanes, p, kKeys.words + stripes);
        if (++stripes == kStripesPerScramble) {
            stripes = 0;
            Scramble(lanes);
        }
    }
    std::memcpy(lanes_, lanes, sizeof lanes);
    stripes_ = stripes;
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
