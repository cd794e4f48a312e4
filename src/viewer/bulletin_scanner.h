// Reads a colour bulletin (code-page-437 text with @-codes, such as the
// colour list) in one pass and hands its lines, colours and characters to
// a sink that draws them. See docs/colour-view.md for the codes and how
// each byte is shown.
//
// The scanner keeps no line: it holds at most the few bytes of a code it has
// not finished reading and a small buffer of decoded text, so a bulletin of
// any size, and a line of any length, is read with the same small memory.
#ifndef ZANTORIA_VIEWER_BULLETIN_SCANNER_H_
#define ZANTORIA_VIEWER_BULLETIN_SCANNER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "viewer/dos_attribute.h"

namespace zantoria {

// What the scanner finds, in bulletin order.
class BulletinSink {
 public:
  virtual ~BulletinSink() = default;
  // Characters in the current attribute, as UTF-8, never a line end. One
  // line may come in several pieces.
  virtual void Text(std::string_view utf8) = 0;
  // A colour code: the text after it has `attr`.
  virtual void Attribute(DosAttribute attr) = 0;
  // The end of a line (CR LF or a bare LF).
  virtual void LineEnd() = 0;
  // The end of the bulletin. `line_open`: its last line had no line end
  // (a bulletin whose last byte is not a line end, other than a final
  // Ctrl-Z).
  virtual void End(bool line_open) = 0;
};

class BulletinScanner {
 public:
  // REQUIRES: `sink` outlives the scanner.
  explicit BulletinScanner(BulletinSink& sink);
  BulletinScanner(const BulletinScanner&) = delete;
  BulletinScanner& operator=(const BulletinScanner&) = delete;

  // The next bytes of the bulletin; a code or a CR LF may be split across
  // calls.
  void Feed(std::string_view bytes);
  // The bulletin has ended: an unfinished code is text, and the sink's End
  // is called. REQUIRES: called once, after the last Feed.
  void Finish();

 private:
  void Dispatch(unsigned char b);
  void Glyph(unsigned char b);
  void Tab();
  void EndOfLine();
  // The pending bytes turned out not to be a code: the "@" is text and the
  // bytes after it are read again.
  void RejectPending();
  void ApplyPending();
  void FlushText();

  BulletinSink& sink_;
  std::string text_;  // decoded text not yet handed to the sink
  char pending_[8];   // an "@" and what followed it, while it may be a code
  size_t pending_size_ = 0;
  bool cr_held_ = false;   // a CR waits for the next byte: LF or not
  bool sub_held_ = false;  // a Ctrl-Z waits: dropped when it is the last byte
  bool line_open_ = false;
  size_t column_ = 0;  // characters shown on the current line, for tabs
};

}  // namespace zantoria

#endif  // ZANTORIA_VIEWER_BULLETIN_SCANNER_H_
