/*
 * Polls for an exclusive flock on a folder's own descriptor, which moves into `fd_` once the lock
 * is won.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace zantoria {

FolderLock::Result FolderLock::Take(const std::string& folder, Clock& clock, int64_t wait_ms,
                                    const std::function<bool()>& stop) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Result::kUnsupported;
  constexpr int64_t kLookEveryMs = 50;
  const int64_t deadline = clock.MonotonicMs() + wait_ms;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      fd_ = std::move(fd);
      return Result::kLocked;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return Result::kUnsupported;
    // Tested after a try, so even a `wait_ms` of 0 makes one attempt; `stop` is asked only before
    // the deadline.
    if (clock.MonotonicMs() >= deadline || (stop && stop())) return Result::kTimedOut;
    clock.SleepMs(kLookEveryMs);
  }
}

}  // namespace zantoria
