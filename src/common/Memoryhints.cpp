#include "common/Memoryhints.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__)
namespace {
// The whole blocks of unit bytes (a power of two) that lie inside
// [data, data + bytes): madvise takes only whole pages.
struct BlockRange {
    std::uintptr_t begin, end;
    bool Empty() const { return end <= begin; }
    std::uintptr_t Bytes() const { return end - begin; }
};

BlockRange WholeBlocks(const void* data, std::size_t bytes, std::uintptr_t unit) {
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    return {(start + unit - 1) & ~(unit - 1), (start + bytes) & ~(unit - 1)};
}
} // namespace
#endif

void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const BlockRange r = WholeBlocks(data, bytes, kHugePage);
    if (!r.Empty())
        madvise(reinterpret_cast<void*>(r.begin), r.Bytes(), MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

namespace {

#if defined(__linux__)
// MADV_POPULATE_WRITE (Linux 5.14); older headers do not name it.
constexpr int kPopulateWrite = 23;

std::uintptr_t PageSize() {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return page;
}
#endif

} // namespace

void PrefaultForWrite(void* data, std::size_t bytes) {
#if defined(__linux__)
    if (!data || bytes == 0)
        return;
    const std::uintptr_t page = PageSize();
    const BlockRange whole = WholeBlocks(data, bytes, page);
    const std::uintptr_t begin = whole.begin, end = whole.end;
    if (end <= begin)
        return;
    // Huge pages where the range holds whole ones: besides fewer faults,
    // some virtual machines charge each first touch of a small page even
    // after it was populated, and a huge page once.
    AdviseHugePages(data, bytes);
    if (madvise(reinterpret_cast<void*>(begin), end - begin, kPopulateWrite) == 0)
        return;
    // Refused (an older system, or memory the call does not take): a write
    // of each page's first byte as it stands faults it in and changes nothing.
    for (std::uintptr_t at = begin; at < end; at += page) {
        volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(at);
        *p = *p;
    }
#else
    (void)data;
    (void)bytes;
#endif
}

void PrefaultForFileReads(void* data, std::size_t bytes) {
    PrefaultForWrite(data, bytes);
#if defined(__linux__)
    if (!data || bytes == 0)
        return;
    char* const begin = static_cast<char*>(data);
    const std::uintptr_t page = PageSize();
    for (std::size_t at = 0; at < bytes; at += page)
        begin[at] = 0;
    const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    if (zero < 0)
        return;
    for (std::size_t at = 0; at < bytes;) {
        const ssize_t got = read(zero, begin + at, bytes - at);
        if (got <= 0)
            break;
        at += static_cast<std::size_t>(got);
    }
    close(zero);
#endif
}

void ReleaseUnusedPages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_DONTNEED)
    if (!data)
        return;
    const std::uintptr_t page = PageSize();
    const BlockRange whole = WholeBlocks(data, bytes, page);
    const std::uintptr_t begin = whole.begin, end = whole.end;
    if (end <= begin || end - begin < 16 * page)
        return;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
    (void)data;
    (void)bytes;
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void PageWarmer::Start(void* data, std::size_t bytes, std::size_t lead, int threads) {
    Stop();
#if defined(__linux__)
    const std::uintptr_t page = PageSize();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const BlockRange whole = WholeBlocks(data, bytes, page);
    const std::uintptr_t begin = whole.begin, end = whole.end;
    if (end <= begin)
        return;
    stop_ = false;
    writer_.store(start, std::memory_order_relaxed);
    next_.store(begin, std::memory_order_relaxed);
    auto warm = [this, end, lead] {
        // One huge page at a time: each request holds the memory map, and
        // threads that grow their heaps meanwhile (and then every thread
        // that faults a page) wait for it.
        constexpr std::uintptr_t kStep = std::uintptr_t(2) << 20;
        while (!stop_.load()) {
            const std::uintptr_t at = next_.fetch_add(kStep, std::memory_order_relaxed);
            if (at >= end)
                return;
            while (at > writer_.load(std::memory_order_relaxed) + lead && !stop_.load())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (stop_.load())
                return;
            const std::uintptr_t length = std::min(kStep, end - at);
            // Refused (an older system): the writer faults the pages in.
            if (madvise(reinterpret_cast<void*>(at), length, kPopulateWrite) != 0)
                return;
        }
    };
    for (int t = 0; t < std::max(threads, 1); ++t) {
        try {
            threads_.emplace_back(warm);
        } catch (const std::system_error&) {
            break; // the writer faults in what no thread warms
        }
    }
#else
    (void)data;
    (void)bytes;
    (void)lead;
    (void)threads;
#endif
}

void PageWarmer::Stop() {
    stop_ = true;
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}
