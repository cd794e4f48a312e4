#include "tools/record_json.h"

#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "pictures/calendar.h"
#include "platform/cp437.h"

namespace zantoria {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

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
bool Shaped(std::string_view s, std::string_view pattern) {
  if (s.size() != pattern.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (pattern[i] == '9' ? (s[i] < '0' || s[i] > '9') : s[i] != pattern[i]) return false;
  }
  return true;
}

// The number the `n` digits at `pos` of `s` spell. REQUIRES: they are digits.
int Digits(std::string_view s, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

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

// A field's value as the record reader sees it, whichever parser read it.
struct ValueView {
  bool null = false;
  bool integer = false;
  bool is_unsigned = false;  // a whole number written without a minus sign
  bool string = false;
  // A number written with a fraction or an exponent (or a whole number too
  // large for 64 bits, which the JSON library reads so) whose size is
  // beyond every whole-number field's range.
  bool beyond_64_bits = false;
  int64_t i = 0;   // the number (its bits, for unsigned ones)
  uint64_t u = 0;  // the number, when is_unsigned
  std::string_view s;
};

ValueView View(const json& v) {
  ValueView view;
  view.null = v.is_null();
  view.integer = v.is_number_integer();
  view.is_unsigned = v.is_number_unsigned();
  if (view.is_unsigned) {
    view.u = v.get<uint64_t>();
    view.i = static_cast<int64_t>(view.u);
  } else if (view.integer) {
    view.i = v.get<int64_t>();
  } else if (v.is_number_float()) {
    // 2^63: no field takes a number this far from 0.
    view.beyond_64_bits = std::fabs(v.get<double>()) >= 9223372036854775808.0;
  }
  view.string = v.is_string();
  if (view.string) view.s = v.get_ref<const std::string&>();
  return view;
}

// The fields of a JSON object read by the JSON library.
class JsonFields {
 public:
  explicit JsonFields(const json& j) : j_(j) {}
  std::optional<ValueView> Find(const char* field) const {
    auto it = j_.find(field);
    if (it == j_.end()) return std::nullopt;
    return View(*it);
  }

 private:
  const json& j_;
};

// Parsing helpers: each returns false with a message in *error. `Fields`
// hands out the values by name (Find: nullopt when the field is missing).
template <typename Fields>
class Reader {
 public:
  Reader(const Fields& j, std::string* error) : j_(j), error_(error) {}

  bool Fail(const std::string& field, const std::string& what) {
    if (error_) *error_ = field + ": " + what;
    return false;
  }

  std::optional<ValueView> Find(const char* field) { return j_.Find(field); }

  template <typename T>
  bool Integer(const char* field, T* out, bool required = false) {
    const std::optional<ValueView> v = Find(field);
    if (!v) return required ? Fail(field, "missing") : true;
    return Integer(field, *v, out);
  }

  template <typename T>
  bool Integer(const char* field, const ValueView& v, T* out) {
    auto lo = static_cast<int64_t>(std::numeric_limits<T>::min());
    auto hi = static_cast<int64_t>(std::numeric_limits<T>::max());
    if (v.beyond_64_bits) return Fail(field, "out of range " + std::to_string(lo) + " to " + std::to_string(hi));
    if (!v.integer) return Fail(field, "not a whole number");
    if (v.is_unsigned ? v.u > static_cast<uint64_t>(hi) : (v.i < lo || v.i > hi)) {
      return Fail(field, "out of range " + std::to_string(lo) + " to " + std::to_string(hi));
    }
    *out = static_cast<T>(v.i);
    return true;
  }

  bool Text(const char* field, std::string* out, size_t capacity) {
    const std::optional<ValueView> v = Find(field);
    if (!v) return true;
    if (!v->string) return Fail(field, "not a string");
    auto cp = JsonTextToCp437(v->s);
    if (!cp) return Fail(field, "holds a character that code page 437 lacks");
    if (cp->size() > capacity) {
      return Fail(field, "longer than " + std::to_string(capacity) + " characters");
    }
    *out = std::move(*cp);
    return true;
  }

  // Hex bytes into p[0..n); missing bytes stay as they are (zero).
  bool HexBytes(const char* field, uint8_t* p, size_t n) {
    const std::optional<ValueView> v = Find(field);
    if (!v) return true;
    if (!v->string) return Fail(field, "not a hex string");
    const std::string_view s = v->s;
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
    const std::optional<ValueView> v = Find(field);
    if (!v || v->null) {
      *out = kNoDate;
      return true;
    }
    if (v->integer) return Integer(field, *v, out);
    if (!v->string || !Shaped(v->s, "9999-99-99")) {
      return Fail(field, "not a date \"YYYY-MM-DD\" or null");
    }
    const std::string_view s = v->s;
    int y = Digits(s, 0, 4), m = Digits(s, 5, 2), d = Digits(s, 8, 2);
    uint16_t day = y < 1900 ? kNoDate : DmyToDay(d, m, y);
    if (day == kNoDate) return Fail(field, "no such date from 1900-01-01 to 2078-12-31");
    *out = day;
    return true;
  }

  bool Time(const char* field, int32_t* out) {
    const std::optional<ValueView> v = Find(field);
    if (!v || v->null) {
      *out = kNoTime;
      return true;
    }
    if (v->integer) return Integer(field, *v, out);
    if (!v->string || !Shaped(v->s, "99:99:99")) {
      return Fail(field, "not a time \"HH:MM:SS\" or null");
    }
    const std::string_view text = v->s;
    int h = Digits(text, 0, 2), m = Digits(text, 3, 2), s = Digits(text, 6, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return Fail(field, "no such time of day");
    *out = h * 3600 + m * 60 + s;
    return true;
  }

 private:
  const Fields& j_;
  std::string* error_;
};

// The record from the fields of an object whose field names are all known.
template <typename Fields>
std::optional<FileRecord> RecordFromFields(const Fields& j, std::string* error) {
  Reader<Fields> in(j, error);
  FileRecord r;
  if (!in.Find("Name")) {
    in.Fail("Name", "missing");
    return std::nullopt;
  }
  for (const auto& t : kRecordTextFields) {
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
  for (const auto& u : kRecordUnusedFields) {
    if (!in.HexBytes(u.name, r.fixed.data() + u.offset, u.size)) return std::nullopt;
  }
  for (const auto& t : kRecordTextFields) {
    size_t len = (r.*t.member).size();
    if (!in.HexBytes(t.tail_name, r.fixed.data() + t.offset + 1 + len, t.capacity - len)) {
      return std::nullopt;
    }
  }
  return r;
}

const std::set<std::string>& KnownFields() {
  static const std::set<std::string> known = [] {
    std::set<std::string> s = {"Status",     "Size",  "UploadDate", "UploadTime", "LastDownloadDate",
                               "Key4Number", "Flags", "Downloads",  "Area",       "ExtDesc"};
    for (const auto& t : kRecordTextFields) {
      s.insert(t.name);
      s.insert(t.tail_name);
    }
    for (const auto& u : kRecordUnusedFields) s.insert(u.name);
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
  for (const auto& u : kRecordUnusedFields) {
    std::string hex = TrimmedHex(r.fixed.data() + u.offset, u.size);
    if (!hex.empty()) j[u.name] = hex;
  }
  for (const auto& t : kRecordTextFields) {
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
  return RecordFromFields(JsonFields(j), error);
}

namespace {

// The field names a record line may hold, for the fast reader.
constexpr std::array<std::string_view, 21> kFieldNames = {
    "Status",    "Name",      "Area",      "Size",        "UploadDate",   "UploadTime",   "LastDownloadDate",
    "Downloads", "Flags",     "Password",  "Description", "ExtDesc",      "Key4Text",     "Key4Number",
    "Unused44",  "Unused160", "Unused164", "NameTail",    "PasswordTail", "Key4TextTail", "DescriptionTail"};
constexpr size_t kFieldCount = kFieldNames.size();
constexpr size_t kLongestName = 16;

// The index of `name` in kFieldNames, kFieldCount for none. Looked up by
// length first: at most three names share one.
size_t FieldIndex(std::string_view name) {
  static const std::array<std::vector<size_t>, kLongestName + 1> by_length = [] {
    std::array<std::vector<size_t>, kLongestName + 1> table;
    for (size_t i = 0; i < kFieldNames.size(); ++i) table[kFieldNames[i].size()].push_back(i);
    return table;
  }();
  if (name.size() > kLongestName) return kFieldCount;
  for (const size_t i : by_length[name.size()]) {
    if (kFieldNames[i] == name) return i;
  }
  return kFieldCount;
}

// The fields of one line as the fast reader found them.
class FlatFields {
 public:
  void Clear() { present_ = 0; }
  // False when the field is there already.
  bool Set(size_t index, const ValueView& v) {
    const uint32_t bit = uint32_t{1} << index;
    if ((present_ & bit) != 0) return false;
    present_ |= bit;
    values_[index] = v;
    if (v.string) {
      // The parser's buffer is reused by the next string: keep a copy.
      texts_[index].assign(v.s);
      values_[index].s = texts_[index];
    }
    return true;
  }
  std::optional<ValueView> Find(const char* field) const {
    const size_t i = FieldIndex(field);
    if (i >= kFieldCount || (present_ & (uint32_t{1} << i)) == 0) return std::nullopt;
    return values_[i];
  }

 private:
  uint32_t present_ = 0;
  std::array<ValueView, kFieldCount> values_{};
  std::array<std::string, kFieldCount> texts_;
};

// True when a byte of `text` is below 0x20, eight bytes at a time.
bool HasControlByte(std::string_view text) {
  size_t i = 0;
  for (uint64_t w = 0; i + 8 <= text.size(); i += 8) {
    std::memcpy(&w, text.data() + i, 8);
    // Sets a byte's top bit where the byte is below 0x20 (and not 0x80 or
    // more): the usual test for a byte below a bound.
    if (((w - 0x2020202020202020ull) & ~w & 0x8080808080808080ull) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x20) return true;
  }
  return false;
}

// Reads the value of one field into `v`; false for anything but null, a
// string or a whole number that fits 64 bits.
bool FastValue(simdjson::dom::element value, ValueView* v) {
  *v = ValueView{};
  switch (value.type()) {
    case simdjson::dom::element_type::NULL_VALUE:
      v->null = true;
      return true;
    case simdjson::dom::element_type::STRING:
      v->string = true;
      return value.get_string().get(v->s) == simdjson::SUCCESS;
    case simdjson::dom::element_type::INT64:
      v->integer = true;
      if (value.get_int64().get(v->i) != simdjson::SUCCESS) return false;
      // A whole number without a minus sign, as the JSON library types it.
      v->is_unsigned = v->i >= 0;
      v->u = static_cast<uint64_t>(v->i);
      return true;
    case simdjson::dom::element_type::UINT64:
      v->integer = true;
      v->is_unsigned = true;
      if (value.get_uint64().get(v->u) != simdjson::SUCCESS) return false;
      v->i = static_cast<int64_t>(v->u);
      return true;
    default:
      return false;  // a fraction or an exponent, true/false, an array or an object
  }
}

}  // namespace

std::optional<FileRecord> ReadUsualRecordLine(std::string_view line) {
  // Control bytes (raw ones inside a string are not JSON) are left to the
  // full reader, which words the error.
  if (HasControlByte(line)) return std::nullopt;
  thread_local simdjson::dom::parser parser;
  thread_local std::string padded;
  thread_local FlatFields fields;
  padded.assign(line);
  padded.resize(line.size() + simdjson::SIMDJSON_PADDING);
  simdjson::dom::element doc;
  if (parser.parse(padded.data(), line.size(), /*realloc_if_needed=*/false).get(doc) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  simdjson::dom::object object;
  if (doc.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
  fields.Clear();
  for (const simdjson::dom::key_value_pair field : object) {
    // Names come unescaped, as the JSON library reads them.
    const size_t index = FieldIndex(field.key);
    if (index >= kFieldCount) return std::nullopt;
    ValueView v;
    if (!FastValue(field.value, &v) || !fields.Set(index, v)) return std::nullopt;
  }
  return RecordFromFields(fields, nullptr);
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
  if (auto usual = ReadUsualRecordLine(line)) return usual;
  return FileRecordFromJsonText(line, error);
}

std::optional<FileRecord> FileRecordFromJsonText(std::string_view line, std::string* error) {
  auto fail = [&](std::string what) -> std::optional<FileRecord> {
    if (error) *error = std::move(what);
    return std::nullopt;
  };
  // Field names already seen, per object being read (the parser would keep
  // the last value of a repeated name).
  std::vector<std::set<std::string>> names;
  std::string repeated;
  std::string last_name;  // of the value being read, for a number beyond a double
  auto note = [&](int depth, json::parse_event_t event, json& parsed) {
    const auto level = static_cast<size_t>(depth);
    if (event == json::parse_event_t::object_start) {
      if (names.size() < level + 2) names.resize(level + 2);
      names[level + 1].clear();
    } else if (event == json::parse_event_t::key) {
      if (names.size() < level + 1) names.resize(level + 1);
      last_name = parsed.get<std::string>();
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
    if (what.ends_with("; expected end of input") &&
        what.find("unexpected end of input") == std::string_view::npos) {
      return fail("something follows the JSON object at column " + std::to_string(e.byte));
    }
    return fail("not valid JSON");
  } catch (const json::out_of_range&) {
    // A number too large even for a double (1e400): no field takes it.
    return fail((last_name.empty() ? std::string("a number") : last_name) + ": out of range");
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
      // Eight ASCII bytes at a time.
      for (uint64_t w = 0; i + 8 <= n; i += 8) {
        std::memcpy(&w, b + i, 8);
        if ((w & 0x8080808080808080ull) != 0) break;
      }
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
