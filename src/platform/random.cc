/*
 * Seeds a generator from the system and draws evenly spread integers from it.
 */
#include "platform/random.h"

namespace zantoria {

Random::Random() : engine_(std::random_device{}()) {}

uint32_t Random::Below(uint32_t n) {
  if (n == 0) return 0;
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_);
}

}  // namespace zantoria
