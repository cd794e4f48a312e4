#include "tools/record_json.h"

#include <cstdio>
#include <limits>
#include <set>
#include <vector>

#include "pictures/calendar.h"
#include "platform/cp437.h"

namespace zantoria {
namespace {

namespace L = record_layout;
using nlohmann::json;
using nlohmann::ordered_json;

// A length-prefixed text field of the fixed part.
struct TextField {
  const char* name;
  const char* tail_name;
  std::string FileRecord::*member;
  size_t offset;
  size_t capacity;
};

const TextField kTextFields[] = {
    {"Name", "NameTail", &FileRecord::Name, L::kName, L::kNameCapacity},
    {"Password", "PasswordTail", &FileRecord::Password, L::kPassword, L::kPasswordCapacity},
    {"Key4Text", "Key4TextTail", &FileRecord::Key4Text, L::kKey4Text, L::kKey4TextCapacity},
    {"Description", "DescriptionTail", &FileRecord::Description, L::kDescription,
     L::kDescriptionCapacity},
};

// A byte range no field interprets.
struct UnusedField {
  const char* name;
  size_t offset;
  size_t size;
};

const UnusedField kUnusedFields[] = {
    {"Unused44", L::kUnused44, 4},
    {"Unused160", L::kUnused160, 2},
    {"Unused164", L::kUnused164, L::kUnused164Size},
};

constexpr size_t kMaxExtDesc = 0xFFFF - kFixedPartSize;  // a chained record's length is 16-bit

std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

// `n` bytes with trailing zeros dropped, as hex; empty when all are zero.
std::string TrimmedHex(const uint8_t* p, size_t n) {
  while (n > 0 && p[n - 1] == 0) --n;
  return Hex(p, n);
}

// True when `s` has the shape of `pattern`, where '9' stands for a digit.
bool Shaped(const std::string& s, std::string_view pattern) {
  if (s.size() != pattern.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (pattern[i] == '9' ? (s[i] < '0' || s[i] > '9') : s[i] != pattern[i]) return false;
  }
  return true;
}

int Digits(const std::string& s, size_t pos, size_t n) { return std::stoi(s.substr(pos, n)); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ordered_json DateJson(uint16_t day) {
  if (day == kNoDate) return nullptr;
  CalendarDate d = DayToDmy(day);
  if (DmyToDay(d.day, d.month, d.year) != day) return day;  // beyond the calendar
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

ordered_json TimeJson(int32_t t) {
  if (t == kNoTime) return nullptr;
  if (t < 0 || t >= kSecondsPerDay) return t;  // no time of day
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t / 3600, t / 60 % 60, t % 60);
  return buf;
}

// Parsing helpers: each returns false with a message in *error.
class Reader {
 public:
  Reader(const json& j, std::string* error) : j_(j), error_(error) {}

  bool Fail(const std::string& field, const std::string& what) {
    if (error_) *error_ = field + ": " + what;
    return false;
  }

  const json* Find(const char* field) {
    auto it = j_.find(field);
    return it == j_.end() ? nullptr : &*it;
  }

  template <typename T>
  bool Integer(const char* field, T* out, bool required = false) {
    const json* v = Find(field);
    if (v == nullptr) return required ? Fail(field, "missing") : true;
    if (!v->is_number_integer()) return Fail(field, "not a whole number");
    auto lo = static_cast<int64_t>(std::numeric_limits<T>::min());
    auto hi = static_cast<int64_t>(std::numeric_limits<T>::max());
    if (v->is_number_unsigned() ? v->get<uint64_t>() > static_cast<uint64_t>(hi)
                                : (v->get<int64_t>() < lo || v->get<int64_t>() > hi)) {
      return Fail(field, "out of range " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    *out = static_cast<T>(v->get<int64_t>());
    return true;
  }

  bool Text(const char* field, std::string* out, size_t capacity) {
    const json* v = Find(field);
    if (v == nullptr) return true;
    if (!v->is_string()) return Fail(field, "not a string");
    auto cp = JsonTextToCp437(v->get_ref<const std::string&>());
    if (!cp) return Fail(field, "holds a character that code page 437 lacks");
    if (cp->size() > capacity) {
      return Fail(field, "longer than " + std::to_string(capacity) + " characters");
    }
    *out = std::move(*cp);
    return true;
  }

  // Hex bytes into p[0..n); missing bytes stay as they are (zero).
  bool HexBytes(const char* field, uint8_t* p, size_t n) {
    const json* v = Find(field);
    if (v == nullptr) return true;
    if (!v->is_string()) return Fail(field, "not a hex string");
    const std::string& s = v->get_ref<const std::string&>();
    if (s.size() % 2 != 0) return Fail(field, "odd number of hex digits");
    if (s.size() / 2 > n) return Fail(field, "more than " + std::to_string(n) + " bytes");
    for (size_t i = 0; i < s.size(); i += 2) {
      int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return Fail(field, "not a hex string");
      p[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
  }

  bool Date(const char* field, uint16_t* out) {
    const json* v = Find(field);
    if (v == nullptr || v->is_null()) {
      *out = kNoDate;
      return true;
    }
    if (v->is_number_integer()) return Integer(field, out);
    if (!v->is_string() || !Shaped(v->get_ref<const std::string&>(), "9999-99-99")) {
      return Fail(field, "not a date \"YYYY-MM-DD\" or null");
    }
    const std::string& s = v->get_ref<const std::string&>();
    int y = Digits(s, 0, 4), m = Digits(s, 5, 2), d = Digits(s, 8, 2);
    uint16_t day = y < 1900 ? kNoDate : DmyToDay(d, m, y);
    if (day == kNoDate) return Fail(field, "no such date from 1900-01-01 to 2078-12-31");
    *out = day;
    return true;
  }

  bool Time(const char* field, int32_t* out) {
    const json* v = Find(field);
    if (v == nullptr || v->is_null()) {
      *out = kNoTime;
      return true;
    }
    if (v->is_number_integer()) return Integer(field, out);
    if (!v->is_string() || !Shaped(v->get_ref<const std::string&>(), "99:99:99")) {
      return Fail(field, "not a time \"HH:MM:SS\" or null");
    }
    const std::string& text = v->get_ref<const std::string&>();
    int h = Digits(text, 0, 2), m = Digits(text, 3, 2), s = Digits(text, 6, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return Fail(field, "no such time of day");
    *out = h * 3600 + m * 60 + s;
    return true;
  }

 private:
  const json& j_;
  std::string* error_;
};

const std::set<std::string>& KnownFields() {
  static const std::set<std::string> known = [] {
    std::set<std::string> s = {"Status", "Size", "UploadDate", "UploadTime", "LastDownloadDate",
                               "Key4Number", "Flags", "Downloads", "Area", "ExtDesc"};
    for (const auto& t : kTextFields) {
      s.insert(t.name);
      s.insert(t.tail_name);
    }
    for (const auto& u : kUnusedFields) s.insert(u.name);
    return s;
  }();
  return known;
}

}  // namespace

std::string Cp437ToJsonText(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    auto b = static_cast<unsigned char>(ch);
    // Control bytes stay control characters (JSON escapes them), so that
    // a line break reads as one and a zero byte survives.
    AppendUtf8(b < 0x20 ? char32_t{b} : Cp437ToUnicode(b), out);
  }
  return out;
}

std::optional<std::string> JsonTextToCp437(std::string_view utf8) { return Utf8ToCp437(utf8); }

ordered_json FileRecordToJson(const FileRecord& r) {
  ordered_json j;
  if (r.Status != 0) j["Status"] = r.Status;
  j["Name"] = Cp437ToJsonText(r.Name);
  j["Area"] = r.Area;
  j["Size"] = r.Size;
  j["UploadDate"] = DateJson(r.UploadDate);
  j["UploadTime"] = TimeJson(r.UploadTime);
  j["LastDownloadDate"] = DateJson(r.LastDownloadDate);
  j["Downloads"] = r.Downloads;
  j["Flags"] = r.Flags;
  j["Password"] = Cp437ToJsonText(r.Password);
  j["Description"] = Cp437ToJsonText(r.Description);
  j["ExtDesc"] = Cp437ToJsonText(r.ExtDesc);
  j["Key4Text"] = Cp437ToJsonText(r.Key4Text);
  j["Key4Number"] = r.Key4Number;
  for (const auto& u : kUnusedFields) {
    std::string hex = TrimmedHex(r.fixed.data() + u.offset, u.size);
    if (!hex.empty()) j[u.name] = hex;
  }
  for (const auto& t : kTextFields) {
    size_t len = (r.*t.member).size();
    std::string hex = TrimmedHex(r.fixed.data() + t.offset + 1 + len, t.capacity - len);
    if (!hex.empty()) j[t.tail_name] = hex;
  }
  return j;
}

std::optional<FileRecord> FileRecordFromJson(const json& j, std::string* error) {
  if (!j.is_object()) {
    if (error) *error = "not a JSON object";
    return std::nullopt;
  }
  for (const auto& [key, value] : j.items()) {
    if (!KnownFields().count(key)) {
      if (error) *error = key + ": unknown field";
      return std::nullopt;
    }
  }
  Reader in(j, error);
  FileRecord r;
  if (in.Find("Name") == nullptr) {
    in.Fail("Name", "missing");
    return std::nullopt;
  }
  for (const auto& t : kTextFields) {
    if (!in.Text(t.name, &(r.*t.member), t.capacity)) return std::nullopt;
  }
  if (r.Name.empty()) {
    in.Fail("Name", "empty");
    return std::nullopt;
  }
  std::string ext;
  if (!in.Text("ExtDesc", &ext, kMaxExtDesc)) return std::nullopt;
  r.ExtDesc = std::move(ext);
  r.ExtDescLength = static_cast<uint16_t>(r.ExtDesc.size());
  if (!in.Integer("Status", &r.Status) || !in.Integer("Size", &r.Size) ||
      !in.Integer("Area", &r.Area, /*required=*/true) || !in.Integer("Key4Number", &r.Key4Number) ||
      !in.Integer("Flags", &r.Flags) || !in.Integer("Downloads", &r.Downloads) ||
      !in.Date("UploadDate", &r.UploadDate) || !in.Time("UploadTime", &r.UploadTime) ||
      !in.Date("LastDownloadDate", &r.LastDownloadDate)) {
    return std::nullopt;
  }
  for (const auto& u : kUnusedFields) {
    if (!in.HexBytes(u.name, r.fixed.data() + u.offset, u.size)) return std::nullopt;
  }
  for (const auto& t : kTextFields) {
    size_t len = (r.*t.member).size();
    if (!in.HexBytes(t.tail_name, r.fixed.data() + t.offset + 1 + len, t.capacity - len)) {
      return std::nullopt;
    }
  }
  return r;
}

std::string FileRecordToJsonLine(const FileRecord& r) { return FileRecordToJson(r).dump(); }

std::optional<FileRecord> FileRecordFromJsonLine(std::string_view line, std::string* error) {
  auto fail = [&](std::string what) -> std::optional<FileRecord> {
    if (error) *error = std::move(what);
    return std::nullopt;
  };
  // The JSON parser takes a NUL byte for the end of its input: whatever
  // followed it would be passed over without a word.
  if (size_t nul = line.find('\0'); nul != std::string_view::npos) {
    return fail("a NUL byte at column " + std::to_string(nul + 1));
  }
  if (size_t bad = FirstInvalidUtf8(line); bad != std::string_view::npos) {
    return fail("not valid UTF-8 at column " + std::to_string(bad + 1));
  }
  // Field names already seen, per object being read (the parser would keep
  // the last value of a repeated name).
  std::vector<std::set<std::string>> names;
  std::string repeated;
  auto note = [&](int depth, json::parse_event_t event, json& parsed) {
    const auto level = static_cast<size_t>(depth);
    if (event == json::parse_event_t::object_start) {
      if (names.size() < level + 2) names.resize(level + 2);
      names[level + 1].clear();
    } else if (event == json::parse_event_t::key) {
      if (names.size() < level + 1) names.resize(level + 1);
      if (!names[level].insert(parsed.get<std::string>()).second && repeated.empty()) {
        repeated = parsed.get<std::string>();
      }
    }
    return true;
  };
  json j;
  try {
    j = json::parse(line, note, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const json::parse_error& e) {
    // The value was whole, and something other than blanks follows it.
    const std::string_view what = e.what();
    if (what.ends_with("; expected end of input") && what.find("unexpected end of input") == std::string_view::npos) {
      return fail("something follows the JSON object at column " + std::to_string(e.byte));
    }
    return fail("not valid JSON");
  }
  if (!repeated.empty()) return fail(repeated + ": given more than once");
  return FileRecordFromJson(j, error);
}

size_t FirstInvalidUtf8(std::string_view text) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = b[i];
    size_t len = 0;
    char32_t cp = 0, min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return i;
    }
    if (i + len > n) return i;
    for (size_t k = 1; k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
    i += len;
  }
  return std::string_view::npos;
}

}  // namespace zantoria
