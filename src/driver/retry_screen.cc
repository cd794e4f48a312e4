/*
 * Overlays the retry count on the screen, saving the covered cells at the first OnRetry only, so
 * OnDone never restores an older message.
 */
#include "driver/retry_screen.h"

#include <string>

namespace zantoria {

void RetryScreen::OnRetry(int count) {
  if (!saved_) saved_ = screen_.SaveCells(kMessageRow, kMessageColumn, kMessageWidth);
  screen_.WriteAt(kMessageRow, kMessageColumn, "Lock retry #" + std::to_string(count), kMessageAttr);
}

void RetryScreen::OnDone() {
  if (!saved_) return;
  screen_.RestoreCells(kMessageRow, kMessageColumn, *saved_);
  saved_.reset();
}

}  // namespace zantoria
