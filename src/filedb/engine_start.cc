#include "filedb/engine_start.h"

namespace zantoria {

namespace {
constexpr uint16_t kRecordBufferBytes = 512;
}  // namespace

NetworkType EngineNetworkType(uint8_t configured) {
  // Network type 0 says that no other BBS node uses the database, not that
  // no other process does: on Linux a timer's run, a manual run and
  // zantoria-db meet on the same files. Every process therefore takes part
  // in the stations' locking, with the locks of DOS file sharing (which are
  // this machine's byte-range locks).
  return configured == 1 ? NetworkType::kNetWare : NetworkType::kDosSharing;
}

std::string NetworkTypeName(uint8_t configured) {
  switch (configured) {
    case 0:
      return "NoNet";
    case 1:
      return "Novell";
    default:
      return "MsNet";
  }
}

Engine::Options DatabaseEngineOptions(FileIo* io, NameResolver resolve) {
  Engine::Options options;
  options.io = io;
  options.resolve = std::move(resolve);
  return options;
}

Engine::Options BulkEngineOptions(FileIo* io, NameResolver resolve) {
  Engine::Options options = DatabaseEngineOptions(io, std::move(resolve));
  options.heap_bytes = kBulkHeapBytes;
  options.data_cache_bytes = kBulkDataCacheBytes;
  options.gather_appends = true;
  return options;
}

EngineStart StartDatabaseEngine(Engine& engine, NetworkType network, PageStackChoice pages) {
  engine.EngineInit(network, pages);
  if (!engine.EngineOk()) return EngineStart::kNoPageStack;
  if (!engine.AllocRecordBuffer(kRecordBufferBytes)) return EngineStart::kNoRecordBuffer;
  return EngineStart::kStarted;
}

std::string EngineStartFailure(EngineStart start, int16_t engine_error) {
  return (start == EngineStart::kNoRecordBuffer ? "Insufficient memory for record buffer "
                                                : "Insufficient memory for pagestack  ") +
         std::to_string(engine_error);
}

bool StartEngine(Engine& engine, uint8_t network_type, ErrorLog& log) {
  if (log.LogError(NetworkTypeName(network_type)) != 0) return false;
  const EngineStart start = StartDatabaseEngine(engine, EngineNetworkType(network_type));
  if (start == EngineStart::kStarted) return true;
  log.LogError(EngineStartFailure(start, engine.EngineError()));
  return false;
}

}  // namespace zantoria
