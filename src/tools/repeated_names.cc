#include "tools/repeated_names.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

#include "platform/files.h"

namespace zantoria {
namespace {

constexpr size_t kPendingMarks = 4096;  // a bucket's buffer, and a run's in a merge: 48 KiB

template <typename M>
bool HashThenLine(const M& a, const M& b) {
  return a.Hash() != b.Hash() ? a.Hash() < b.Hash() : a.line < b.line;
}

}  // namespace

// Takes the marks in the order of their hashes (then lines). Of every
// hash that more than one mark has, the first line may be a name's first
// and every other line a repeat: the kMaxRepeats first of those are kept,
// each with its hash's first line. Then every line of the same hash before
// a kept one is kept too, so that the caller's exact comparison sees every
// earlier record a kept line could repeat.
class RepeatedNames::Collector {
 public:
  void Take(const Mark& m) {
    if (held_ && m.Hash() == first_.Hash()) {
      Keep(m.line, first_.line);
      return;
    }
    held_ = true;
    first_ = m;
  }
  Suspects Result() {
    Suspects s;
    s.cut = cut_;
    for (; !kept_.empty(); kept_.pop()) {
      s.lines.push_back(kept_.top().first);
      s.lines.push_back(kept_.top().second);
    }
    std::sort(s.lines.begin(), s.lines.end());
    s.lines.erase(std::unique(s.lines.begin(), s.lines.end()), s.lines.end());
    return s;
  }

 private:
  void Keep(uint32_t line, uint32_t first) {
    kept_.emplace(line, first);
    if (kept_.size() > kMaxRepeats) {
      kept_.pop();  // the last line kept so far
      cut_ = true;
    }
  }

