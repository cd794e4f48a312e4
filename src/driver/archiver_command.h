// The archiver command line, built once at start-up from the list
// configuration: the archiver command, the archived list, the ASCII list
// and the tail, joined by single blanks and cut to 255 characters.
#ifndef ZANTORIA_DRIVER_ARCHIVER_COMMAND_H_
#define ZANTORIA_DRIVER_ARCHIVER_COMMAND_H_

#include <string>

#include "driver/list_config.h"

namespace zantoria {

inline constexpr size_t kArchiverCommandMax = 255;

// archiverCommand + " " + archivePath + " " + asciiListPath + " " +
// archiverTail, cut to 255 characters.
std::string BuildArchiverCommandLine(const ListConfig& config);

}  // namespace zantoria

#endif  // ZANTORIA_DRIVER_ARCHIVER_COMMAND_H_
