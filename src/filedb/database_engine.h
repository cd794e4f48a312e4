// The station's ISAM engine as the programs above the file database hold
// it: made for the database's files, started for the configured network
// type (the run's start logs it), and stopped when it goes. The programs
// hand it to FileDatabase and read its result as a DbResult; only the file
// database layer, its tests and the benchmarks reach the engine itself.
#ifndef ZANTORIA_FILEDB_DATABASE_ENGINE_H_
#define ZANTORIA_FILEDB_DATABASE_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "filedb/db_result.h"
#include "filedb/error_log.h"
#include "platform/dos_path.h"  // NameResolver
#include "platform/file_io.h"

namespace zantoria {

class Engine;

// The name written to the error log for a network type: "NoNet", "Novell"
// or "MsNet".
std::string NetworkTypeName(uint8_t configured);

// How a start of the engine ended.
enum class EngineStart {
  kStarted,
  kNoPageStack,     // the engine's error says why
  kNoRecordBuffer,  // the heap cannot hold the record buffer
};

// The words the run logs when the engine cannot start, as --check repeats
// them: "Insufficient memory for pagestack  " or "... record buffer " and
// the engine's error.
std::string EngineStartFailure(EngineStart start, int16_t engine_error);

// The heap and data cache of an engine for bulk work in zantoria-db (import,
// rebuild, the benchmarks' loads): large enough that the index pages of
// a big database mostly stay in memory, small enough that the whole
// process stays well under 64 MB; new records are written in runs.
inline constexpr size_t kBulkHeapBytes = size_t{40} << 20;
inline constexpr size_t kBulkDataCacheBytes = size_t{8} << 20;

class DatabaseEngine {
 public:
  // What the engine is for: kList (every run beside the BBS, and the
  // tools' looks) starts it with the 8 page buffers a BBS node has; kBulk
  // (import, rebuild) with the bulk heap above and as many page buffers as
  // it holds.
  enum class Work { kList, kBulk };

  // An engine over the file layer `io` (nullptr: the real one) that finds
  // the DOS names it forms through `resolve`.
  DatabaseEngine(FileIo* io, NameResolver resolve, Work work = Work::kList);
  // An engine made elsewhere (tests and benchmarks with options of their
  // own).
  explicit DatabaseEngine(std::unique_ptr<Engine> engine, Work work = Work::kList);
  // Stops the engine (closing every file still open).
  ~DatabaseEngine();
  DatabaseEngine(const DatabaseEngine&) = delete;
  DatabaseEngine& operator=(const DatabaseEngine&) = delete;

  // The run's start: logs the network type's name, then starts the engine
  // as Start does. True on success; false when the run must end: with exit
  // code log.failure() when ERROR.LOG could not be written, else 0 (the
  // reason is in the log).
  bool StartForRun(uint8_t configured_network, ErrorLog& log);
  // Starts the engine for the configured network type: 1 NetWare, anything
  // else DOS file sharing. Network type 0 ("no network") means that no
  // other BBS node uses the database; the processes of this machine still
  // share it, so they are stations too (docs/control-file.md, "Stations on
  // one machine"). Then the 512-byte record buffer.
  EngineStart Start(uint8_t configured_network);
  // Starts the engine without a network: for files no other process uses.
  EngineStart StartAlone();
  // Closes every file and stops the engine; nothing when it is not started.
  void Stop();
  bool started() const;

  // The engine's result after its last call.
  DbResult result() const;

  // The engine itself: for the file database layer, its tests and the
  // benchmarks.
  Engine& engine() { return *engine_; }

 private:
  std::unique_ptr<Engine> engine_;
  Work work_;
};

// The result of `engine`'s last call, as the file database reports it.
DbResult ResultOf(const Engine& engine);

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_DATABASE_ENGINE_H_
