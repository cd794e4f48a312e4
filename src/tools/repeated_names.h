// Finding the records of an import that name a file an earlier line of the
// same input names already (the same name in the same area), with little
// memory: while the input is read, only a 64-bit hash of each record's
// name-and-area key and its line number are kept (12 bytes a record).
// Records whose hash no other record shares cannot repeat one; the few
// that share one are then compared by their exact keys, which the caller
// fetches again (from the import's spool).
#ifndef ZANTORIA_TOOLS_REPEATED_NAMES_H_
#define ZANTORIA_TOOLS_REPEATED_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zantoria {

class RepeatedNames {
 public:
  // Notes the key of the record on `line`. REQUIRES: lines grow.
  void Add(std::string_view key, uint32_t line);

  // The lines whose key's hash another line shares, in line order. Frees
  // what Add kept.
  std::vector<uint32_t> TakeSuspects();

  // From the exact keys of the suspects (in line order), the repeats: each
  // line whose key an earlier line has, with the first such line, in line
  // order.
  static std::vector<std::pair<uint32_t, uint32_t>> Repeats(
      const std::vector<std::pair<uint32_t, std::string>>& suspects);

 private:
  struct Mark {
    uint32_t hash_high;
    uint32_t hash_low;
    uint32_t line;
  };
  std::vector<Mark> marks_;
};

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_REPEATED_NAMES_H_
