// What a call of the file database layer ended with: the value the layers
// above it look at instead of the engine's result.
#ifndef ZANTORIA_FILEDB_DB_RESULT_H_
#define ZANTORIA_FILEDB_DB_RESULT_H_

#include <cstdint>

#include "isam/error_codes.h"
#include "isam/status.h"

namespace zantoria {

// The engine's error codes, as this layer reports them (the messages
// print them; isam/error_codes.h lists them).
namespace db_error = isam_error;

// What a call of the file database ended with: the Status of the engine
// call that decided it.
using DbResult = Status;

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_DB_RESULT_H_
