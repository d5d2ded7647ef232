#include "common/Threadparts.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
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

namespace {

// Threads kept between pieces of work. Starting and joining a thread costs
// about a tenth of a millisecond on a virtual machine, and one drawing of a
// large network shares out half a dozen pieces of work in up to eight parts
// each: fresh threads cost it several milliseconds.
class KeptThreads {
public:
    KeptThreads() = default;
    KeptThreads(const KeptThreads&) = delete;
    KeptThreads& operator=(const KeptThreads&) = delete;
    ~KeptThreads() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    // Runs part 0 of work here and the others on kept threads (here too
    // where a thread cannot be started). Returns false, having run nothing,
    // while the kept threads are taken: by another caller, or by work
    // shared out from within a part.
    bool Run(std::size_t parts, const std::function<void(std::size_t)>& work) {
        bool free = false;
        if (!taken_.compare_exchange_strong(free, true, std::memory_order_acquire))
            return false;
        // Only the taker changes the round, so it reads it without the lock.
        while (threads_.size() < parts - 1) {
            try {
                threads_.emplace_back(
                    [this, k = threads_.size(), round = round_] { Serve(k, round); });
            } catch (...) {
                break;
            }
        }
        const std::size_t helpers = std::min(threads_.size(), parts - 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &work;
            helpers_ = left_ = helpers;
            ++round_;
        }
        wake_.notify_all();
        // The kept threads use work until they are done, so a failure here
        // waits for them before it goes on.
        std::exception_ptr failure;
        try {
            work(0);
            for (std::size_t p = helpers + 1; p < parts; ++p)
                work(p);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [this] { return left_ == 0; });
            work_ = nullptr;
        }
        taken_.store(false, std::memory_order_release);
        if (failure)
            std::rethrow_exception(failure);
        return true;
    }

private:
    // Kept thread k runs part k + 1 of each round that has one for it.
    void Serve(std::size_t k, uint64_t seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_)
                return;
            seen = round_;
            if (k >= helpers_)
                continue;
            const std::function<void(std::size_t)>& work = *work_;
            lock.unlock();
            work(k + 1);
            lock.lock();
            if (--left_ == 0)
                done_.notify_one();
        }
    }

    std::atomic<bool> taken_{false};
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t helpers_ = 0, left_ = 0;
    uint64_t round_ = 0;
    bool stopping_ = false;
};

} // namespace

void RunParts(std::size_t parts, const std::function<void(std::size_t)>& work) {
    parts = std::max<std::size_t>(parts, 1);
    if (parts == 1) {
        work(0);
        return;
    }
    static KeptThreads kept;
    if (kept.Run(parts, work))
        return;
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

void RunWhileBusy(const std::function<void()>& work, const std::function<void()>& whileBusy) {
    if (!whileBusy) {
        work();
        return;
    }
    // Once before the work starts, so the window shows the step at once.
    whileBusy();
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr thrown;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work();
            } catch (...) {
                thrown = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            ended.notify_all();
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; }))
                break;
        }
        whileBusy();
    }
    worker.join();
    if (thrown)
        std::rethrow_exception(thrown);
}
