#include "tools/repeated_names.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace zantoria {
namespace {

constexpr size_t kPendingMarks = 4096;  // a bucket's buffer: 48 KiB

}  // namespace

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
  const auto* bytes = reinterpret_cast<const char*>(b.pending.data());
  const size_t n = b.pending.size() * sizeof(Mark);
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::pwrite(b.fd.get(), bytes + done, n - done,
                               static_cast<off_t>(b.written * sizeof(Mark) + done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return Fail("cannot write a temporary file", w < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(w);
  }
  b.written += b.pending.size();
  b.pending.clear();
  return true;
}

bool RepeatedNames::ReadBucket(Bucket& b, std::vector<Mark>* marks) {
  marks->resize(static_cast<size_t>(b.written));
  auto* bytes = reinterpret_cast<char*>(marks->data());
  const size_t n = marks->size() * sizeof(Mark);
  for (size_t done = 0; done < n;) {
    const ssize_t r = ::pread(b.fd.get(), bytes + done, n - done, static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return Fail("cannot read a temporary file", r < 0 ? errno : EIO);
    done += static_cast<size_t>(r);
  }
  return true;
}

void RepeatedNames::CollectSuspects(std::vector<Mark>& marks, std::vector<uint32_t>* suspects) {
  std::sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
    return a.Hash() != b.Hash() ? a.Hash() < b.Hash() : a.line < b.line;
  });
  for (size_t i = 0; i < marks.size();) {
    size_t j = i + 1;
    while (j < marks.size() && marks[j].Hash() == marks[i].Hash()) ++j;
    if (j - i > 1) {
      for (size_t k = i; k < j; ++k) suspects->push_back(marks[k].line);
    }
    i = j;
  }
}

std::optional<std::vector<uint32_t>> RepeatedNames::TakeSuspects() {
  if (failed_) return std::nullopt;
  std::vector<uint32_t> suspects;
  if (buckets_.empty()) {
    CollectSuspects(marks_, &suspects);
    std::vector<Mark>().swap(marks_);
  } else {
    // One bucket in memory at a time.
    std::vector<Mark> marks;
    for (Bucket& b : buckets_) {
      if (!b.pending.empty() && !FlushBucket(b)) return std::nullopt;
      if (!ReadBucket(b, &marks)) return std::nullopt;
      CollectSuspects(marks, &suspects);
    }
    buckets_.clear();
  }
  std::sort(suspects.begin(), suspects.end());
  return suspects;
}

std::optional<uint32_t> RepeatedNames::Repeat(uint32_t line, std::string_view key) {
  auto it = first_line_.find(key);
  if (it != first_line_.end()) return it->second;
  first_line_.emplace(std::string(key), line);
  return std::nullopt;
}

}  // namespace zantoria
