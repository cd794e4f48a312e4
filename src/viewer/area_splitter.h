// Finds the file areas of a colour list as it is read, so that each area
// can go on a page of its own: a sink between the scanner and the pages
// that sends the lines before the first area to a front page, every area's
// lines to a page of the area, and counts each area's files. The rules
// (docs/colour-view.md, "One page per area"):
//
// - An area begins with its header: a line of 79 "=", one line, and
//   another line of 79 "=" (trailing blanks aside). The area's name is the
//   middle line with the fill character around it (its first character,
//   unless a blank) and then blanks taken off both ends.
// - A file is a line of the area after its header that starts with a
//   character other than a blank and not with "DwnLds:"; from a line of
//   79 "-" (the area's totals) to the next header nothing is counted.
//
// The text is read as it is shown: codes are gone, malformed codes are
// text. Only the few short lines that may still turn out to be a header are
// held back; a longer line passes straight through, so memory stays small
// whatever the size of the list or of its lines.
#ifndef ZANTORIA_VIEWER_AREA_SPLITTER_H_
#define ZANTORIA_VIEWER_AREA_SPLITTER_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/bulletin_scanner.h"

namespace zantoria {

struct SplitArea {
  std::string name;  // UTF-8, as shown
  int64_t files = 0;
};

// Where the splitter sends the lines.
class SplitTarget {
 public:
  virtual ~SplitTarget() = default;
  // The sink of the lines before the first area header. Called once, before
  // any other call.
  virtual BulletinSink& FrontPage() = 0;
  // The area areas.back() begins with the next line (its header); the
  // areas before it are complete. Returns the sink of its lines. The sink
  // handed out before gets no more calls from the splitter.
  virtual BulletinSink& AreaPage(const std::vector<SplitArea>& areas) = 0;
  // The list has ended, every area is complete. No sink has had its End
  // called: the target ends them; `line_open` is for the last one.
  virtual void Finish(const std::vector<SplitArea>& areas, bool line_open) = 0;
};

class AreaSplitter : public BulletinSink {
 public:
  // REQUIRES: `target` outlives the splitter.
  explicit AreaSplitter(SplitTarget& target);

  void Text(std::string_view utf8) override;
  void Attribute(DosAttribute attr) override { attr_ = attr; }
  void LineEnd() override;
  void End(bool line_open) override;

  const std::vector<SplitArea>& areas() const { return areas_; }

 private:
  struct Piece {
    DosAttribute attr;
    std::string text;
  };
  // A complete line held back while it may belong to a header.
  struct HeldLine {
    std::vector<Piece> pieces;
    std::string text;  // the whole line as shown
  };

  void Resolve();
  void StopHolding();
  void Emit(const HeldLine& line, bool line_end);
  void CountLine(std::string_view text, bool long_line);

  SplitTarget& target_;
  BulletinSink* page_;
  DosAttribute attr_;
  std::vector<SplitArea> areas_;
  bool counting_ = false;  // after an area's header, before its totals

  std::deque<HeldLine> held_;  // complete lines, at most three
  HeldLine line_;              // the current line, while it is held
  bool line_held_ = true;
  std::string line_start_;  // the current line's first bytes as shown
  bool line_long_ = false;  // it has more than line_start_ holds
};

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_AREA_SPLITTER_H_
