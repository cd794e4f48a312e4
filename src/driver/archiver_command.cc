/*
 * Joins four configuration texts, unquoted, into one command line; an over-long line is cut at its
 * end, tail first.
 */
#include "driver/archiver_command.h"

namespace zantoria {

std::string BuildArchiverCommandLine(const ListConfig& config) {
  std::string line = config.archiverCommand + " " + config.archivePath + " " + config.asciiListPath + " " +
                     config.archiverTail;
  if (line.size() > kArchiverCommandMax) line.resize(kArchiverCommandMax);
  return line;
}

}  // namespace zantoria
