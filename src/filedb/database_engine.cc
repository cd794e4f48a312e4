#include "filedb/database_engine.h"

#include "isam/engine.h"

namespace zantoria {

namespace {

constexpr uint16_t kRecordBufferBytes = 512;

NetworkType EngineNetworkType(uint8_t configured) {
  // Network type 0 says that no other BBS node uses the database, not that
  // no other process does: on Linux a timer's run, a manual run and
  // zantoria-db meet on the same files. Every process therefore takes part
  // in the stations' locking, with the locks of DOS file sharing (which are
  // this machine's byte-range locks).
  return configured == 1 ? NetworkType::kNetWare : NetworkType::kDosSharing;
}

Engine::Options EngineOptions(FileIo* io, NameResolver resolve, DatabaseEngine::Work work) {
  Engine::Options options;
  options.io = io;
  options.resolve = std::move(resolve);
  if (work == DatabaseEngine::Work::kBulk) {
    options.heap_bytes = kBulkHeapBytes;
    options.data_cache_bytes = kBulkDataCacheBytes;
    options.gather_appends = true;
  }
  return options;
}

}  // namespace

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

std::string EngineStartFailure(EngineStart start, int16_t engine_error) {
  return (start == EngineStart::kNoRecordBuffer ? "Insufficient memory for record buffer "
                                                : "Insufficient memory for pagestack  ") +
         std::to_string(engine_error);
}

DbResult ResultOf(const Engine& engine) { return engine.Last(); }

DatabaseEngine::DatabaseEngine(FileIo* io, NameResolver resolve, Work work)
    : DatabaseEngine(std::make_unique<Engine>(EngineOptions(io, std::move(resolve), work)), work) {}

DatabaseEngine::DatabaseEngine(std::unique_ptr<Engine> engine, Work work)
    : engine_(std::move(engine)), work_(work) {}

DatabaseEngine::~DatabaseEngine() { Stop(); }

namespace {

EngineStart StartWith(Engine& engine, NetworkType network, DatabaseEngine::Work work) {
  const PageStackChoice pages =
      work == DatabaseEngine::Work::kBulk ? PageStackChoice::AsManyAsHeapHolds() : PageStackChoice::Eight();
  engine.EngineInit(network, pages);
  if (!engine.EngineOk()) return EngineStart::kNoPageStack;
  if (!engine.AllocRecordBuffer(kRecordBufferBytes)) return EngineStart::kNoRecordBuffer;
  return EngineStart::kStarted;
}

}  // namespace

EngineStart DatabaseEngine::Start(uint8_t configured_network) {
  return StartWith(*engine_, EngineNetworkType(configured_network), work_);
}

EngineStart DatabaseEngine::StartAlone() { return StartWith(*engine_, NetworkType::kNone, work_); }

bool DatabaseEngine::StartForRun(uint8_t configured_network, ErrorLog& log) {
  if (log.LogError(NetworkTypeName(configured_network)) != 0) return false;
  const EngineStart start = Start(configured_network);
  if (start == EngineStart::kStarted) return true;
  log.LogError(EngineStartFailure(start, engine_->EngineError()));
  return false;
}

void DatabaseEngine::Stop() {
  if (engine_->initialised()) engine_->EngineDone();
}

bool DatabaseEngine::started() const { return engine_->initialised(); }

DbResult DatabaseEngine::result() const { return ResultOf(*engine_); }

}  // namespace zantoria
