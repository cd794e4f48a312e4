// The built zantoria-db tool, run as a user runs it, for tests that build
// a database from JSON Lines or read its records back.
#ifndef ZANTORIA_TESTS_SUPPORT_DB_TOOL_H_
#define ZANTORIA_TESTS_SUPPORT_DB_TOOL_H_

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/paths.h"

namespace zantoria::testing {

// Runs zantoria-db with `args`; its error output joins the output.
inline CommandResult RunDbTool(const std::vector<std::string>& args) {
  return RunCommand(CommandLine(ZantoriaDbBinary(), args) + " 2>&1");
}

// The records of the database at `base` (a Linux path) in the order of
// key `key`, one JSON object each, as zantoria-db dump writes them.
inline std::vector<nlohmann::json> DumpedRecords(const std::string& base, int key = 1) {
  const CommandResult r =
      RunCommand(CommandLine(ZantoriaDbBinary(), {"dump", base, "--key", std::to_string(key)}));
  EXPECT_EQ(r.code, 0) << "zantoria-db dump " << base;
  std::vector<nlohmann::json> records;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_DB_TOOL_H_
