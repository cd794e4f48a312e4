// Reaches inside an Engine for the engine's own tests: its page stack,
// which the public face does not show.
#ifndef ZANTORIA_TESTS_ISAM_ENGINE_TEST_PEER_H_
#define ZANTORIA_TESTS_ISAM_ENGINE_TEST_PEER_H_

#include "isam/engine.h"
#include "isam/engine_impl.h"

namespace zantoria {

class EngineTestPeer {
 public:
  static const PageStack& page_stack(const Engine& engine) { return engine.impl_->page_stack(); }
};

}  // namespace zantoria

#endif  // ZANTORIA_TESTS_ISAM_ENGINE_TEST_PEER_H_
