// A flush of a whole volume on a thread of its own, so that the task keeps its windows drawn
// while the disk writes what a batch left for it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dos/dos_host.h"

struct VolumeFlush {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int hostErrno = 0;  // of the flush, once done
    std::thread thread;

    void finish(int reason) {
        {
            const std::lock_guard lock(mutex);
            done = true;
            hostErrno = reason;
        }
        ended.notify_all();
    }
};

namespace {

// Flushes the volume of the descriptor and closes it; the errno of a failed flush, else 0.
int flushAndClose(int fd) {
    const int reason = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return reason;
}

}  // namespace

VolumeFlush* StartFlushVolume(CONST_STRPTR name) {
    std::optional<std::string> host = dosResolveName(name);
    if (!host) {
        SetIoErr(ERROR_DIR_NOT_FOUND);
        return nullptr;
    }
    const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        dosFailWithErrno(errno);
        return nullptr;
    }
    auto flush = std::make_unique<VolumeFlush>();
    try {
        flush->thread = std::thread([state = flush.get(), fd] { state->finish(flushAndClose(fd)); });
    } catch (const std::system_error&) {
        // Without a thread the flush is done here, as FlushVolume does it.
        flush->finish(flushAndClose(fd));
    }
    return flush.release();
}

LONG WaitFlushVolume(VolumeFlush* flush, LONG milliseconds) {
    if (!flush) {
        SetIoErr(ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    std::unique_lock lock(flush->mutex);
    if (!flush->ended.wait_for(lock, std::chrono::milliseconds(std::max<LONG>(milliseconds, 0)), [&] { return flush->done; }))
        return -1;
    if (flush->hostErrno == 0) return 1;
    dosFailWithErrno(flush->hostErrno);
    return 0;
}

void EndFlushVolume(VolumeFlush* flush) {
    const std::unique_ptr<VolumeFlush> owned(flush);
    if (owned && owned->thread.joinable()) owned->thread.join();
}
