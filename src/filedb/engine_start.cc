#include "filedb/engine_start.h"

namespace zantoria {

NetworkType EngineNetworkType(uint8_t configured) {
  return configured <= 2 ? static_cast<NetworkType>(configured) : NetworkType::kDosSharing;
}

std::string NetworkTypeName(uint8_t configured) {
  switch (EngineNetworkType(configured)) {
    case NetworkType::kNone: return "NoNet";
    case NetworkType::kNetWare: return "Novell";
    case NetworkType::kDosSharing: break;
  }
  return "MsNet";
}

bool StartEngine(Engine& engine, uint8_t network_type, ErrorLog& log) {
  if (log.LogError(NetworkTypeName(network_type)) != 0) return false;
  engine.EngineInit(EngineNetworkType(network_type));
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
