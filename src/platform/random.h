// Random numbers for spreading lock retries and picking station numbers.
#ifndef ZANTORIA_PLATFORM_RANDOM_H_
#define ZANTORIA_PLATFORM_RANDOM_H_

#include <cstdint>
#include <random>

namespace zantoria {

class Random {
 public:
  // Seeded from the system's entropy source.
  Random();
  explicit Random(uint32_t seed) : engine_(seed) {}

  // An integer from 0 to n - 1 (0 when n is 0).
  uint32_t Below(uint32_t n);

 private:
  std::mt19937 engine_;
};

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_RANDOM_H_
