// Engine: the public face, forwarding each operation to the machinery in
// EngineImpl (isam/engine_impl.h).
#include "isam/engine.h"

#include "isam/engine_impl.h"

namespace zantoria {

// Each Engine owns one EngineImpl through impl_ and keeps no state of its own, so the result of an
// operation lives in the implementation, not here. Operations that return a Status ignore whatever
// the implementation call returns and build the answer with Last() straight afterwards. That order
// matters, because another engine call in between could replace the result being reported.
// Queries, and the few operations that return a count, a flag or nothing, pass the
// implementation's answer through and leave the caller to ask for Last() where a reason is wanted.
Engine::Engine() : Engine(Options{}) {}
Engine::Engine(Options options) : impl_(std::make_unique<EngineImpl>(std::move(options))) {}
// Defaulted here and not in the header because unique_ptr can delete EngineImpl only where its
// type is complete, and engine.h merely declares it.
Engine::~Engine() = default;

Status Engine::Last() const {
  return Status(impl_->EngineOk(), impl_->EngineError(), impl_->EngineDosError(), impl_->EngineDosFunction());
}

bool Engine::EngineOk() const { return impl_->EngineOk(); }
int16_t Engine::EngineError() const { return impl_->EngineError(); }
uint16_t Engine::EngineDosError() const { return impl_->EngineDosError(); }
// NoteCall stops recording once a DOS error is kept, so the function number stays with the first
// error and not with later clean-up calls. A shared read-write open is noted as 0x3DC2: 0x3D00
// combined with 0x80, 0x40 and 2.
uint16_t Engine::EngineDosFunction() const { return impl_->EngineDosFunction(); }
uint32_t Engine::EngineInit(NetworkType network, PageStackChoice pages) {
  return impl_->EngineInit(network, pages);
}
void Engine::EngineDone() { impl_->EngineDone(); }
bool Engine::initialised() const { return impl_->initialised(); }
NetworkType Engine::network_type() const { return impl_->network_type(); }
int Engine::station_count() const { return impl_->station_count(); }
Status Engine::CreateIsamFile(std::string_view name, int32_t record_length, uint16_t num_keys,
                              std::span<const KeySpec> keys) {
  impl_->CreateIsamFile(name, record_length, num_keys, keys);
  return Last();
}
Status Engine::OpenIsamFile(IsamFile*& handle, std::string_view name, OpenOptions options) {
  impl_->OpenIsamFile(handle, name, options);
  return Last();
}
Status Engine::CloseIsamFile(IsamFile*& handle) {
  impl_->CloseIsamFile(handle);
  return Last();
}
Status Engine::CloseAllIsamFiles() {
  impl_->CloseAllIsamFiles();
  return Last();
}
Status Engine::AddRecord(IsamFile* f, int32_t& ref, const void* buffer) {
  impl_->AddRecord(f, ref, buffer);
  return Last();
}
Status Engine::DeleteRecord(IsamFile* f, int32_t ref) {
  impl_->DeleteRecord(f, ref);
  return Last();
}
Status Engine::ReadRecord(IsamFile* f, int32_t ref, void* buffer, bool no_sync) {
  impl_->ReadRecord(f, ref, buffer, no_sync);
  return Last();
}
Status Engine::WriteRecord(IsamFile* f, int32_t ref, const void* buffer, bool lock_checked) {
  impl_->WriteRecord(f, ref, buffer, lock_checked);
  return Last();
}
Status Engine::AddChainedRecord(IsamFile* f, const void* data, uint16_t length, int32_t& ref) {
  impl_->AddChainedRecord(f, data, length, ref);
  return Last();
}
Status Engine::ReadChainedRecord(IsamFile* f, int32_t ref, void* buffer, uint16_t& length) {
  impl_->ReadChainedRecord(f, ref, buffer, length);
  return Last();
}
Status Engine::WriteChainedRecord(IsamFile* f, int32_t ref, const void* data, uint16_t length) {
  impl_->WriteChainedRecord(f, ref, data, length);
  return Last();
}
Status Engine::DeleteChainedRecord(IsamFile* f, int32_t ref) {
  impl_->DeleteChainedRecord(f, ref);
  return Last();
}
// Stays a bool because a refusal sets no error code, so Last() would not reveal it.
bool Engine::AllocRecordBuffer(uint16_t size) { return impl_->AllocRecordBuffer(size); }
Status Engine::BeginChangeGroup(IsamFile* f) {
  impl_->BeginChangeGroup(f);
  return Last();
}
Status Engine::EndChangeGroup(IsamFile* f) {
  impl_->EndChangeGroup(f);
  return Last();
}
// The Status may still carry the failure that led to abandoning, even when the undo worked.
// ChangeGroup::Abandon therefore compares the code with kUndoFailed and does not test ok().
Status Engine::AbandonChangeGroup(IsamFile* f) {
  impl_->AbandonChangeGroup(f);
  return Last();
}
bool Engine::InChangeGroup(const IsamFile* f) const { return impl_->InChangeGroup(f); }
bool Engine::IsJournalled(const IsamFile* f) const { return impl_->IsJournalled(f); }
// Call this after the clean-up calls, since each of those may set a result of its own; Last() then
// reports `code` again.
void Engine::RestoreFailure(int16_t code) { impl_->RestoreFailure(code); }
Status Engine::AddKey(IsamFile* f, int key, int32_t ref, std::string_view key_string) {
  impl_->AddKey(f, key, ref, key_string);
  return Last();
}
Status Engine::DeleteKey(IsamFile* f, int key, int32_t ref, std::string_view key_string) {
  impl_->DeleteKey(f, key, ref, key_string);
  return Last();
}
Status Engine::NextKey(IsamFile* f, int key, int32_t& ref, std::string& key_string) {
  impl_->NextKey(f, key, ref, key_string);
  return Last();
}
Status Engine::FindKey(IsamFile* f, int key, int32_t& ref, std::string_view key_string) {
  impl_->FindKey(f, key, ref, key_string);
  return Last();
}
// The string goes in and out, unlike FindKey's. With entries ADAMS and BAKER, searching for B
// changes it to BAKER, while FindKey for B gives kKeyNotFound.
Status Engine::SearchKey(IsamFile* f, int key, int32_t& ref, std::string& key_string) {
  impl_->SearchKey(f, key, ref, key_string);
  return Last();
}
Status Engine::ResetKeyCursor(IsamFile* f, int key) {
  impl_->ResetKeyCursor(f, key);
  return Last();
}
Status Engine::ForgetKeyCursor(IsamFile* f, int key) {
  impl_->ForgetKeyCursor(f, key);
  return Last();
}
Cursor Engine::SaveKeyCursor(const IsamFile* f, int key) const { return impl_->SaveKeyCursor(f, key); }
void Engine::RestoreKeyCursor(IsamFile* f, int key, const Cursor& cursor) {
  impl_->RestoreKeyCursor(f, key, cursor);
}
uint32_t Engine::ChangesApplied(const IsamFile* f) const { return impl_->ChangesApplied(f); }
// A 0 can mean an empty key or a failure; only Last() tells them apart.
int32_t Engine::CountKeyEntries(IsamFile* f, int key) { return impl_->CountKeyEntries(f, key); }
Status Engine::TakeExclusiveLock(IsamFile* f) {
  impl_->TakeExclusiveLock(f);
  return Last();
}
Status Engine::TakeReadLock(IsamFile* f) {
  impl_->TakeReadLock(f);
  return Last();
}
// With gather_appends on, check this Status too: it can report a failed write of records that
// earlier AddRecord calls accepted.
Status Engine::ReleaseLock(IsamFile* f) {
  impl_->ReleaseLock(f);
  return Last();
}
bool Engine::IsSharedFile(const IsamFile* f) const { return impl_->IsSharedFile(f); }
bool Engine::HoldsExclusiveLock(const IsamFile* f) const { return impl_->HoldsExclusiveLock(f); }
bool Engine::HoldsReadLock(const IsamFile* f) const { return impl_->HoldsReadLock(f); }
bool Engine::IsNetworkShared(const IsamFile* f) const { return impl_->IsNetworkShared(f); }
bool Engine::ChangedSinceSynchronised(IsamFile* f) { return impl_->ChangedSinceSynchronised(f); }
int Engine::page_stack_size() const { return impl_->page_stack_size(); }
size_t Engine::heap_used() const { return impl_->heap_used(); }
uint64_t Engine::page_reads() const { return impl_->page_reads(); }
// Calls made directly on this layer bypass the engine's Dos wrappers, so their failures are not
// recorded in the engine's result and appends still gathered in memory are not visible through it.
FileIo& Engine::io() { return impl_->io(); }

}  // namespace zantoria
