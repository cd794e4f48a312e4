// Finding the records of an import that name a file an earlier line of the
// same input names already (the same name in the same area), in bounded
// memory.
//
// While the input is read, only a 64-bit hash of each record's
// name-and-area key and its line number are kept: a mark of 12 bytes. Up
// to `memory_marks` marks stay in memory; beyond that every mark goes to
// one of kBuckets temporary files chosen by its hash, so that marks with
// equal hashes share a file and each file alone fits in memory when it is
// sorted (a million records take 12 MB; a hundred million, 19 MB a file).
// Records whose hash no other record shares cannot repeat one; the few
// that share one (the suspects) are then compared by their exact keys,
// which the caller fetches again (from the import's spool) and hands to
// Repeat in line order. Only the distinct keys of the suspects are kept
// for that: a file that repeats one name a million times costs one key.
#ifndef ZANTORIA_TOOLS_REPEATED_NAMES_H_
#define ZANTORIA_TOOLS_REPEATED_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace zantoria {

class RepeatedNames {
 public:
  using Hash = std::function<uint64_t(std::string_view)>;
  static constexpr size_t kMemoryMarks = size_t{1} << 20;
  static constexpr size_t kBuckets = 64;

  // `hash`: the keys' hash (tests make it collide); std::hash when empty.
  // `memory_marks`: how many marks stay in memory before they go to files.
  explicit RepeatedNames(Hash hash = nullptr, size_t memory_marks = kMemoryMarks);

  // Notes the key of the record on `line`. False once a mark could not be
  // written to its file (error() tells why). REQUIRES: lines grow.
  bool Add(std::string_view key, uint32_t line);

  // The lines whose key's hash another line shares, in line order; nullopt
  // when the marks could not be written or read back (error()). Frees what
  // Add kept.
  std::optional<std::vector<uint32_t>> TakeSuspects();

  // For each suspect, in line order, with its exact key: the first line
  // with that key when an earlier suspect had it, else nullopt.
  std::optional<uint32_t> Repeat(uint32_t line, std::string_view key);

  const std::string& error() const { return error_; }

 private:
  struct Mark {
    uint64_t Hash() const { return uint64_t{hash_high} << 32 | hash_low; }
    uint32_t hash_high;
    uint32_t hash_low;
    uint32_t line;
  };
  // The marks of one bucket on disk, with a small buffer.
  struct Bucket {
    UniqueFd fd;
    std::vector<Mark> pending;
    uint64_t written = 0;  // marks in the file
  };

  bool Spill(const Mark& m);
  bool FlushBucket(Bucket& b);
  bool ReadBucket(Bucket& b, std::vector<Mark>* marks);
  // Sorts `marks` and adds the lines of equal hashes to `suspects`.
  static void CollectSuspects(std::vector<Mark>& marks, std::vector<uint32_t>* suspects);
  bool Fail(const std::string& what, int err);

  Hash hash_;
  size_t memory_marks_;
  std::vector<Mark> marks_;
  std::vector<Bucket> buckets_;  // empty while the marks fit in memory
  bool failed_ = false;
  std::string error_;
  std::map<std::string, uint32_t, std::less<>> first_line_;  // of the suspects' keys
};

}  // namespace zantoria

#endif  // ZANTORIA_TOOLS_REPEATED_NAMES_H_
