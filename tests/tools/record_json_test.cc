/*
 * Checks that a file record survives the way through JSON and back, and that bad input is refused
 * with an exact message. Records are mostly compared by their encoded bytes, so that bytes no
 * named field shows count too. FileRecordFromJsonLine gives a record or an error naming the field
 * or column. ReadUsualRecordLine may decline a line without that being an error, but what it takes
 * must match what FileRecordFromJsonText makes of the same text. One densely filled record feeds
 * both the round trip and the comparison of the two readers.
 */
#include "tools/record_json.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pictures/calendar.h"

namespace zantoria {
namespace {

using nlohmann::json;

// The values are picked so that a loss would show: code page 437 letters, a NUL inside a text, a
// negative number, an absent date, and nonzero bytes in the gaps between fields and behind short
// texts. Those last bytes go straight into fixed, at their offsets in the encoded record.
FileRecord FullRecord() {
  FileRecord r;
  r.Size = 123456;
  r.Name = "caf\x82.zip";  // lower case, with a code-page letter
  r.Password = "SECRET";
  r.UploadDate = DmyToDay(21, 3, 1995);
  r.UploadTime = 13 * 3600 + 5 * 60 + 9;
  r.LastDownloadDate = kNoDate;
  r.Key4Text = "Sysop";
  r.Key4Number = -7;
  // The explicit length of 14 keeps the NUL and the four letters after it; without it the text
  // would end at "box".
  r.Description = std::string("A \xB0\xB1\xB2 box\0zero", 14);
  r.ExtDesc = "line one\rline two\r\xE0\xE1";
  r.ExtDescLength = static_cast<uint16_t>(r.ExtDesc.size());
  r.Flags = 0x8064;
  r.Downloads = 999;
  r.Area = 12;
  // Bytes no field interprets, and bytes after the texts' lengths.
  r.fixed[44] = 0xDE;
  r.fixed[47] = 0x01;
  r.fixed[161] = 0x7F;
  r.fixed[200] = 0x55;
  r.fixed[309] = 0xAA;
  // The name's length byte is at offset 8 and its text starts at 9, so 8 characters leave a tail
  // from 17 to 20, and this is offset 19.
  r.fixed[8 + 1 + 8 + 2] = 0x33;    // third byte after "café.zip"
  r.fixed[78 + 1 + 14 + 3] = 0x44;  // after the description
  return r;
}

// The bytes at offsets 200 and 309 have no JSON expectation of their own below; only the
// comparison of the encoded records covers them. Writing the line a second time shows that the
// text form is stable as well.
TEST(RecordJson, RoundTripKeepsEveryByte) {
  FileRecord r = FullRecord();
  std::string line = FileRecordToJsonLine(r);
  std::string error;
  auto back = FileRecordFromJsonLine(line, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(EncodeFileRecord(*back), EncodeFileRecord(r));
  EXPECT_EQ(FileRecordToJsonLine(*back), line);

  json j = json::parse(line);
  EXPECT_EQ(j["Name"], "café.zip");
  EXPECT_EQ(j["UploadDate"], "1995-03-21");
  EXPECT_EQ(j["UploadTime"], "13:05:09");
  EXPECT_TRUE(j["LastDownloadDate"].is_null());
  EXPECT_EQ(j["ExtDesc"], "line one\rline two\rαß");
  // The stored text has 14 bytes, but each of the three shade characters takes 3 bytes in UTF-8
  // instead of 1, which makes 14 + 6 = 20.
  EXPECT_EQ(j["Description"], std::string("A ░▒▓ box\0zero", 20));
  EXPECT_EQ(j["Unused44"], "DE000001");
  EXPECT_EQ(j["Unused160"], "007F");
  // Zeros at the end of a tail are not written: the name leaves 12 - 8 = 4 bytes, and the text
  // stops after the third, the last that is not zero.
  EXPECT_EQ(j["NameTail"], "000033");
  EXPECT_EQ(j["DescriptionTail"], "00000044");
  EXPECT_FALSE(j.contains("PasswordTail"));  // all zero: left out
  EXPECT_FALSE(j.contains("Status"));
}

// Day 0 is 1900-01-01, and the years to 2078 hold 179 * 365 + 44 = 65,379 days, so the last day
// with a date text is 65378. A day has 86,400 seconds, so 90000 is no time. Such values must come
// back unchanged rather than be refused or clamped.
TEST(RecordJson, ValuesBeyondTheCalendarAndTheClockStayNumbers) {
  FileRecord r;
  r.Name = "X";
  r.UploadDate = 65400;  // past 2078
  r.UploadTime = 90000;  // not a time of day
  r.LastDownloadDate = 0;
  json j = FileRecordToJson(r);
  EXPECT_EQ(j["UploadDate"], 65400);
  EXPECT_EQ(j["UploadTime"], 90000);
  EXPECT_EQ(j["LastDownloadDate"], "1900-01-01");
  std::string error;
  auto back = FileRecordFromJson(j, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(EncodeFileRecord(*back), EncodeFileRecord(r));
}

TEST(RecordJson, DefaultsMakeAPlainRecord) {
  std::string error;
  auto r = FileRecordFromJsonLine(R"({"Name":"A.ZIP","Area":3})", &error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->Size, 0);
  EXPECT_EQ(r->UploadDate, kNoDate);
  EXPECT_EQ(r->UploadTime, kNoTime);
  EXPECT_EQ(r->LastDownloadDate, kNoDate);
  EXPECT_EQ(r->ExtDescLength, 0);
  std::string stored = EncodeFileRecord(*r);
  // The size is asserted first because offsets 44 and 309, the last one, are read below.
  ASSERT_EQ(stored.size(), 310u);
  FileRecord expected;
  expected.Name = "A.ZIP";
  expected.Area = 3;
  // Comparing with a record built in code ties the reader's defaults to those of FileRecord
  // itself, including fields not checked one by one above.
  EXPECT_EQ(stored, EncodeFileRecord(expected));
  EXPECT_EQ(stored[44], 0);
  EXPECT_EQ(stored[309], 0);
}

// The messages are compared whole, since they are what tells a user where to look. Some cases sit
// just past a limit: 18446744073709551621 is 2^64 + 5 and would pass as 5 if it wrapped, and a
// 12-character name leaves a tail of 0 bytes, so even "00" is too much.
TEST(RecordJson, BadRecordsNameTheField) {
  using namespace std::string_literals;
  struct Case {
    // A std::string, not a char pointer, so that lines with a NUL byte reach the reader at full
    // length.
    std::string line;
    const char* error;
  } cases[] = {
      {R"({"Area":1})", "Name: missing"},
      {R"({"Name":"","Area":1})", "Name: empty"},
      {R"({"Name":"A.ZIP"})", "Area: missing"},
      {R"({"Name":"ABCDEFGHI.ZIP","Area":1})", "Name: longer than 12 characters"},
      {R"({"Name":"漢.ZIP","Area":1})", "Name: holds a character that code page 437 lacks"},
      {R"({"Name":"A","Area":-1})", "Area: out of range 0 to 65535"},
      {R"({"Name":"A","Area":70000})", "Area: out of range 0 to 65535"},
      {R"({"Name":"A","Area":1.5})", "Area: not a whole number"},
      {R"({"Name":"A","Area":1,"Size":"12"})", "Size: not a whole number"},
      {R"({"Name":"A","Area":1,"Size":3000000000})", "Size: out of range -2147483648 to 2147483647"},
      // Beyond a double, beyond 64 bits: out of range, not "not a whole number".
      {R"({"Name":"X.ZIP","Area":1,"Size":1e400})", "Size: out of range"},
      {R"({"Name":"X.ZIP","Area":1,"Size":-1e400})", "Size: out of range"},
      {R"({"Name":"X.ZIP","Area":1,"Size":18446744073709551621})",
       "Size: out of range -2147483648 to 2147483647"},
      {R"({"Name":"X.ZIP","Area":1,"Downloads":-9.3e18})", "Downloads: out of range 0 to 65535"},
      {R"({"Name":"X.ZIP","Area":1e400})", "Area: out of range"},
      {R"({"Name":"A","Area":1,"UploadDate":"1995-02-29"})",
       "UploadDate: no such date from 1900-01-01 to 2078-12-31"},
      {R"({"Name":"A","Area":1,"UploadDate":"2079-01-01"})",
       "UploadDate: no such date from 1900-01-01 to 2078-12-31"},
      {R"({"Name":"A","Area":1,"UploadDate":"1995-3-21"})", "UploadDate: not a date \"YYYY-MM-DD\" or null"},
      {R"({"Name":"A","Area":1,"UploadTime":"24:00:00"})", "UploadTime: no such time of day"},
      {R"({"Name":"A","Area":1,"UploadTime":"1:00:00"})", "UploadTime: not a time \"HH:MM:SS\" or null"},
      {R"({"Name":"A","Area":1,"Unused160":"ABC"})", "Unused160: odd number of hex digits"},
      {R"({"Name":"A","Area":1,"Unused160":"000000"})", "Unused160: more than 2 bytes"},
      {R"({"Name":"A","Area":1,"Unused44":"zz"})", "Unused44: not a hex string"},
      {R"({"Name":"ABCDEFGH.ZIP","Area":1,"NameTail":"00"})", "NameTail: more than 0 bytes"},
      {R"({"Name":"A","Area":1,"Nmae":"B"})", "Nmae: unknown field"},
      {R"([1,2])", "not a JSON object"},
      {R"({"Name":"A",)", "not valid JSON"},
      // The parser alone would keep the last of a repeated name, and stop
      // quietly at a NUL byte.
      {R"({"Name":"A.ZIP","Area":1,"Area":2})", "Area: given more than once"},
      {R"({"Name":"A.ZIP","Area":1,"ExtDesc":"x","Name":"B.ZIP"})", "Name: given more than once"},
      {"{\"Name\":\"J.ZIP\",\"Area\":1}\0{\"Name\":\"K.ZIP\",\"Area\":1}"s, "a NUL byte at column 26"},
      {"{\"Name\":\"A.ZIP\0\",\"Area\":1}"s, "a NUL byte at column 15"},
      {R"({"Name":"J.ZIP","Area":1} {"Name":"K.ZIP","Area":1})",
       "something follows the JSON object at column 27"},
      {R"({"Name":"J.ZIP","Area":1}x)", "something follows the JSON object at column 26"},
      {"{\"Name\":\"A\xE9.ZIP\",\"Area\":1}", "not valid UTF-8 at column 11"},
      {"{\"Name\":\"A\xC0\xAF\",\"Area\":1}", "not valid UTF-8 at column 11"},      // overlong '/'
      {"{\"Name\":\"A\xED\xA0\x80\",\"Area\":1}", "not valid UTF-8 at column 11"},  // a surrogate
      {R"({"Name":"A.ZIP","Area":1} /* note */)", "something follows the JSON object at column 27"},
  };
  // Columns count bytes from 1: {"Name":"J.ZIP","Area":1} fills columns 1 to 25, so an x right
  // behind it is at 26, and after a space the next text is at 27.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(FileRecordFromJsonLine(c.line, &error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

// Whenever the fast reader takes a line, the full reader (the JSON library)
// makes the same record of it; the usual lines of a dump are all taken.
TEST(RecordJson, TheFastReaderAgreesWithTheFullOne) {
  using namespace std::string_literals;
  // Returns whether the fast reader took the line; declining is no failure here, so callers that
  // need the line taken must check the result. Once taken, the full reader has to accept it too
  // and give the same encoded bytes.
  auto same = [](const std::string& line) {
    SCOPED_TRACE(line);
    const auto fast = ReadUsualRecordLine(line);
    if (!fast) return false;
    std::string error;
    const auto full = FileRecordFromJsonText(line, &error);
    EXPECT_TRUE(full) << error;
    // EXPECT_TRUE does not stop the lambda, so this keeps an empty result from being dereferenced.
    if (full) {
      EXPECT_EQ(EncodeFileRecord(*fast), EncodeFileRecord(*full));
    }
    return true;
  };
  FileRecord beyond;  // numbers where dates and times would be
  beyond.Name = "X";
  beyond.UploadDate = 65400;
  beyond.UploadTime = 90000;
  const std::vector<std::string> usual = {
      FileRecordToJsonLine(FullRecord()),
      FileRecordToJsonLine(beyond),
      R"({"Name":"A.ZIP","Area":1})",
      R"(  { "Name" : "A.ZIP" , "Area" : 65535 , "Size" : -2147483648 , "Key4Number" : 2147483647 }  )",
      R"({"Name":"A","Area":0,"Size":-0,"UploadDate":null,"UploadTime":"23:59:59","Downloads":65535})",
      R"({"Name":"\u0041\"\\\/","Area":1,"ExtDesc":"a\rb\nc\td\u00e9\b\f","Description":"\u2591"})",
      R"({"Area":7,"Name":"LAST.ZIP","Unused164":"FF00FF","NameTail":"01","DescriptionTail":"AB"})",
  };
  // These lines must be taken, or the fast reader could decline everything and still never
  // disagree.
  for (const std::string& line : usual) EXPECT_TRUE(same(line)) << "not taken: " << line;

  // Lines at the edges of JSON and of the record: taken or left, never
  // read differently.
  const std::vector<std::string> edges = {
      R"({"Name":"A","Area":1,"Area":2})",
      R"({"Name":"A","N\u0061me":"B","Area":1})",
      R"({"N\u0061me":"A","Area":1})",
      R"({"Name":"A","Area":1.0})",
      R"({"Name":"A","Area":1e2})",
      R"({"Name":"A","Area":01})",
      R"({"Name":"A","Area":-0})",
      R"({"Name":"A","Area":1,"Size":18446744073709551615})",
      R"({"Name":"A","Area":1,"Size":18446744073709551616})",
      R"({"Name":"A","Area":1,"Size":9223372036854775808})",
      R"({"Name":"A","Area":1,"Size":-9223372036854775809})",
      R"({"Name":"A","Area":true})",
      R"({"Name":"A","Area":[1]})",
      R"({"Name":"A","Area":{"x":1}})",
      R"({"Name":"A","Area":1}x)",
      R"({"Name":"A","Area":1}{})",
      "\xEF\xBB\xBF{\"Name\":\"A\",\"Area\":1}",
      R"({"Name":"\ud800","Area":1})",
      R"({"Name":"\udc00\ud800","Area":1})",
      R"({"Name":"\ud83d\ude00","Area":1})",
      R"({"Name":"A\u0000B","Area":1})",
      "{\"Name\":\"A\tB\",\"Area\":1}",
      "{\"Name\":\"A\",\t\"Area\":1}",
      R"({"Name":"A","Area":1,"Nmae":1})",
      R"({"Name":"","Area":1})",
      R"({"Name":"A"})",
      R"({"Name":null,"Area":1})",
      R"({"Name":"A","Area":null})",
      R"({"Name":"A","Area":1,"UploadDate":"1995-02-29"})",
      R"({"Name":"A","Area":1,"UploadDate":12.5})",
      R"({"Name":"A","Area":1,"Unused44":"0g"})",
      R"({"Name":"A","Area":1,"DescriptionTail":""})",
      R"([{"Name":"A","Area":1}])",
      R"("text")",
      R"({})",
  };
  // The result is dropped on purpose: only a disagreement between the readers fails here.
  for (const std::string& line : edges) same(line);
  // A raw control byte at every place of a text (the fast reader looks at
  // eight bytes at a time) is never taken; DEL is no control byte.
  const std::string text = R"({"Name":"A","Area":1,"Description":"0123456789abcdefghijklmnopqrstuv"})";
  // The bound leaves out the closing quote and brace, so the loop covers the 32 characters of the
  // text, four times the eight-byte step, and a control byte lands on each position within a step.
  for (size_t at = text.find("0123"); at < text.size() - 2; ++at) {
    std::string line = text;
    line[at] = '\x1F';
    EXPECT_FALSE(ReadUsualRecordLine(line)) << at;
    line[at] = '\x7F';
    EXPECT_TRUE(same(line)) << at;
  }

  // Random edits of the usual lines: every edited line the fast reader
  // still takes reads alike in both.
  std::mt19937 random(1995);
  // Fragments of JSON syntax, numbers, escapes and field names, so that edits often give lines
  // that are nearly valid. The generator's fixed seed makes a failing line come up again on the
  // next run.
  const std::string pieces[] = {"\"", "\\", ",", ":",    "{",   "}",  "[",    "]",    " ",        "-", "0",
                                "9",  "e",  ".", "null", "\\u", "d8", "Area", "Name", "\xC3\xA9", "1"};
  int taken = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string line = usual[random() % usual.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    // An erase can empty the line, and the remainder by its size below would then divide by zero.
    for (int e = 0; e < edits && !line.empty(); ++e) {
      const size_t at = random() % line.size();
      switch (random() % 3) {
        case 0:
          line.erase(at, 1 + random() % 3);
          break;
        case 1:
          line.insert(at, pieces[random() % std::size(pieces)]);
          break;
        default:
          // Only the first byte of the piece is used, so the two-byte letter can leave a lone
          // 0xC3.
          line[at] = pieces[random() % std::size(pieces)][0];
          break;
      }
    }
    // Edits can split a UTF-8 character; such lines are left out of the comparison, as are lines
    // with a NUL.
    if (line.find('\0') != std::string::npos || FirstInvalidUtf8(line) != std::string::npos) continue;
    if (same(line)) ++taken;
  }
  EXPECT_GT(taken, 100);  // the comparison did happen
}

}  // namespace
}  // namespace zantoria
