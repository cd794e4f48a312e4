// What archiving needs of the screen: the archiving window and text in it.
#ifndef ZANTORIA_ARCHIVE_ARCHIVE_VIEW_H_
#define ZANTORIA_ARCHIVE_ARCHIVE_VIEW_H_

#include <cstdint>
#include <string_view>

namespace zantoria {

class ArchiveView {
 public:
  virtual ~ArchiveView() = default;

  // True when nobody sees the screen; the child's output then also goes to
  // standard output.
  virtual bool headless() const = 0;

  // Opens the archiving window (see archive_list.h for its place and look).
  virtual void OpenWindow() = 0;

  // Writes `cp437` from (row, col) rightwards in `attr` (rows 1-25,
  // columns 1-80).
  virtual void WriteAt(int row, int col, std::string_view cp437, std::uint8_t attr) = 0;

  // Closes the archiving window, putting back what it covered.
  virtual void CloseWindow() = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_ARCHIVE_ARCHIVE_VIEW_H_
