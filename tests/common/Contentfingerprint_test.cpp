#include "common/Contentfingerprint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string TextOf(const std::string& bytes, std::size_t piece) {
    ContentFingerprint f;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        f.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    return f.Text();
}

std::string Bytes(std::size_t n, std::uint64_t seed) {
    std::string s(n, '\0');
    for (char& c : s) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        c = static_cast<char>(seed >> 56);
    }
    return s;
}

} // namespace

// The fingerprint depends on the bytes alone, however the reading cuts them.
TEST(ContentFingerprint, TheSameBytesInAnyPiecesGiveTheSameText) {
    const std::string bytes = Bytes(100000, 7);
    const std::string whole = TextOf(bytes, bytes.size());
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 1000u, 65536u})
        EXPECT_EQ(TextOf(bytes, piece), whole) << piece;
    // Project files record it: every build, with or without the processor's
    // wide registers, gives these digits.
    EXPECT_EQ(whole, "100000:c551fb99c3377f3f0d7b6f634ae8555d");
    EXPECT_EQ(ContentFingerprint().Text(), TextOf("", 1));
}

// Any change a re-pick or a reorder makes tells: one byte anywhere (also in
// a last stripe that is only begun), two lines swapped, zeros appended.
TEST(ContentFingerprint, AnyChangeOfTheBytesGivesAnotherText) {
    const std::string bytes = Bytes(4099, 11);
    std::set<std::string> texts = {TextOf(bytes, 4099)};
    std::size_t made = 1;
    for (std::size_t at : {0u, 1u, 63u, 64u, 1023u, 1024u, 4096u, 4098u}) {
        for (int bit : {0, 7}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
            texts.insert(TextOf(changed, 4099));
            ++made;
        }
    }
    // Two 64-byte stripes swapped, and two words within a stripe.
    std::string swapped = bytes;
    std::swap_ranges(swapped.begin(), swapped.begin() + 64, swapped.begin() + 64);
    texts.insert(TextOf(swapped, 4099));
    std::string words = bytes;
    std::swap_ranges(words.begin(), words.begin() + 8, words.begin() + 8);
    texts.insert(TextOf(words, 4099));
    texts.insert(TextOf(bytes + std::string(5, '\0'), 4104));
    texts.insert(TextOf(std::string(64, '\0'), 64));
    texts.insert(TextOf(std::string(128, '\0'), 128));
    made += 5;
    EXPECT_EQ(texts.size(), made);
}

// Readings on several threads record into the log in place; with none in
// place nothing is recorded, and the one before comes back after.
TEST(ContentFingerprint, TheLogInPlaceTakesEveryThreadsFingerprints) {
    EXPECT_EQ(ActiveFingerprintLog(), nullptr);
    FingerprintLog outer;
    {
        FingerprintLogInstaller outerInstalled(outer);
        FingerprintLog log;
        {
            FingerprintLogInstaller installed(log);
            EXPECT_EQ(ActiveFingerprintLog(), &log);
            std::vector<std::thread> threads;
            for (int k = 0; k < 4; ++k)
                threads.emplace_back([k] {
                    ContentFingerprint f;
                    const std::string bytes = Bytes(1000, static_cast<std::uint64_t>(k));
                    f.Add(bytes.data(), bytes.size());
                    ActiveFingerprintLog()->Record("file" + std::to_string(k), f);
                });
            for (std::thread& t : threads)
                t.join();
        }
        EXPECT_EQ(ActiveFingerprintLog(), &outer);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(log.Find("file" + std::to_string(k)),
                      TextOf(Bytes(1000, static_cast<std::uint64_t>(k)), 1000));
        EXPECT_EQ(log.Find("file4"), "");
        log.Clear();
        EXPECT_EQ(log.Find("file0"), "");
    }
    EXPECT_EQ(ActiveFingerprintLog(), nullptr);
    EXPECT_EQ(outer.Find("file0"), "");
}
