// Operations not yet built: they fail with a DOS failure code.
#include "isam/engine.h"

namespace zantoria {

// The bodies here leave their arguments alone: a reference parameter keeps the value the caller
// gave it and must not be read as a result.
void Engine::CreateIsamFile(std::string_view, int32_t, uint16_t, std::span<const KeySpec>) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::OpenIsamFile(IsamFile*&, std::string_view, bool, bool, bool, bool) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::CloseIsamFile(IsamFile*&) { Reset(); Fail(isam_error::kDosFailure); }
// OpenIsamFile above opens nothing, so there is nothing to close here and Fail is not called.
void Engine::CloseAllIsamFiles() { Reset(); }
void Engine::AddRecord(IsamFile*, int32_t&, const void*) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::DeleteRecord(IsamFile*, int32_t) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::ReadRecord(IsamFile*, int32_t, void*, bool) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::WriteRecord(IsamFile*, int32_t, const void*, bool) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::ReadChainedRecord(IsamFile*, int32_t, void*, uint16_t&) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::WriteChainedRecord(IsamFile*, int32_t, const void*, uint16_t) { Reset(); Fail(isam_error::kDosFailure); }
// The refusal travels in the return value, without Fail, so a caller has to test the bool.
bool Engine::AllocRecordBuffer(uint16_t) { Reset(); return false; }
void Engine::AddKey(IsamFile*, int, int32_t, std::string_view) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::DeleteKey(IsamFile*, int, int32_t, std::string_view) { Reset(); Fail(isam_error::kDosFailure); }
// Number and key both stay as they were, so a loop over the keys has to end on the failure and not
// on a changed value.
void Engine::NextKey(IsamFile*, int, int32_t&, std::string&) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::FindKey(IsamFile*, int, int32_t&, std::string_view) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::SearchKey(IsamFile*, int, int32_t&, std::string&) { Reset(); Fail(isam_error::kDosFailure); }
void Engine::ResetKeyCursor(IsamFile*, int) { Reset(); Fail(isam_error::kDosFailure); }
// The 0 only satisfies the return type; the call to Fail is what sets it apart from the count of
// an empty key.
int32_t Engine::CountKeyEntries(IsamFile*, int) { Reset(); Fail(isam_error::kDosFailure); return 0; }

}  // namespace zantoria
