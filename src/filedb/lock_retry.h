// The lock-retry rule applied to every engine call of the file database
// layer that can meet another node's lock.
//
// A retried call is a loop: make the engine call, then ask RetryDone with
// the engine's result; repeat while it answers false. A lock conflict (an
// error of class 2) is retried after a random wait of 500 to 999 ms, at most
// 50 times in a row, with "Lock retry #" and the count shown at row 1,
// column 65 of the screen; the cells the message covers are saved first and
// put back once the call is done. The 51st conflict in a row is logged
// ("Unable to lock file " + lock name + error) and the call fails with the
// engine's error.
//
// Example:
//   do engine.NextKey(f, 1, ref, key);
//   while (!retry.RetryDone(engine.EngineOk(), engine.EngineError()));
#ifndef ZANTORIA_FILEDB_LOCK_RETRY_H_
#define ZANTORIA_FILEDB_LOCK_RETRY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "filedb/error_log.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace zantoria {

class LockRetry {
 public:
  static constexpr int kRetryLimit = 50;
  static constexpr int kMessageRow = 1;
  static constexpr int kMessageColumn = 65;
  static constexpr int kMessageWidth = 16;  // columns 65 to 80
  static constexpr uint8_t kMessageAttr = 0x1F;

  LockRetry(Screen& screen, Clock& clock, Random& random, ErrorLog& log);

  LockRetry(const LockRetry&) = delete;
  LockRetry& operator=(const LockRetry&) = delete;

  // Called right after a retried engine call with its outcome. True: the
  // call is done (succeeded, failed with an error that is not a lock
  // conflict, or gave up after the 51st conflict in a row). False: wait has
  // been made; make the same call again.
  bool RetryDone(bool engine_ok, int16_t engine_error);

  // Names the resource whose lock is requested next ("FILE").
  void set_lock_name(std::string name) { lock_name_ = std::move(name).substr(0, 80); }
  const std::string& lock_name() const { return lock_name_; }

  // Conflicts met in a row by the call under way.
  int counter() const { return counter_; }
  bool message_shown() const { return saved_.has_value(); }

 private:
  void RemoveMessage();

  Screen& screen_;
  Clock& clock_;
  Random& random_;
  ErrorLog& log_;
  uint8_t counter_ = 0;
  std::string lock_name_;
  // The cells under the message while it is shown.
  std::optional<std::vector<Cell>> saved_;
};

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_LOCK_RETRY_H_
