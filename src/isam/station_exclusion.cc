/*
 * Take goes from probing the station numbers to locking the change table and leaves in fd_ and
 * length_ how far it got, so that the destructor undoes no more than that.
 */
#include "isam/station_exclusion.h"

#include "isam/isam_file.h"
#include "platform/files.h"

namespace zantoria {

StationExclusion::~StationExclusion() {
  if (fd_ < 0) return;
  if (length_ > 0) io_.Unlock(fd_, kChangeTableOffset, length_);
  io_.Close(fd_);
}

bool StationExclusion::Take(const std::string& control_path, int num_keys) {
  if (!PathExists(control_path)) return true;
  fd_ = io_.Open(control_path, FileOpenMode{true, true});
  if (fd_ < 0) return false;
  // The station-number locks of stations kStationSlots .. 1.
  if (io_.TestLock(fd_, kStationLockBase - kStationSlots, kStationSlots, true) != 0) return false;
  length_ = ChangeTableLength(ChangeSlotSize(num_keys));
  if (io_.Lock(fd_, kChangeTableOffset, length_, true) == 0) return true;
  // Zero keeps the destructor from unlocking a range that was refused.
  length_ = 0;
  return false;
}

}  // namespace zantoria
