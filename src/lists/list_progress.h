// Where the list writers report their progress while a scan runs.
//
// The driver connects this to the status screen: ShowArea puts the area
// number and name in the builder window, ShowWriting puts " Writing :  "
// (ASCII list) or " Writing Bulletin :  " (colour list only) and the file
// name below it. Tests record the calls or drop them.
#ifndef ZANTORIA_LISTS_LIST_PROGRESS_H_
#define ZANTORIA_LISTS_LIST_PROGRESS_H_

#include <string_view>

namespace zantoria {

// Which of the two lists a call is about.
enum class ListKind { kAscii, kColour };

class ListProgress {
 public:
  virtual ~ListProgress() = default;
  // A new area starts in the lists.
  virtual void ShowArea(int area, std::string_view name) = 0;
  // `file_name` is being written to the list `list`.
  virtual void ShowWriting(std::string_view file_name, ListKind list) = 0;
};

// Shows nothing.
class NoListProgress : public ListProgress {
 public:
  void ShowArea(int, std::string_view) override {}
  void ShowWriting(std::string_view, ListKind) override {}
};

}  // namespace zantoria

#endif  // ZANTORIA_LISTS_LIST_PROGRESS_H_
