// File records as JSON objects, one per line (JSON Lines): the format that
// zantoria-db dumps and imports.
//
// Field names are the record's own ("Name", "Size", "Area", "UploadDate"
// ...). Texts are Unicode strings holding only characters of code page 437
// (bytes below 0x20 appear as their control characters, so the carriage
// returns of ExtDesc read as "\r"). Dates are "YYYY-MM-DD" or null (no
// date), times "HH:MM:SS" or null (no time); a stored value that is no
// calendar date or time of day is written as its plain number, which is
// read back unchanged. The bytes the system does not interpret are hex
// strings that default to zero: "Unused44" (4 bytes), "Unused160" (2),
// "Unused164" (146), and for each text the bytes after its length up to its
// capacity ("NameTail", "PasswordTail", "Key4TextTail", "DescriptionTail").
// A dump writes them only when they are not all zero, so
// FileRecordFromJson(FileRecordToJson(r)) stores the same bytes as r.
#ifndef ZANTORIA_TOOLS_RECORD_JSON_H_
#define ZANTORIA_TOOLS_RECORD_JSON_H_

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "filedb/file_record.h"

namespace zantoria {

// The JSON object of a record. ExtDesc holds the extended description bytes
// at hand (all of them for a record read whole).
nlohmann::ordered_json FileRecordToJson(const FileRecord& r);

// The record described by `j`. Its ExtDescLength is the length of ExtDesc.
// nullopt and a message naming the field when `j` is not a valid record.
std::optional<FileRecord> FileRecordFromJson(const nlohmann::json& j, std::string* error);

// One line of JSON Lines (no line end) and back. A line is one JSON
// object of UTF-8 text: a NUL byte anywhere, bytes that are not UTF-8, a
// field name given twice and anything but blanks after the object are
// errors, as is everything FileRecordFromJson refuses.
std::string FileRecordToJsonLine(const FileRecord& r);
std::optional<FileRecord> FileRecordFromJsonLine(std::string_view line, std::string* error);

// The two readers behind FileRecordFromJsonLine. The fast one takes the
// usual line (a flat object of known fields, each given once, holding
// strings, whole numbers and nulls, no control bytes) and gives the same
// record as the full one; for every other line, and for every line that
// is not a valid record, it gives nullopt and the full one (the JSON
// library) decides and words the error.
// REQUIRES (both): the line holds no NUL byte and is valid UTF-8.
std::optional<FileRecord> ReadUsualRecordLine(std::string_view line);
std::optional<FileRecord> FileRecordFromJsonText(std::string_view line, std::string* error);

// The offset of the first byte of `text` that does not belong to a valid
// UTF-8 sequence (overlong forms and surrogates are not valid), or npos.
size_t FirstInvalidUtf8(std::string_view text);

// Code-page bytes as a JSON text and back (nullopt: a character the code
// page lacks).
std::string Cp437ToJsonText(std::string_view cp437);
std::optional<std::string> JsonTextToCp437(std::string_view utf8);

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_RECORD_JSON_H_
