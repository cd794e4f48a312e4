// Change groups: several journalled operations kept or undone as one
// change (see docs/control-file.md, "Change groups"). The journal's
// bookkeeping for them is in journal.cc (JournalScope); here are the
// group's beginning and end.
#include "isam/engine_impl.h"

namespace zantoria {

void EngineImpl::BeginChangeGroup(IsamFile* f) {
  OperationScope scope(*this, f, kCheckWrite | kCheckExclusive);
  if (!scope.entered()) return;
  if (f->scope.group) {
    // Groups do not nest: the open one would be committed by the inner end.
    Fail(isam_error::kBadHandle);
  } else if (f->journalled) {
    StartJournalScope(f);
    f->scope.group = true;
    f->scope.failed_code = 0;
    f->scope.commit_undone_code = isam_error::kUndoFailed;
  }
}

void EngineImpl::EndChangeGroup(IsamFile* f) {
  OperationScope scope(*this, f, 0);
  if (!scope.entered()) return;
  JournalScope& sc = f->scope;
  if (!sc.group) {
    return;
  }
  if (sc.failed_code != 0) {
    sc.group = false;
    Fail(sc.failed_code);
    return;
  }
  // The journal reaches the disk before the group's pages and headers, and
  // they before the journal is emptied.
  bool ok = JournalFlush(f) && FlushFile(f, false);
  if (ok && f->desc[0].header_dirty) ok = WriteDataHeader(f);
  if (ok) ok = DosFlush(f->data, f->shared) && (f->num_keys == 0 || DosFlush(f->index, f->shared));
  if (ok) ok = Commit(f);
  if (!ok) UndoFailedOp(f, sc.commit_undone_code);
  sc.group = false;
}

void EngineImpl::AbandonOpenGroup(IsamFile* f) {
  JournalScope& sc = f->scope;
  if (!sc.group) return;
  const bool failed = sc.failed_code != 0;
  sc.group = false;
  if (failed) return;  // undone when its operation failed
  const bool ok = ok_;
  const int16_t error = error_;
  const uint16_t dos_error = dos_error_, dos_function = dos_function_;
  ok_ = true;
  error_ = 0;
  const bool undone = UndoScope(f);
  ok_ = ok;
  error_ = error;
  dos_error_ = dos_error;
  dos_function_ = dos_function;
  if (!undone) Replace(isam_error::kUndoFailed);
}

void EngineImpl::AbandonChangeGroup(IsamFile* f) {
  // Not Enter: the result of the caller's failed call stays.
  if (!initialised_ || !IsHandleOpen(f)) return;
  if (f->shared && f->data_cache) f->data_cache->Clear();
  AbandonOpenGroup(f);
  if (f->shared && f->data_cache) f->data_cache->Clear();
}

}  // namespace zantoria
