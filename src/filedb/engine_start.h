// Starting the ISAM engine for the BBS file database: the one start-up of
// the run, its --check and zantoria-db.
#ifndef ZANTORIA_FILEDB_ENGINE_START_H_
#define ZANTORIA_FILEDB_ENGINE_START_H_

#include <cstdint>
#include <string>

#include "filedb/error_log.h"
#include "isam/engine.h"

namespace zantoria {

// The network type the engine is started with for the configured byte: 1
// NetWare, anything else DOS file sharing. Network type 0 ("no network")
// means that no other BBS node uses the database; the processes of this
// machine still share it, so they are stations too (docs/control-file.md,
// "Stations on one machine").
NetworkType EngineNetworkType(uint8_t configured);

// The name written to the error log for a network type: "NoNet", "Novell"
// or "MsNet".
std::string NetworkTypeName(uint8_t configured);

// The options of an engine over the file database: the file layer `io`
// (nullptr: the real one) and the resolver of the DOS names it forms.
Engine::Options DatabaseEngineOptions(FileIo* io, NameResolver resolve);

// The heap and data cache of an engine for bulk work in zantoria-db (import,
// rebuild, the benchmarks' loads): large enough that the index pages of
// a big database mostly stay in memory, small enough that the whole
// process stays well under 64 MB; new records are written in runs
// (Engine::Options::gather_appends). Start it with
// PageStackChoice::AsManyAsHeapHolds().
inline constexpr size_t kBulkHeapBytes = size_t{40} << 20;
inline constexpr size_t kBulkDataCacheBytes = size_t{8} << 20;
Engine::Options BulkEngineOptions(FileIo* io, NameResolver resolve);

// How a start of the engine ended.
enum class EngineStart {
  kStarted,
  kNoPageStack,     // the engine's error says why
  kNoRecordBuffer,  // the heap cannot hold the record buffer
};

// Starts the engine for the database: the page buffers `pages` asks for (8
// for every run beside the BBS) and the 512-byte record buffer.
EngineStart StartDatabaseEngine(Engine& engine, NetworkType network,
                                PageStackChoice pages = PageStackChoice::Eight());

// The run's start: logs the network type's name, then starts the engine as
// StartDatabaseEngine does. True on success; false when the run must end:
// with exit code log.failure() when ERROR.LOG could not be written, else 0
// (the reason is in the log).
bool StartEngine(Engine& engine, uint8_t network_type, ErrorLog& log);

// The words the run logs when the engine cannot start, as --check repeats
// them: "Insufficient memory for pagestack  " or "... record buffer " and
// the engine's error.
std::string EngineStartFailure(EngineStart start, int16_t engine_error);

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_ENGINE_START_H_
