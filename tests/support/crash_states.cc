/*
 * Records the changes a workload makes through a file layer, then rebuilds the contents that
 * losing some of them would leave. An operation is noted only after the inner layer reports
 * success, so the list holds what was done, in order. The generator picks crash points in that
 * list, finds the changes that no later sync of the same file covers, splits them into loss units
 * and replays the operations onto the starting files with a subset left out.
 */
#include "support/crash_states.h"

#include <algorithm>
#include <random>
#include <unordered_set>

namespace zantoria::testing {
namespace {

constexpr int64_t kBlock = 4096;

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One change that may be lost on its own: a whole op, or the bytes
// [begin, end) of a write (one 4 KiB block of the file).
struct Unit {
  size_t op;
  size_t begin, end;
};

// Only a write uses the range [begin, end), which counts from the start of op.bytes and not of the
// file.
void Apply(FileSet& files, const FileOp& op, size_t begin, size_t end) {
  switch (op.kind) {
    case FileOp::kWrite: {
      std::string& f = files[op.file];
      const size_t at = static_cast<size_t>(op.offset) + begin;
      // Growing with zeros first makes a gap or a lost earlier block read as zeros. If only the
      // second block of an 8192-byte write at offset 0 of an empty file is kept, the file has 8192
      // bytes, the first 4096 of them zero.
      if (f.size() < at + (end - begin)) f.resize(at + (end - begin), '\0');
      f.replace(at, end - begin, op.bytes, begin, end - begin);
      break;
    }
    case FileOp::kTruncate:
      files[op.file].resize(static_cast<size_t>(op.offset), '\0');
      break;
    case FileOp::kCreate:
      files[op.file].clear();
      break;
    case FileOp::kDelete:
      files.erase(op.file);
      break;
    case FileOp::kSync:
      break;
  }
}

}  // namespace

int64_t RecordingFileIo::Count(FileOp::Kind kind) const {
  return std::count_if(ops_.begin(), ops_.end(), [kind](const FileOp& op) { return op.kind == kind; });
}

const std::string* RecordingFileIo::Recorded(int fd) const {
  auto it = names_.find(fd);
  return it == names_.end() ? nullptr : &it->second;
}

void RecordingFileIo::Note(FileOp op) {
  if (only_.empty() || only_.count(op.file)) ops_.push_back(std::move(op));
}

int RecordingFileIo::Open(const std::string& path, FileOpenMode mode) {
  const int fd = inner().Open(path, mode);
  if (fd >= 0) names_[fd] = BaseName(path);
  return fd;
}

int RecordingFileIo::Create(const std::string& path) {
  const int fd = inner().Create(path);
  if (fd >= 0) {
    names_[fd] = BaseName(path);
    Note({FileOp::kCreate, BaseName(path), 0, {}});
  }
  return fd;
}

int64_t RecordingFileIo::PWrite(int fd, const void* buf, size_t n, int64_t offset) {
  const int64_t written = inner().PWrite(fd, buf, n, offset);
  const std::string* name = Recorded(fd);
  // Only the bytes the inner layer took are recorded, so a short write becomes a shorter op and a
  // failed one leaves no trace.
  if (written > 0 && name != nullptr) {
    Note({FileOp::kWrite, *name, offset,
          std::string(static_cast<const char*>(buf), static_cast<size_t>(written))});
  }
  return written;
}

int RecordingFileIo::Sync(int fd) {
  const int r = inner().Sync(fd);
  const std::string* name = Recorded(fd);
  if (r == 0 && name != nullptr) Note({FileOp::kSync, *name, 0, {}});
  return r;
}

int RecordingFileIo::Truncate(int fd, int64_t size) {
  const int r = inner().Truncate(fd, size);
  const std::string* name = Recorded(fd);
  if (r == 0 && name != nullptr) Note({FileOp::kTruncate, *name, size, {}});
  return r;
}

int RecordingFileIo::Close(int fd) {
  // The number may be given to the next file opened, so its name must not outlive the handle.
  names_.erase(fd);
  return inner().Close(fd);
}

int RecordingFileIo::Delete(const std::string& path) {
  const int r = inner().Delete(path);
  if (r == 0) Note({FileOp::kDelete, BaseName(path), 0, {}});
  return r;
}

FileSet Replayed(const FileSet& before, const std::vector<FileOp>& ops, size_t count) {
  FileSet files = before;
  for (size_t i = 0; i < count && i < ops.size(); ++i) Apply(files, ops[i], 0, ops[i].bytes.size());
  return files;
}

void ForEachCrashState(const FileSet& before, const std::vector<FileOp>& ops, LossUnit unit, size_t limit,
                       uint32_t seed, const std::function<bool(const CrashState&)>& visit) {
  // Crash points: after each op that changes a file (a crash right after a
  // sync leaves what a crash before it may leave, and more).
  std::vector<size_t> points{0};
  for (size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].kind != FileOp::kSync) points.push_back(i + 1);
  }
  // Fewer points leave each one about eight tries. With a limit of 80 and 101 points, 10 are
  // chosen, at indexes 0, 11, 22 and so on to 100, so both the first and the last stay in.
  const size_t wanted_points = std::max<size_t>(1, limit / 8);
  if (points.size() > wanted_points) {
    std::vector<size_t> chosen;
    for (size_t j = 0; j < wanted_points; ++j)
      chosen.push_back(points[j * (points.size() - 1) / std::max<size_t>(1, wanted_points - 1)]);
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    points = chosen;
  }
  // At least two tries, so that a sampled point still gets both the state with everything kept and
  // the one with everything lost.
  const size_t per_point = std::max<size_t>(2, limit / points.size());
  std::mt19937 rng(seed);
  std::unordered_set<size_t> seen;
  size_t visited = 0;
  for (const size_t point : points) {
    // Each file's last sync before the crash: what came before it is on disk.
    std::map<std::string, size_t> synced;  // op index + 1
    for (size_t i = 0; i < point; ++i) {
      if (ops[i].kind == FileOp::kSync) synced[ops[i].file] = i + 1;
    }
    std::vector<Unit> units;
    for (size_t i = 0; i < point; ++i) {
      const FileOp& op = ops[i];
      // The stored value is the sync's index plus one, so ops before that sync fall below it and
      // are not up for loss. A file that was never synced gets 0 from the map, and each of its
      // changes may be lost.
      if (op.kind == FileOp::kSync || i < synced[op.file]) continue;
      if (op.kind != FileOp::kWrite || unit == LossUnit::kWholeWrites) {
        units.push_back({i, 0, op.bytes.size()});
        continue;
      }
      size_t begin = 0;
      while (begin < op.bytes.size()) {
        const int64_t at = op.offset + static_cast<int64_t>(begin);
        // Pieces end at block boundaries of the file, not of the write: 5000 bytes at offset 4000
        // become 96, 4096 and 808 bytes.
        const size_t end = std::min(op.bytes.size(), begin + static_cast<size_t>(kBlock - at % kBlock));
        units.push_back({i, begin, end});
        begin = end;
      }
    }
    // Three units have 8 subsets, which a share of 8 tries just covers. The test against 20 comes
    // first so that the shift stays within range.
    const bool all = units.size() < 20 && (size_t{1} << units.size()) <= per_point;
    const size_t tries = all ? (size_t{1} << units.size()) : per_point;
    for (size_t t = 0; t < tries; ++t) {
      // kept[u]: unit u reached the disk. Try 0 keeps all, try 1 loses all.
      std::vector<bool> kept(units.size());
      size_t lost = 0;
      for (size_t u = 0; u < units.size(); ++u) {
        bool keep;
        if (all) {
          // A set bit means lost: with three units, try 5 (binary 101) loses units 0 and 2 and
          // keeps unit 1.
          keep = ((t >> u) & 1) == 0;
        } else if (t < 2) {
          keep = t == 0;
        } else {
          keep = (rng() & 1) != 0;
        }
        kept[u] = keep;
        lost += keep ? 0 : 1;
      }
      CrashState state;
      state.crash_point = point;
      state.lost = lost;
      state.files = before;
      size_t next = 0;
      for (size_t i = 0; i < point; ++i) {
        const FileOp& op = ops[i];
        // Units were added in op order, so one cursor walks both lists. An op without units is
        // applied whole, which is how synced changes always get in.
        if (next < units.size() && units[next].op == i) {
          for (; next < units.size() && units[next].op == i; ++next) {
            if (kept[next]) Apply(state.files, op, units[next].begin, units[next].end);
          }
        } else {
          Apply(state.files, op, 0, op.bytes.size());
        }
      }
      std::string all_bytes;
      for (const auto& [name, bytes] : state.files)
        all_bytes += name + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
      // Different losses can give the same files, for instance when a later write covers a lost
      // one. Such a repeat is neither visited nor counted towards the limit.
      if (!seen.insert(std::hash<std::string>{}(all_bytes)).second) continue;
      if (!visit(state) || ++visited >= limit) return;
    }
  }
}

}  // namespace zantoria::testing
