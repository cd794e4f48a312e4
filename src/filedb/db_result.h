// What a call of the file database layer ended with: the value the layers
// above it look at instead of the engine's result.
#ifndef ZANTORIA_FILEDB_DB_RESULT_H_
#define ZANTORIA_FILEDB_DB_RESULT_H_

#include <cstdint>

#include "isam/error_codes.h"

namespace zantoria {

// The engine's error codes, as this layer reports them (the messages
// print them; isam/error_codes.h lists them).
namespace db_error = isam_error;

// What the last call of the file database ended with.
struct DbResult {
  bool ok = true;
  int16_t code = 0;        // the engine's error code, 0 when none
  uint16_t dos_error = 0;  // the DOS error number behind it, 0 when none

  ErrorClass error_class() const { return ErrorClassOf(code); }
  // Not found, or the end of a key.
  bool not_found() const { return error_class() == ErrorClass::kNotFound; }
  // A passing condition, such as another station's lock.
  bool busy() const { return error_class() == ErrorClass::kBusy; }
};

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_DB_RESULT_H_
