// What one engine call ended with: whether it succeeded, its error code (a
// code of isam_error, isam/error_codes.h; kNone on success), the DOS error
// behind it and the DOS function that met that error. Every operation of
// the engine returns one, and the compiler insists that it is looked at.
#ifndef ZANTORIA_ISAM_STATUS_H_
#define ZANTORIA_ISAM_STATUS_H_

#include <cstdint>

#include "isam/error_codes.h"

namespace zantoria {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  Status(bool ok, int16_t code, uint16_t dos_error, uint16_t dos_function)
      : ok_(ok), code_(code), dos_error_(dos_error), dos_function_(dos_function) {}

  bool ok() const { return ok_; }
  int16_t code() const { return code_; }
  uint16_t dos_error() const { return dos_error_; }
  uint16_t dos_function() const { return dos_function_; }
  ErrorClass error_class() const { return ErrorClassOf(code_); }
  // Not found, or the end of a key.
  bool not_found() const { return error_class() == ErrorClass::kNotFound; }
  // A passing condition, such as another station's lock.
  bool busy() const { return error_class() == ErrorClass::kBusy; }

 private:
  bool ok_ = true;
  int16_t code_ = isam_error::kNone;
  uint16_t dos_error_ = 0;
  uint16_t dos_function_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_STATUS_H_
