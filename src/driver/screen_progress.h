// The list writers' progress shown in the status screen's builder window.
#ifndef ZANTORIA_DRIVER_SCREEN_PROGRESS_H_
#define ZANTORIA_DRIVER_SCREEN_PROGRESS_H_

#include <string_view>

#include "console/status_screen.h"
#include "lists/list_progress.h"

namespace zantoria {

class ScreenProgress : public ListProgress {
 public:
  // `status` must outlive this.
  explicit ScreenProgress(StatusScreen& status) : status_(status) {}

  void ShowArea(int area, std::string_view name) override { status_.showArea(area, name); }
  void ShowWriting(std::string_view file_name, ListKind list) override {
    status_.showWriting(file_name, list == ListKind::kColour);
  }

 private:
  StatusScreen& status_;
};

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_SCREEN_PROGRESS_H_
