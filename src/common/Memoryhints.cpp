#include "common/Memoryhints.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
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

void PageWarmer::Start(void* data, std::size_t bytes, std::size_t lead) {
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
    thread_ = std::thread([this, begin, end, lead] {
        // One huge page at a time: each request holds the memory map, and
        // threads that grow their heaps meanwhile (and then every thread
        // that faults a page) wait for it.
        constexpr std::uintptr_t kStep = std::uintptr_t(2) << 20;
        for (std::uintptr_t at = begin; at < end && !stop_.load(); at += kStep) {
            while (at > writer_.load(std::memory_order_relaxed) + lead && !stop_.load())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (stop_.load())
                return;
            const std::uintptr_t length = std::min(kStep, end - at);
            // Refused (an older system): the writer faults the pages in.
            if (madvise(reinterpret_cast<void*>(at), length, kPopulateWrite) != 0)
                return;
        }
    });
#else
    (void)data;
    (void)bytes;
#endif
}

void PageWarmer::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}
