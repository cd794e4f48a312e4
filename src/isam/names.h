// How an ISAM file's three DOS file names are formed from the name given to
// create or open: blanks dropped, "data;index" parts, the extension
// replaced or added, each name cut to 64 characters.
#ifndef ZANTORIA_ISAM_NAMES_H_
#define ZANTORIA_ISAM_NAMES_H_

#include <string>
#include <string_view>

namespace zantoria {

struct IsamNames {
  std::string data;     // extension DAT
  std::string index;    // extension IX
  std::string control;  // extension DIA
};

IsamNames FormIsamNames(std::string_view name);

// `name` with its extension (text after the last dot that no backslash or
// slash follows) replaced by `ext`, or with "." + ext appended.
std::string WithExtension(std::string_view name, std::string_view ext);

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_NAMES_H_
