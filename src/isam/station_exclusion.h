// Keeping every station out of a shared ISAM file while a tool replaces
// its files (zantoria-db rebuild): the lock a station holds on the change
// table while it writes, taken only when no station has the file open
// (docs/control-file.md, "Locks").
#ifndef ZANTORIA_ISAM_STATION_EXCLUSION_H_
#define ZANTORIA_ISAM_STATION_EXCLUSION_H_

#include <string>

#include "platform/file_io.h"

namespace zantoria {

class StationExclusion {
 public:
  explicit StationExclusion(FileIo& io = DefaultFileIo()) : io_(io) {}
  // Releases the lock.
  ~StationExclusion();
  StationExclusion(const StationExclusion&) = delete;
  StationExclusion& operator=(const StationExclusion&) = delete;

  // True when the control file at `control_path` does not exist (no
  // station shares the file), or when no station holds a station number
  // and the lock on the change table of a file with `num_keys` keys was
  // had; false when a station has the file open or the lock was refused.
  bool Take(const std::string& control_path, int num_keys);

 private:
  FileIo& io_;
  int fd_ = -1;
  int64_t length_ = 0;
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_STATION_EXCLUSION_H_
