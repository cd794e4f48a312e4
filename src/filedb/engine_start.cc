#include "filedb/engine_start.h"

namespace zantoria {

uint8_t EngineNetworkType(uint8_t configured) { return configured <= 2 ? configured : 2; }

std::string NetworkTypeName(uint8_t configured) {
  switch (EngineNetworkType(configured)) {
    case 0: return "NoNet";
    case 1: return "Novell";
    default: return "MsNet";
  }
}

bool StartEngine(Engine& engine, uint8_t network_type, ErrorLog& log) {
  if (log.LogError(NetworkTypeName(network_type)) != 0) return false;
  engine.EngineInit(EngineNetworkType(network_type), 0x40000000, 0);
  if (!engine.EngineOk()) {
    log.LogError("Insufficient memory for pagestack  " + std::to_string(engine.EngineError()));
    return false;
  }
  if (!engine.AllocRecordBuffer(512)) {
    log.LogError("Insufficient memory for record buffer " + std::to_string(engine.EngineError()));
    return false;
  }
  return true;
}

}  // namespace zantoria
