// Network set-up and the file locks of shared ISAM files.
//
// One station only so far: a network type other than 0 is accepted and
// gives the station count of a shared set-up, but the lock primitives
// always succeed and synchronising finds nothing changed. The change-table
// protocol between stations (station numbers, read and exclusive locks on
// the control file, publishing and applying change sets) fills these in.
#include "isam/engine.h"

namespace zantoria {

bool Engine::NetworkSetUp(uint8_t type) {
  switch (type) {
    case 0:
      station_count_ = 0;
      return true;
    case 1:
    case 2:
      // TODO(sharing): presence checks and lock primitives per type.
      station_count_ = 250;
      return true;
    default:
      return false;
  }
}

bool Engine::NetworkDone() {
  station_count_ = 0;
  return true;
}

bool Engine::Synchronise(IsamFile* /*f*/, bool /*exclusive_case*/) {
  // TODO(sharing): read this station's change set and apply it.
  return true;
}

bool Engine::ReleaseReadLockInternal(IsamFile* f) {
  // TODO(sharing): unlock this station's slot of the change table.
  if (f->lock) f->lock->read = false;
  return true;
}

void Engine::TakeExclusiveLock(IsamFile* f) {
  if (!Enter(f, 0)) return;
  if (f->lock && !f->lock->no_locking) {
    // TODO(sharing): lock the change area, synchronise, commit the journal.
    f->lock->read = false;
    f->lock->exclusive = true;
    for (int d = 0; d <= f->num_keys; ++d) f->desc[d].header_written = false;
  }
  Leave(f);
}

void Engine::TakeReadLock(IsamFile* f) {
  if (!Enter(f, 0)) return;
  if (f->lock && !f->lock->no_locking) {
    // TODO(sharing): publish changes when downgrading, lock the own slot.
    if (f->lock->exclusive) {
      FlushFile(f, false);
      if (ok_ && f->desc[0].header_dirty) WriteDataHeader(f);
      f->lock->exclusive = false;
      f->modified = false;
    }
    if (ok_) f->lock->read = true;
  }
  Leave(f);
}

void Engine::ReleaseLock(IsamFile* f) {
  if (!Enter(f, 0)) return;
  if (f->lock && !f->lock->no_locking) {
    if (f->lock->exclusive) {
      // TODO(sharing): publish the change set to the other stations.
      FlushFile(f, false);
      if (ok_ && (f->desc[0].header_dirty || f->modified)) WriteDataHeader(f);
      f->lock->exclusive = false;
      f->modified = false;
      if (!ok_) Replace(isam_error::kReleaseLockFailed);
    } else if (f->lock->read) {
      f->lock->read = false;
    }
  }
  Leave(f);
}

}  // namespace zantoria
