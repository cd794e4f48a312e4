// The scanner on its own: which bytes are codes, which are text, where lines
// end, and that a bulletin fed in pieces reads as when fed whole.
#include "viewer/bulletin_scanner.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace zantoria {
namespace {

// Writes what the scanner finds as one string: text as it comes, a colour
// code as {XY}, a line end as "\n", and the end as <end> or <end open>.
class RecordingSink : public BulletinSink {
 public:
  void Text(std::string_view utf8) override {
    transcript += utf8;
    ++text_calls;
    largest_text = std::max(largest_text, utf8.size());
  }
  // Written at once, even if no text follows, so two codes in a row both appear in the transcript.
  void Attribute(DosAttribute attr) override {
    static const char kHex[] = "0123456789ABCDEF";
    transcript += '{';
    transcript += kHex[attr.value >> 4];
    transcript += kHex[attr.value & 15];
    transcript += '}';
  }
  void LineEnd() override {
    transcript += "\n";
    ++lines;
  }
  // Records whether the last line lacked its line end, and counts the calls so that a test can
  // check that the end is reported just once.
  void End(bool line_open) override {
    transcript += line_open ? "<end open>" : "<end>";
    ++ends;
  }

  std::string transcript;
  size_t text_calls = 0;
  size_t largest_text = 0;
  size_t lines = 0;
  int ends = 0;
};

// Finish is part of the scan: bytes whose meaning depends on what follows, such as a CR or an
// unfinished code, can only be settled there when nothing follows.
std::string ScanWhole(std::string_view bytes) {
  RecordingSink sink;
  BulletinScanner scanner(sink);
  scanner.Feed(bytes);
  scanner.Finish();
  return sink.transcript;
}

std::string ScanByteByByte(std::string_view bytes) {
  RecordingSink sink;
  BulletinScanner scanner(sink);
  // Each view points at the loop's own variable, which changes with the next byte. Whatever the
  // scanner holds back between calls must therefore be its own copy.
  for (char c : bytes) scanner.Feed(std::string_view(&c, 1));
  scanner.Finish();
  return sink.transcript;
}

struct ScanCase {
  const char* what;
  // A std::string rather than a C string, because one case has a zero byte in the middle.
  std::string bytes;
  std::string transcript;
};

TEST(BulletinScannerTest, CodesTextAndLineEnds) {
  using namespace std::string_literals;
  // An at-sign that ends a failed code can itself begin the next one: in "a@b@0E@c" the second
  // at-sign opens the colour code. A tab fills up to the next multiple of 8, so after "abc" it
  // gives 5 spaces and after 8 characters a full 8; codes do not move the column. Ctrl-Z is
  // dropped only as the very last byte, so of two at the end the first is shown. The literal with
  // Ctrl-Z before "b" is written in two parts because the hex escape would otherwise take in the
  // b.
  const ScanCase cases[] = {
      {"empty bulletin", "", "<end>"},
      {"colour code", "@0F@Hi\r\n", "{0F}Hi\n<end>"},
      {"lower-case hex", "@1e@x", "{1E}x<end open>"},
      {"blinking background", "@CF@x", "{CF}x<end open>"},
      {"two codes in a row", "@0F@@1E@x", "{0F}{1E}x<end open>"},
      {"empty code of a blank bulletin line", "@@x", "@@x<end open>"},
      {"lone at-sign", "a @ b", "a @ b<end open>"},
      {"code cut short at the end", "x@0", "x@0<end open>"},
      {"at-sign at the very end", "x@", "x@<end open>"},
      {"three hex digits", "@ABC@", "@ABC@<end open>"},
      {"a word longer than a code", "@ABC", "@ABC<end open>"},
      {"not hex", "@0G@x", "@0G@x<end open>"},
      {"one digit", "@X@", "@X@<end open>"},
      {"mail address", "sysop@bbs.example", "sysop@bbs.example<end open>"},
      {"code right after an at-sign's text", "a@b@0E@c", "a@b{0E}c<end open>"},
      {"code right after a lone at-sign", "@@0B@d", "@{0B}d<end open>"},
      {"code across a line end is text", "@0\r\nF@", "@0\nF@<end open>"},
      {"clear screen", "@CLS@\r\nx\r\n", "\nx\n<end>"},
      {"pause", "a@PAUSE@b", "ab<end open>"},
      {"word codes in any case", "[@pause@][@Cls@]", "[][]<end open>"},
      {"word code cut short", "@PAUS", "@PAUS<end open>"},
      {"word code misspelt", "@CLSX@", "@CLSX@<end open>"},
      {"C starts a colour and a word", "@CA@x", "{CA}x<end open>"},
      {"bare LF ends a line", "a\nb\r\nc", "a\nb\nc<end open>"},
      {"bare CR is a character", "a\rb", "a\u266Ab<end open>"},
      {"CR at the very end", "a\r", "a\u266A<end open>"},
      {"CR CR LF", "a\r\r\n", "a\u266A\n<end>"},
      {"final Ctrl-Z is no text", "a\r\n\x1a", "a\n<end>"},
      {"final Ctrl-Z after text", "a\x1a", "a<end open>"},
      {"Ctrl-Z inside the text",
       "a\x1a"
       "b",
       "a\u2192b<end open>"},
      {"two Ctrl-Z at the end", "\x1a\x1a", "\u2192<end open>"},
      {"Ctrl-Z ends a code cut short", "@0\x1a", "@0<end open>"},
      {"tab to column 8", "\tx", "        x<end open>"},
      {"tab after text", "abc\td", "abc     d<end open>"},
      {"codes take no column", "@0F@ab\tc", "{0F}ab      c<end open>"},
      {"tab at a tab stop", "12345678\tx", "12345678        x<end open>"},
      {"escape shows as a picture", "\x1b[31m", "\u2190[31m<end open>"},
      {"zero byte", "a\0b"s, "a b<end open>"},
      {"control pictures", "\x01\x02\x07\x7f", "\u263A\u263B\u2022\u2302<end open>"},
      {"upper half", "\xc9\xcd\xbb\xdb\xff\x82", "\u2554\u2550\u2557\u2588\u00A0\u00E9<end open>"},
  };
  for (const ScanCase& c : cases) {
    EXPECT_EQ(ScanWhole(c.bytes), c.transcript) << c.what;
    // Here every code, CR LF pair and final Ctrl-Z is split between calls, so the scanner has to
    // carry its state across them.
    EXPECT_EQ(ScanByteByByte(c.bytes), c.transcript) << c.what << " (byte by byte)";
  }
}

TEST(BulletinScannerTest, GoldenBulletinReadsTheSameInAnyPieces) {
  // Mixes real codes with near misses such as "@@" and "@0 x", and adds a tab, whose width depends
  // on the column reached in earlier pieces.
  std::string bytes = "@CLS@\r\n@0F@Title\r\n@1E@\xc9\xcd\xbb @@ @0 x@PAUSE@\r\n\tend\r\n";
  // The whole scan is the reference, so this test shows only that the cuts make no difference; the
  // table above checks what the right reading is.
  const std::string whole = ScanWhole(bytes);
  for (size_t piece : {2u, 3u, 5u, 7u}) {
    RecordingSink sink;
    BulletinScanner scanner(sink);
    for (size_t i = 0; i < bytes.size(); i += piece) scanner.Feed(std::string_view(bytes).substr(i, piece));
    scanner.Finish();
    EXPECT_EQ(sink.transcript, whole) << piece;
  }
}

TEST(BulletinScannerTest, LongLineIsHandedOnInSmallPiecesAndKeptWhole) {
  // A 100 KB line without a line end: nothing lost, never held whole.
  std::string line;
  // With a changing letter, pieces handed on in the wrong order show up as well; a run of one
  // letter would reveal only a wrong length.
  for (int i = 0; i < 100 * 1024; ++i) line += static_cast<char>('A' + i % 26);
  RecordingSink sink;
  BulletinScanner scanner(sink);
  scanner.Feed(line);
  scanner.Finish();
  EXPECT_EQ(sink.transcript, line + "<end open>");
  // Follows from the limit below: 102,400 bytes in pieces of at most 8,192 take at least 13 calls.
  EXPECT_GT(sink.text_calls, 10u);
  EXPECT_LE(sink.largest_text, 8192u);
}

TEST(BulletinScannerTest, BinaryFileLosesNothing) {
  // Random bytes: every LF ends a line; without @, CR, LF, tab and Ctrl-Z
  // the text is exactly the code page's glyphs.
  std::mt19937 random(15);
  std::string binary(256 * 1024, '\0');
  for (char& c : binary) c = static_cast<char>(random() & 0xFF);
  RecordingSink sink;
  BulletinScanner scanner(sink);
  scanner.Feed(binary);
  scanner.Finish();
  // An LF ends a line whatever stands before it, be it a CR or half a code, so counting the raw
  // bytes gives the number of lines.
  EXPECT_EQ(sink.lines, static_cast<size_t>(std::count(binary.begin(), binary.end(), '\n')));
  // A Ctrl-Z in the middle must not end the bulletin early or a second time.
  EXPECT_EQ(sink.ends, 1);

  std::string plain;
  // An int, because a one-byte counter could never reach 256.
  for (int b = 0; b < 256; ++b) {
    // These five do not always stand for one glyph: they can begin a code, end a line, widen to
    // spaces or be dropped. The other 251 must each come out as the code page has them.
    if (b == '@' || b == '\r' || b == '\n' || b == '\t' || b == 0x1A) continue;
    plain += static_cast<char>(b);
  }
  // No LF is left in the bytes, so the text is one line that is still open at the end.
  EXPECT_EQ(ScanWhole(plain), Cp437ToUtf8(plain) + "<end open>");
}

}  // namespace
}  // namespace zantoria
