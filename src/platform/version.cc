/*
 * Builds one line from the caller's program name and two version strings.
 */
#include "platform/version.h"

namespace zantoria {

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + std::string(kProgramVersion) + " (build " + std::string(BuildVersion()) +
         ")";
}

}  // namespace zantoria
