// The lock-retry rule's retries shown on the run's screen: "Lock retry #"
// and the count at row 1, column 65. The cells the message covers are
// saved first and put back once the call is done.
#ifndef ZANTORIA_DRIVER_RETRY_SCREEN_H_
#define ZANTORIA_DRIVER_RETRY_SCREEN_H_

#include <optional>
#include <vector>

#include "console/screen.h"
#include "filedb/lock_retry.h"

namespace zantoria {

class RetryScreen : public RetryObserver {
 public:
  static constexpr int kMessageRow = 1;
  static constexpr int kMessageColumn = 65;
  static constexpr int kMessageWidth = 16;  // columns 65 to 80
  static constexpr uint8_t kMessageAttr = 0x1F;

  // `screen` must outlive this.
  explicit RetryScreen(Screen& screen) : screen_(screen) {}

  void OnRetry(int count) override;
  void OnDone() override;

  bool message_shown() const { return saved_.has_value(); }

 private:
  Screen& screen_;
  // The cells under the message while it is shown.
  std::optional<std::vector<Cell>> saved_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_RETRY_SCREEN_H_
