/*
 * Turns the outcomes shared by the commands into messages and exit codes. A base name that does
 * not parse is reported by Locate, and LocateFailed then looks at the environment to choose the
 * code.
 */
#include "tools/command_support.h"

#include <cstdlib>

#include "filedb/database_engine.h"
#include "filedb/file_database.h"
#include "platform/dos_path.h"

namespace zantoria {

int UsageError(CommandIo& c, const char* help) {
  c.err << help;
  return kUsage;
}

std::optional<DbLocation> Locate(const std::string& base, std::ostream& err) {
  std::string error;
  auto loc = DbLocation::Parse(base, &error);
  if (!loc) err << "zantoria-db: " << error << "\n";
  return loc;
}

std::ostream& Info(CommandIo& c) {
  // A stream without a buffer drops whatever is written to it, so callers print without testing
  // quiet.
  static std::ostream nowhere(nullptr);
  return c.quiet ? nowhere : c.out;
}

int LocateFailed(const std::string& base) {
  const std::string variable = DosPath::DriveVariable(base);
  if (variable.empty()) return kUsage;
  const char* value = std::getenv(variable.c_str());
  return value == nullptr || *value == '\0' ? kFailed : kUsage;
}

bool CreateDatabase(const DbLocation& where, std::ostream& err, FileIo* io) {
  DatabaseEngine engine(io, where.Resolver());
  engine.StartAlone();
  const DbResult created = CreateFileDatabase(engine, where.engine_name());
  if (!created.ok()) {
    err << "zantoria-db: " << where.base() << ": cannot create the database: " << EngineErrorText(created, where)
        << "\n";
  }
  // Reached after a failed creation too, so the engine is stopped on both paths.
  engine.Stop();
  return created.ok();
}

}  // namespace zantoria
