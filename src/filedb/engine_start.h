// Starting the ISAM engine for the BBS's network type.
#ifndef ZANTORIA_FILEDB_ENGINE_START_H_
#define ZANTORIA_FILEDB_ENGINE_START_H_

#include <cstdint>
#include <string>

#include "filedb/error_log.h"
#include "isam/engine.h"

namespace zantoria {

// The network type the engine is started with: 0 no network, 1 NetWare,
// 2 DOS file sharing. Any other configured byte is started as 2, since the
// database is opened shared for it anyway.
NetworkType EngineNetworkType(uint8_t configured);

// The name written to the error log for a network type: "NoNet", "Novell"
// or "MsNet".
std::string NetworkTypeName(uint8_t configured);

// Logs the network type's name, starts the engine (8 page buffers, no
// expanded memory) and allocates the 512-byte record buffer. True on
// success; false when the run must end: with exit code log.failure() when
// ERROR.LOG could not be written, else 0 (the reason is in the log).
bool StartEngine(Engine& engine, uint8_t network_type, ErrorLog& log);

}  // namespace zantoria

#endif  // ZANTORIA_FILEDB_ENGINE_START_H_
