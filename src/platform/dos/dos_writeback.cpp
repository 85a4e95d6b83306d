// The write-out of finished files, started on a thread of its own: the disk takes a batch's files
// while the task goes on fetching the next ones, and the batch's one flush finds them written.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/dos/dos_host.h"

namespace {

struct Writeback {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<int> files;  // descriptors of their own, closed once the kernel has the hint
    bool running = false;
};

// The thread takes a few files at a time, since waking it costs about what a small file's write-out
// does, but holds none of them open for long; a hint needs no queue longer than the disk can start
// on in a moment, and whatever is left out the flush writes.
constexpr std::size_t FILES_PER_ROUND = 8;
constexpr auto LONGEST_HOLD = std::chrono::milliseconds(50);
constexpr std::size_t MAX_WAITING_FILES = 256;

void startWriting(Writeback& state) {
    std::vector<int> taken;
    for (;;) {
        {
            std::unique_lock lock(state.mutex);
            state.wake.wait(lock, [&] { return !state.files.empty(); });
            state.wake.wait_for(lock, LONGEST_HOLD, [&] { return state.files.size() >= FILES_PER_ROUND; });
            taken.swap(state.files);
        }
        for (int fd : taken) {
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            ::close(fd);
        }
        taken.clear();
    }
}

// Never destroyed: its thread waits on it until the process ends.
Writeback& writeback() {
    static Writeback* const state = [] {
        auto* made = new Writeback;
        try {
            std::thread(startWriting, std::ref(*made)).detach();
            made->running = true;
        } catch (const std::system_error&) {
            // Without the thread every file waits for the flush, as it would without the hint.
        }
        return made;
    }();
    return *state;
}

}  // namespace

void dosStartWriteback(int fd) {
    Writeback& state = writeback();
    {
        const std::lock_guard lock(state.mutex);
        if (!state.running || state.files.size() >= MAX_WAITING_FILES) return;
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return;
        state.files.push_back(own);
        // The thread waits for a first file, then for a round's worth.
        if (state.files.size() != 1 && state.files.size() != FILES_PER_ROUND) return;
    }
    state.wake.notify_one();
}
