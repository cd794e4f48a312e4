// Where the built programs and the project's files are, for tests that run
// the programs or read the examples. The build fills in the definitions.
#ifndef ZANTORIA_TESTS_SUPPORT_PATHS_H_
#define ZANTORIA_TESTS_SUPPORT_PATHS_H_

#include <string>

namespace zantoria::testing {

// The zantoria program.
inline std::string ZantoriaBinary() {
#ifdef ZANTORIA_BINARY
  return ZANTORIA_BINARY;
#else
  return "";
#endif
}

// The zantoria-db tool ("" when this build has none).
inline std::string ZantoriaDbBinary() {
#ifdef ZANTORIA_DB_BINARY
  return ZANTORIA_DB_BINARY;
#else
  return "";
#endif
}

// The zantoria-view program ("" when this build has none).
inline std::string ZantoriaViewBinary() {
#ifdef ZANTORIA_VIEW_BINARY
  return ZANTORIA_VIEW_BINARY;
#else
  return "";
#endif
}

// The project's source folder.
inline std::string SourceDir() {
#ifdef ZANTORIA_SOURCE_DIR
  return ZANTORIA_SOURCE_DIR;
#else
  return "";
#endif
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_PATHS_H_
