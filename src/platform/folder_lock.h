// One run at a time puts its lists into a folder, archives and freshens
// them: runs of one configuration (a timer's and a manual one) may start
// together, and while one run's archiver reads the list and writes the
// archive, another run replacing that list, erasing it or writing the same
// archive would make the archiver fail. The lock is a whole-file lock on the
// folder itself, so nothing is added to the BBS's folders; it ends with the
// object, or with the process.
#ifndef ZANTORIA_PLATFORM_FOLDER_LOCK_H_
#define ZANTORIA_PLATFORM_FOLDER_LOCK_H_

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/unique_fd.h"

namespace zantoria {

class FolderLock {
 public:
  enum class Result {
    kLocked,       // held until the object goes
    kTimedOut,     // another process held it for all of `wait_ms`, or `stop` said so
    kUnsupported,  // the folder cannot be opened or locked: nothing is held
  };

  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits up to `wait_ms` for the lock on `folder`, looking every 50 ms
  // and giving up early when `stop` (if given) answers true.
  // REQUIRES: nothing held yet.
  Result Take(const std::string& folder, Clock& clock, int64_t wait_ms, const std::function<bool()>& stop = {});
  bool held() const { return static_cast<bool>(fd_); }
  // Lets the lock go.
  void Release() { fd_.reset(); }

 private:
  UniqueFd fd_;
};

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_FOLDER_LOCK_H_
