#pragma once
// Files that are not regular files, for the tests of every reader and writer
// of a file the user names: a FIFO, a socket, and links to them. No device
// node is ever made or linked to: a socket stands for every special file.
//
// A reader that opened a FIFO the blocking way would wait for ever, so each
// case runs under a FifoWatch: when the reader is still inside after a while,
// the watch opens the FIFO's other end, which lets the reader go on, and
// records that it had to.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

enum class SpecialKind { Fifo, Socket, LinkToFifo, LinkToSocket, ChainToSocket };

struct SpecialCase {
    const char* name;
    SpecialKind kind;
};

inline const std::vector<SpecialCase>& SpecialCases() {
    static const std::vector<SpecialCase> cases{
        {"fifo", SpecialKind::Fifo},
        {"socket", SpecialKind::Socket},
        {"link to a fifo", SpecialKind::LinkToFifo},
        {"link to a socket", SpecialKind::LinkToSocket},
        {"chain of links to a socket", SpecialKind::ChainToSocket},
    };
    return cases;
}

// A bound Unix socket at path; the socket file stays when the descriptor is
// closed, which is all a reader or writer will see of it.
inline void MakeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(bound, 0) << path << ": " << std::strerror(error);
}

inline void MakeFifo(const std::string& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path << ": " << std::strerror(errno);
}

// Puts a special file of the kind at path (which must not exist yet). Linked
// kinds place the FIFO or socket beside path, named after it. Returns the
// FIFO's own path, empty when the kind has none.
inline std::string MakeSpecialFile(const std::string& path, SpecialKind kind) {
    namespace fs = std::filesystem;
    const std::string thing = path + ".special";
    std::string fifo;
    switch (kind) {
    case SpecialKind::Fifo:
        MakeFifo(path);
        fifo = path;
        break;
    case SpecialKind::Socket:
        MakeSocketFile(path);
        break;
    case SpecialKind::LinkToFifo:
        MakeFifo(thing);
        fs::create_symlink(fs::path(thing).filename(), path);
        fifo = thing;
        break;
    case SpecialKind::LinkToSocket:
        MakeSocketFile(thing);
        fs::create_symlink(thing, path);
        break;
    case SpecialKind::ChainToSocket:
        MakeSocketFile(thing);
        fs::create_symlink(fs::path(thing).filename(), path + ".link");
        fs::create_symlink(fs::path(path + ".link").filename(), path);
        break;
    }
    return fifo;
}

// The file's type as lstat sees it at the end of its links: still the FIFO
// or socket the case made, never replaced by a regular file.
inline bool StillSpecial(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Watches a FIFO while a reader runs: after `patience` the watch opens the
// FIFO for writing and closes it again, so that a reader blocked in open()
// or read() gets an end of file instead of hanging the test, and Blocked()
// says that this was needed.
class FifoWatch {
public:
    explicit FifoWatch(std::string fifo,
                       std::chrono::milliseconds patience = std::chrono::seconds(20))
        : fifo_(std::move(fifo)) {
        if (fifo_.empty())
            return;
        thread_ = std::thread([this, patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            std::unique_lock lock(mutex_);
            while (!done_) {
                if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && !done_) {
                    // Succeeds only while a reader holds the other end open.
                    const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        blocked_ = true;
                        ::close(fd);
                    }
                    wake_.wait_for(lock, std::chrono::milliseconds(50));
                }
            }
        });
    }
    ~FifoWatch() { Stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Ends the watch; true when a reader had to be let go.
    bool Stop() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                done_ = true;
            }
            wake_.notify_all();
            thread_.join();
        }
        return blocked_;
    }

private:
    std::string fifo_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> blocked_{false};
};

} // namespace testsupport
