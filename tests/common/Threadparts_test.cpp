#include "common/Threadparts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Runs parts and returns how often each ran, checking that each ran on a
// thread of its own.
std::vector<int> RunCounting(std::size_t parts) {
    std::vector<std::atomic<int>> runs(parts);
    std::vector<std::thread::id> ids(parts);
    RunParts(parts, [&](std::size_t p) {
        runs[p].fetch_add(1);
        ids[p] = std::this_thread::get_id();
    });
    EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(), parts);
    EXPECT_EQ(ids[0], std::this_thread::get_id());
    std::vector<int> counts;
    for (const std::atomic<int>& r : runs)
        counts.push_back(r.load());
    return counts;
}

} // namespace

TEST(RunParts, EachPartRunsOnceWhateverTheCallsBefore) {
    // The kept threads grow and are reused by calls of fewer parts.
    for (const std::size_t parts : {1u, 3u, 8u, 2u, 12u, 5u, 12u, 1u, 4u})
        EXPECT_EQ(RunCounting(parts), std::vector<int>(parts, 1)) << parts;
}

TEST(RunParts, WorkSharedFromWithinAPartOrFromTwoThreadsAtOnceRunsWhole) {
    std::atomic<int> inner{0};
    RunParts(4, [&](std::size_t) { RunParts(3, [&](std::size_t) { inner.fetch_add(1); }); });
    EXPECT_EQ(inner.load(), 12);

    std::atomic<long> sum{0};
    const auto caller = [&] {
        for (int k = 0; k < 200; ++k)
            RunInParts(100, 6, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    sum.fetch_add(static_cast<long>(i));
            });
    };
    std::thread other(caller);
    caller();
    other.join();
    EXPECT_EQ(sum.load(), 2L * 200 * 4950);
}

TEST(RunParts, AFailureInTheCallersPartWaitsForTheOthers) {
    std::atomic<int> finished{0};
    EXPECT_THROW(RunParts(4,
                          [&](std::size_t p) {
                              if (p == 0)
                                  throw std::runtime_error("part 0");
                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                              finished.fetch_add(1);
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);
    EXPECT_EQ(RunCounting(4), std::vector<int>(4, 1));
}

namespace {

// The window's thread keeps calling the hook while the work lasts: the work
// here ends only after the hook has run on the calling thread a few times.
TEST(RunWhileBusy, TheHookRunsOnTheCallingThreadUntilTheWorkHasEnded) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> hooks{0};
    std::thread::id worker;
    bool hookElsewhere = false;
    RunWhileBusy(
        [&] {
            worker = std::this_thread::get_id();
            while (hooks.load() < 4)
                std::this_thread::yield();
        },
        [&] {
            hookElsewhere = hookElsewhere || std::this_thread::get_id() != caller;
            ++hooks;
        });
    EXPECT_NE(worker, caller);
    EXPECT_FALSE(hookElsewhere);
    EXPECT_GE(hooks.load(), 4);

    // Without a hook the work is done here.
    RunWhileBusy([&] { worker = std::this_thread::get_id(); }, {});
    EXPECT_EQ(worker, caller);
}

// What the work throws comes out here, once its thread has ended, as it would
// from work run on this thread.
TEST(RunWhileBusy, AnExceptionOfTheWorkIsThrownToTheCaller) {
    int hooks = 0;
    EXPECT_THROW(RunWhileBusy([] { throw std::runtime_error("out of memory"); }, [&] { ++hooks; }),
                 std::runtime_error);
    EXPECT_GE(hooks, 1);
}

} // namespace
