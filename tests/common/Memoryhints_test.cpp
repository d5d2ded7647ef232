#include "common/Memoryhints.h"

#include <gtest/gtest.h>

#include <cstdint>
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
