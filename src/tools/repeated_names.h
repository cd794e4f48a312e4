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
// A file too large for memory is sorted in runs that are then merged.
// Records whose hash no other record shares cannot repeat one; the others
// (the suspects) are compared by their exact keys, which the caller
// fetches again (from the import's spool) and hands to Repeat in line
// order. Only the first kMaxRepeats lines that may repeat a name are kept
// (with the lines they may repeat): an input that repeats more names (the
// same file given twice) has its first repeats reported, and the import
// refused, in the same memory.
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
  static constexpr size_t kMaxRepeats = 10000;

  // The suspects, in line order. `cut`: more lines may repeat a name, all
  // after the last of these.
  struct Suspects {
    std::vector<uint32_t> lines;
    bool cut = false;
  };

  // `hash`: the keys' hash (tests make it collide); std::hash when empty.
  // `memory_marks`: how many marks stay in memory before they go to files.
  explicit RepeatedNames(Hash hash = nullptr, size_t memory_marks = kMemoryMarks);

  // Notes the key of the record on `line`. False once a mark could not be
  // written to its file (error() tells why). REQUIRES: lines grow.
  bool Add(std::string_view key, uint32_t line);

  // The lines whose key's hash another line shares (of those after the
  // first line of a hash, the kMaxRepeats first); nullopt when the marks
  // could not be written or read back (error()). Frees what Add kept.
  std::optional<Suspects> TakeSuspects();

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

  class Collector;
  bool Spill(const Mark& m);
  bool FlushBucket(Bucket& b);
  // Reads `n` marks from `fd` at mark number `first` into `marks`; writes
  // `marks` there.
  bool ReadMarks(int fd, uint64_t first, size_t n, std::vector<Mark>* marks);
  bool WriteMarks(int fd, uint64_t first, const std::vector<Mark>& marks);
  // Hands the bucket's marks to `c` in the order of their hashes (then
  // lines): sorted in memory when they fit, else sorted in runs that are
  // merged.
  bool SortBucket(Bucket& b, Collector& c);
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
