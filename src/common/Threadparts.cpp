#include "common/Threadparts.h"

#include <algorithm>
#include <thread>
#include <vector>

int ThreadCountFor(int requested) {
    // Asked once: the C library reads the count of cores from a system file
    // at every call, which costs more than a short piece of work it shares.
    static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return requested > 0 ? requested : cores;
}

std::size_t PartsFor(std::size_t work, std::size_t perPart) {
    const auto cores = static_cast<std::size_t>(ThreadCountFor(0));
    return std::clamp<std::size_t>(work / perPart + 1, 1, std::min<std::size_t>(cores, 8));
}

void RunParts(std::size_t parts, const std::function<void(std::size_t)>& work) {
    parts = std::max<std::size_t>(parts, 1);
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    std::size_t unstarted = parts; // the parts from here on run on this thread
    for (std::size_t p = 1; p < parts; ++p) {
        try {
            threads.emplace_back(work, p);
        } catch (...) {
            unstarted = p;
            break;
        }
    }
    work(0);
    for (std::size_t p = unstarted; p < parts; ++p)
        work(p);
    for (std::thread& t : threads)
        t.join();
}

void RunInParts(std::size_t n, std::size_t parts,
                const std::function<void(std::size_t, std::size_t)>& work) {
    parts = std::max<std::size_t>(parts, 1);
    RunParts(parts, [&](std::size_t p) { work(n * p / parts, n * (p + 1) / parts); });
}
