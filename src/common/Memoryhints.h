#pragma once
// Hints to the system about large blocks of memory. They change no contents
// and no result; where the system does not take them nothing changes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// Asks for huge pages on the part of [data, data + bytes) that they cover: a
// large vector filled page by page then takes one fault per 2 MiB instead of
// one per 4 KiB.
void AdviseHugePages(void* data, std::size_t bytes);

// Faults in, ready for writing, the whole pages of [data, data + bytes) in
// bulk, on the calling thread: one request instead of one fault for each
// page a writer reaches (a first touch of a page is costly on some virtual
// machines). The whole huge pages of the range are asked for as with
// AdviseHugePages. Where the system cannot populate a range in one request,
// each page is touched instead, which writes back the byte it holds.
void PrefaultForWrite(void* data, std::size_t bytes);

// PrefaultForWrite for a buffer that file reads will fill, done in full: each
// page is also written once by the program and once by the system (the bytes
// of a read of /dev/zero, where there is one). Some virtual machines charge
// the first write to a page from the program and the first from the system
// apart, each as costly as a fault, even after the page was populated; a
// reader that fills new buffers one after the other then runs at a fraction of
// its speed. The buffer's contents are undefined afterwards.
void PrefaultForFileReads(void* data, std::size_t bytes);

// Gives the whole pages of [data, data + bytes) back to the system: the
// range must hold no data (spare capacity of a vector); the pages read as
// zero bytes and are faulted in again when written. Only ranges of a few
// pages and more are given back.
void ReleaseUnusedPages(void* data, std::size_t bytes);

// Gives memory that was freed back to the system where the allocator keeps
// it (blocks of a finished reading that threads allocated), so that it no
// longer counts as resident.
void ReturnFreedMemory();

// Faults in the pages of a range that is about to be written, on a thread of
// its own, ahead of the writer: the system fills them in large steps instead
// of one fault for each page the writer reaches. It keeps at most a lead of
// pages ahead of where the writer says it is, so a range reserved larger than
// it is filled costs no memory beyond that lead.
class PageWarmer {
public:
    PageWarmer() = default;
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;
    ~PageWarmer() { Stop(); }

    static constexpr std::size_t kLead = std::size_t(64) << 20;

    // Starts on [data, data + bytes) with the writer at data, keeping at most
    // `lead` bytes ahead of it (a range the writer will fill whole may take
    // its whole size: the warmer then never waits); a warmer already running
    // stops first.
    void Start(void* data, std::size_t bytes, std::size_t lead = kLead, int threads = 1);
    // The writer has reached this address.
    void WriterAt(const void* at) {
        writer_.store(reinterpret_cast<std::uintptr_t>(at), std::memory_order_relaxed);
    }
    // Stops and waits for the thread.
    void Stop();

private:
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uintptr_t> next_{0};
    std::atomic<std::uintptr_t> writer_{0};
};
