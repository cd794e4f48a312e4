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

bool Engine::Synchronise(IsamFile* f, bool /*exclusive_case*/) {
  // TODO(sharing): lock the own slot (read case), read this station's
  // change set and apply it; without a valid change table undo the journal
  // and publish every bit.
  return ApplyChangeSet(f, nullptr);
}

bool Engine::PublishChanges(IsamFile* f, bool all) {
  // TODO(sharing): build the change set (all bits when `all` or a
  // publish-all is pending) and OR it into every other station's slot.
  (void)f;
  (void)all;
  return true;
}

bool Engine::ApplyChangeSet(IsamFile* f, const uint8_t* bits) {
  // TODO(sharing): for every descriptor whose bit is set re-read its header;
  // for keys also invalidate the cursor, raise the row count and drop the
  // key's cached pages (DropKeyPages); clear the own slot.
  (void)f;
  (void)bits;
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
      // Changes reach the disk before the other stations hear of them.
      FlushFile(f, false);
      if (ok_ && (f->desc[0].header_dirty || f->modified)) WriteDataHeader(f);
      if (ok_ && !f->read_only) PublishChanges(f, f->journalled);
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
