// zantoria-db create: an empty file database with the four file keys.
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/command_support.h"

namespace zantoria {
namespace {

const char kCreateHelp[] =
    "Usage: zantoria-db create BASE\n"
    "Makes an empty file database: BASE.DAT (slots of 291 bytes) and BASE.IX with\n"
    "the four file keys. An existing database is never overwritten.\n";

int RunCreate(const std::vector<std::string>& args, CommandIo& c) {
  std::ostream& err = c.err;
  FileIo* io = c.io;
  if (args.size() != 1) return UsageError(c, kCreateHelp);
  auto where = Locate(args[0], err);
  // Stops before where is dereferenced when BASE could not be located.
  if (!where) return LocateFailed(args[0]);
  // Only the data file is tested here, so an index file standing alone does not stop the command
  // at this point. An existing data file is refused before CreateDatabase is called.
  if (PathExists(where->DataPath())) {
    err << where->base() << ": a database exists already (" << where->DataPath() << ")\n";
    return kFailed;
  }
  return CreateDatabase(*where, err, io) ? kOk : kFailed;
}

}  // namespace

const DbCommand kCreateCommand = {"create", kCreateHelp, RunCreate};

}  // namespace zantoria
