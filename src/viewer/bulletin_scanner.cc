/*
 * Turns code page 437 bytes into UTF-8 text, colour changes and line ends. Feed appends plain
 * printable bytes straight to the text buffer and passes the others to Dispatch, which settles a
 * held CR first, then a half-read @-code, then the byte itself. Buffered text is flushed before a
 * colour change, a line end and the end of the bulletin, so the sink gets everything in bulletin
 * order. Held bytes carry over from one Feed to the next, and Finish settles what is left.
 */
#include "viewer/bulletin_scanner.h"

#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace zantoria {
namespace {

// Decoded text is handed on in pieces of about this size.
constexpr size_t kTextChunk = 4096;
constexpr size_t kTabWidth = 8;
constexpr unsigned char kCtrlZ = 0x1A;

// The UTF-8 form of every code-page byte's glyph, made once.
struct GlyphTable {
  // UTF-8 needs at most four bytes for a character, so a row holds any glyph; size tells how many
  // of them count.
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<unsigned char, 256> size{};
  GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      std::string s;
      AppendUtf8(Cp437ToUnicode(static_cast<unsigned char>(b)), s);
      std::memcpy(bytes[b].data(), s.data(), s.size());
      size[b] = static_cast<unsigned char>(s.size());
    }
  }
};

const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Valid only for characters that IsHex accepts. The tests rely on the ASCII order of digits,
// capitals and small letters.
int HexValue(char c) {
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The BBS's word codes that the colour list writes; their effect on a
// caller's screen has no place in a picture of the list.
constexpr std::string_view kWordCodes[] = {"@CLS@", "@PAUSE@"};

enum class CodeMatch { kNone, kPrefix, kColour, kWord };

// Expects p to begin with "@", which is not checked here. "@1F" is a prefix and "@1F@" a colour;
// "@C" may still become a colour or @CLS@, while "@CL" can only be the word.
CodeMatch Classify(std::string_view p) {
  bool may_be_colour = p.size() <= 4 && (p.size() < 2 || IsHex(p[1])) && (p.size() < 3 || IsHex(p[2])) &&
                       (p.size() < 4 || p[3] == '@');
  if (may_be_colour && p.size() == 4) return CodeMatch::kColour;
  bool prefix = may_be_colour;
  for (std::string_view word : kWordCodes) {
    if (p.size() > word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < p.size() && same; ++i) same = Upper(p[i]) == word[i];
    if (!same) continue;
    if (p.size() == word.size()) return CodeMatch::kWord;
    prefix = true;
  }
  return prefix ? CodeMatch::kPrefix : CodeMatch::kNone;
}

}  // namespace

BulletinScanner::BulletinScanner(BulletinSink& sink) : sink_(sink) {
  text_.reserve(kTextChunk + 64);
  Glyphs();
}

void BulletinScanner::Feed(std::string_view bytes) {
  const GlyphTable& glyphs = Glyphs();
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    // The common case: a printable character outside any code.
    if (b >= 0x20 && b != '@' && b != 0x7F && pending_size_ == 0 && !cr_held_ && !sub_held_) {
      text_.append(glyphs.bytes[b].data(), glyphs.size[b]);
      ++column_;
      line_open_ = true;
      if (text_.size() >= kTextChunk) FlushText();
      continue;
    }
    // Another byte follows the held Ctrl-Z, so it was not the last one and is shown as a
    // character. Of two in a row, the first is shown and the second held.
    if (sub_held_) {
      sub_held_ = false;
      Dispatch(kCtrlZ);
    }
    if (b == kCtrlZ) {
      sub_held_ = true;
      continue;
    }
    Dispatch(b);
  }
  FlushText();
}

void BulletinScanner::Finish() {
  while (pending_size_ > 0) RejectPending();
  if (cr_held_) {
    cr_held_ = false;
    Glyph('\r');
  }
  // A Ctrl-Z that ends the file marks the end of the text; it is no text.
  sub_held_ = false;
  FlushText();
  sink_.End(line_open_);
}

void BulletinScanner::Dispatch(unsigned char b) {
  // Even a byte of a code that shows nothing opens the line; EndOfLine closes it again.
  line_open_ = true;
  if (cr_held_) {
    cr_held_ = false;
    if (b == '\n') {
      EndOfLine();
      return;
    }
    Glyph('\r');  // a CR on its own is a character
  }
  if (pending_size_ > 0) {
    // Cannot overrun: the longest code, @PAUSE@, has seven bytes, and a complete or failed code is
    // taken out of pending_ at once.
    pending_[pending_size_++] = static_cast<char>(b);
    switch (Classify(std::string_view(pending_, pending_size_))) {
      case CodeMatch::kPrefix:
        return;
      case CodeMatch::kColour:
      case CodeMatch::kWord:
        ApplyPending();
        return;
      case CodeMatch::kNone:
        RejectPending();
        return;
    }
  }
  switch (b) {
    case '@':
      pending_[0] = '@';
      pending_size_ = 1;
      return;
    case '\r':
      cr_held_ = true;
      return;
    case '\n':
      EndOfLine();
      return;
    case '\t':
      Tab();
      return;
    default:
      Glyph(b);
  }
}

void BulletinScanner::Glyph(unsigned char b) {
  const GlyphTable& glyphs = Glyphs();
  text_.append(glyphs.bytes[b].data(), glyphs.size[b]);
  ++column_;
  if (text_.size() >= kTextChunk) FlushText();
}

void BulletinScanner::Tab() {
  // The next multiple of eight after the column: from column 3 it is 8 (five blanks), from column
  // 8 it is 16 (eight blanks).
  size_t next = (column_ / kTabWidth + 1) * kTabWidth;
  text_.append(next - column_, ' ');
  column_ = next;
  if (text_.size() >= kTextChunk) FlushText();
}

void BulletinScanner::EndOfLine() {
  FlushText();
  sink_.LineEnd();
  column_ = 0;
  line_open_ = false;
}

void BulletinScanner::RejectPending() {
  // A copy is needed because Dispatch may start a new code in pending_. In "@1@0F@" the second "@"
  // ends the first attempt: "@1" becomes text, and that "@" then begins the colour code "@0F@".
  char rest[sizeof pending_];
  size_t rest_size = pending_size_ - 1;
  std::memcpy(rest, pending_ + 1, rest_size);
  pending_size_ = 0;
  Glyph('@');
  for (size_t i = 0; i < rest_size; ++i) Dispatch(static_cast<unsigned char>(rest[i]));
}

void BulletinScanner::ApplyPending() {
  std::string_view code(pending_, pending_size_);
  pending_size_ = 0;
  if (code.size() == 4 && code[3] == '@' && IsHex(code[1]) && IsHex(code[2])) {
    // Text before the code must reach the sink while the old attribute still holds.
    FlushText();
    sink_.Attribute(DosAttribute{static_cast<uint8_t>(HexValue(code[1]) * 16 + HexValue(code[2]))});
  }
  // @CLS@ and @PAUSE@ show as nothing.
}

void BulletinScanner::FlushText() {
  if (text_.empty()) return;
  sink_.Text(text_);
  text_.clear();
}

}  // namespace zantoria