  std::priority_queue<std::pair<uint32_t, uint32_t>> kept_;  // (line, its hash's first line), the last on top
  bool cut_ = false;
  bool held_ = false;
  Mark first_{};  // the first mark of the hash being taken
};

RepeatedNames::RepeatedNames(Hash hash, size_t memory_marks)
    : hash_(std::move(hash)), memory_marks_(std::max<size_t>(memory_marks, 1)) {}

bool RepeatedNames::Fail(const std::string& what, int err) {
  if (!failed_) error_ = what + ": " + std::strerror(err);
  failed_ = true;
  return false;
}

bool RepeatedNames::Add(std::string_view key, uint32_t line) {
  if (failed_) return false;
  const uint64_t h = hash_ ? hash_(key) : std::hash<std::string_view>{}(key);
  const Mark m{static_cast<uint32_t>(h >> 32), static_cast<uint32_t>(h), line};
  if (buckets_.empty()) {
    if (marks_.size() < memory_marks_) {
      marks_.push_back(m);
      return true;
    }
    // Too many for memory: from now on every mark goes to its bucket's
    // file, those kept so far first.
    buckets_.resize(kBuckets);
    for (Bucket& b : buckets_) {
      std::string error;
      b.fd.reset(OpenScratchFile(&error));
      if (!b.fd) {
        error_ = error;
        failed_ = true;
        return false;
      }
      b.pending.reserve(kPendingMarks);
    }
    for (const Mark& kept : marks_) {
      if (!Spill(kept)) return false;
    }
    std::vector<Mark>().swap(marks_);
  }
  return Spill(m);
}

bool RepeatedNames::Spill(const Mark& m) {
  // The top bits choose the bucket; the sort within a bucket uses all 64.
  Bucket& b = buckets_[m.hash_high >> 26];
  b.pending.push_back(m);
  return b.pending.size() < kPendingMarks || FlushBucket(b);
}

bool RepeatedNames::FlushBucket(Bucket& b) {
  if (!WriteMarks(b.fd.get(), b.written, b.pending)) return false;
  b.written += b.pending.size();
  b.pending.clear();
  return true;
}

bool RepeatedNames::WriteMarks(int fd, uint64_t first, const std::vector<Mark>& marks) {
  const auto* bytes = reinterpret_cast<const char*>(marks.data());
  const size_t n = marks.size() * sizeof(Mark);
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::pwrite(fd, bytes + done, n - done, static_cast<off_t>(first * sizeof(Mark) + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return Fail("cannot write a temporary file", w < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(w);
  }
  return true;
}

bool RepeatedNames::ReadMarks(int fd, uint64_t first, size_t n, std::vector<Mark>* marks) {
  marks->resize(n);
  auto* bytes = reinterpret_cast<char*>(marks->data());
  const size_t size = n * sizeof(Mark);
  for (size_t done = 0; done < size;) {
    const ssize_t r = ::pread(fd, bytes + done, size - done, static_cast<off_t>(first * sizeof(Mark) + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return Fail("cannot read a temporary file", r < 0 ? errno : EIO);
    done += static_cast<size_t>(r);
  }
  return true;
}

bool RepeatedNames::SortBucket(Bucket& b, Collector& c) {
  std::vector<Mark> marks;
  if (b.written <= memory_marks_) {
    if (!ReadMarks(b.fd.get(), 0, static_cast<size_t>(b.written), &marks)) return false;
    std::sort(marks.begin(), marks.end(), HashThenLine<Mark>);
    for (const Mark& m : marks) c.Take(m);
    return true;
  }
  // Too many for memory (a name repeated over and over): runs of
  // memory_marks_ are sorted in place in the bucket's file, then merged.
  std::vector<uint64_t> starts;
  for (uint64_t first = 0; first < b.written; first += memory_marks_) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(memory_marks_, b.written - first));
    if (!ReadMarks(b.fd.get(), first, n, &marks)) return false;
    std::sort(marks.begin(), marks.end(), HashThenLine<Mark>);
    if (!WriteMarks(b.fd.get(), first, marks)) return false;
    starts.push_back(first);
  }
  std::vector<Mark>().swap(marks);
  struct Run {
    uint64_t next = 0;  // the next mark of the run to read
    uint64_t end = 0;
    std::vector<Mark> buffer;
    size_t at = 0;
  };
  std::vector<Run> runs(starts.size());
  auto fill = [&](Run& r) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPendingMarks, r.end - r.next));
    r.at = 0;
    if (!ReadMarks(b.fd.get(), r.next, n, &r.buffer)) return false;
    r.next += n;
    return true;
  };
  using Head = std::pair<Mark, size_t>;  // a run's next mark, and the run
  auto later = [](const Head& x, const Head& y) { return HashThenLine(y.first, x.first); };
  std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
  for (size_t i = 0; i < runs.size(); ++i) {
    runs[i].next = starts[i];
    runs[i].end = std::min<uint64_t>(starts[i] + memory_marks_, b.written);
    if (!fill(runs[i])) return false;
    heads.push({runs[i].buffer[0], i});
  }
  while (!heads.empty()) {
    const auto [m, i] = heads.top();
    heads.pop();
    c.Take(m);
    Run& r = runs[i];
    if (++r.at == r.buffer.size()) {
      if (r.next == r.end) continue;
      if (!fill(r)) return false;
    }
    heads.push({r.buffer[r.at], i});
  }
  return true;
}

std::optional<RepeatedNames::Suspects> RepeatedNames::TakeSuspects() {
  if (failed_) return std::nullopt;
  Collector c;
  if (buckets_.empty()) {
    std::sort(marks_.begin(), marks_.end(), HashThenLine<Mark>);
    for (const Mark& m : marks_) c.Take(m);
    std::vector<Mark>().swap(marks_);
  } else {
    // One bucket at a time: equal hashes share a bucket.
    for (Bucket& b : buckets_) {
      if (!b.pending.empty() && !FlushBucket(b)) return std::nullopt;
      if (!SortBucket(b, c)) return std::nullopt;
      b.fd.reset();
    }
    buckets_.clear();
  }
  return c.Result();
}

std::optional<uint32_t> RepeatedNames::Repeat(uint32_t line, std::string_view key) {
  auto it = first_line_.find(key);
  if (it != first_line_.end()) return it->second;
  first_line_.emplace(std::string(key), line);
  return std::nullopt;
}

}  // namespace zantoria
