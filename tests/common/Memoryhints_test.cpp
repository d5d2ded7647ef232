#include "common/Memoryhints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// The hints change no contents: data faulted in keeps its bytes, wherever the
// range starts and ends within its pages; spare room given back leaves the
// elements before it as they are and takes new elements as before.
TEST(MemoryHints, ContentsStayWhatTheyWere) {
    std::vector<uint32_t> v;
    v.reserve(1 << 20);
    for (uint32_t i = 0; i < 100000; ++i)
        v.push_back(i * 2654435761u);
    const std::vector<uint32_t> before = v;

    PrefaultForWrite(v.data() + 3, v.size() * sizeof(uint32_t) - 17);
    PrefaultForWrite(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(uint32_t));
    EXPECT_TRUE(v == before);

    ReleaseUnusedPages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(uint32_t));
    ReturnFreedMemory();
    EXPECT_TRUE(v == before);
    for (uint32_t i = 0; i < 500000; ++i)
        v.push_back(i);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), v.begin()));
    EXPECT_EQ(v.back(), 499999u);
    EXPECT_EQ(v[before.size() + 1234], 1234u);

    // Nothing to do: empty and null ranges.
    PrefaultForWrite(nullptr, 4096);
    ReleaseUnusedPages(nullptr, 1 << 20);
    PrefaultForWrite(v.data(), 0);
}

// Warmers on several threads, ahead of a writer that fills the range as they
// go or behind it: what the writer wrote stays, and stopping early (the
// writer done before the warmers) is clean.
TEST(MemoryHints, WarmersOnSeveralThreadsLeaveTheWritersData) {
    for (const int threads : {1, 3}) {
        for (const std::size_t lead : {std::size_t(64) << 10, std::size_t(64) << 20}) {
            std::vector<uint64_t> v;
            v.reserve(std::size_t(3) << 20);
            PageWarmer warmer;
            warmer.Start(v.data(), v.capacity() * sizeof(uint64_t), lead, threads);
            for (uint64_t i = 0; i < (uint64_t(3) << 20); ++i) {
                v.push_back(i * 0x9E3779B97F4A7C15ull);
                if ((i & 4095) == 0)
                    warmer.WriterAt(v.data() + v.size());
            }
            warmer.Stop();
            bool same = true;
            for (uint64_t i = 0; i < v.size(); ++i)
                same = same && v[i] == i * 0x9E3779B97F4A7C15ull;
            EXPECT_TRUE(same) << threads << " threads, lead " << lead;

            std::vector<uint64_t> w(1000, 7);
            warmer.Start(w.data(), w.size() * sizeof(uint64_t), lead, threads);
            warmer.Stop();
            EXPECT_EQ(w[999], 7u);
        }
    }
}

// A buffer made ready for file reads takes them as any other.
TEST(MemoryHints, BufferReadyForFileReadsTakesReads) {
    std::vector<char> buffer;
    buffer.reserve(300000);
    PrefaultForFileReads(buffer.data(), buffer.capacity());
    const std::string text(250000, 'x');
    buffer.assign(text.begin(), text.end());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), text);
    PrefaultForFileReads(nullptr, 4096);
    PrefaultForFileReads(buffer.data(), 0);
}
