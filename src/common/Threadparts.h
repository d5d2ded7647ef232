#pragma once
// Sharing a range of independent work between threads.
#include <cstddef>
#include <functional>

// The threads a count asks for: the count when positive, otherwise one per
// core.
int ThreadCountFor(int requested);

// The parts a piece of work is shared out in: one for each perPart of it
// (at least one), at most one per core and eight.
std::size_t PartsFor(std::size_t work, std::size_t perPart);

// Runs work(part) for each part of 0 .. parts - 1, part 0 on the calling
// thread and each other on a thread of its own, and returns when all are
// done. The threads are kept for the next call; a call made while they are
// busy (from another thread, or from within a part) starts threads of its
// own. A part whose thread cannot be started (out of resources) runs on the
// calling thread, so every part is worked on once.
void RunParts(std::size_t parts, const std::function<void(std::size_t part)>& work);

// Runs work(begin, end) over [0, n) cut into `parts` equal ranges, as
// RunParts runs its parts: range p is [n * p / parts, n * (p + 1) / parts).
void RunInParts(std::size_t n, std::size_t parts,
                const std::function<void(std::size_t begin, std::size_t end)>& work);

// Runs work, which must not touch a window, on a thread of its own and calls
// whileBusy on this thread once before the work starts and then about every
// 20 ms until the work has ended, so the window keeps painting through a long
// step. An exception the work throws is thrown again here, after the thread
// has ended. With an empty whileBusy, or when no thread can be started, the
// work runs on this thread.
void RunWhileBusy(const std::function<void()>& work, const std::function<void()>& whileBusy);
