// Measures how a volume mounted twice on one machine behaves for two stations,
// one working through each mount:
//   --locks      whether byte-range locks (open-file-description and
//                process-associated) taken through one mount are refused,
//                reported and waited for through the other, and when a lock
//                goes away after its holder closes the file or dies;
//   --coherence  whether bytes written through one mount, then a lock released,
//                are read through the other mount by a file kept open, for
//                small and large files, buffered and O_DIRECT, with and
//                without an fsync by the writer, after several delays; also
//                new, listed, renamed-over and O_APPEND-shared files;
//   --handoff    the same for a reader that waits for the writer's lock and
//                reads the moment it gets it, 200 rounds;
//   --cost       what random reads, lock calls and writes cost through one
//                mount.
// It is a measuring tool, not a test: it prints one result a line and leaves
// the judging to whoever reads them.
//
//   gluster_probe [--locks] [--coherence] [--handoff] [--cost]
//                 [--delays=0,10,100,1500] MOUNT_A MOUNT_B [BRICK]
//
// Without a section it runs --locks, --coherence and --handoff. BRICK, the
// folder that holds the volume's files on the server, lets the coherence cases
// tell whether the written bytes had reached the server when the writer
// released its lock and when the reader read.
//
// A coherence line has one letter per write-then-read round on the same open
// file: N the reader got the new bytes (or size), O an older version, S a
// short read (nothing beyond the end it knew), P part of the bytes, E an error
// (named after "errors:"), ? anything else. Build: g++ -O2 -std=c++20 -pthread.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPage = 4096;
constexpr size_t kSmallFile = 254;
constexpr size_t kLargeFile = 4 << 20;
constexpr int kCycles = 3;  // write-then-read rounds on each open file

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "gluster_probe: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

void Report(const std::string& key, const std::string& value) {
  std::printf("%s = %s\n", key.c_str(), value.c_str());
  std::fflush(stdout);
}

int Open(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) Die("open " + path);
  return fd;
}

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Fixed(double v, int decimals = 1) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string ErrName(int e) {
  switch (e) {
    case 0:
      return "ok";
    case EAGAIN:
      return "EAGAIN";
    case EACCES:
      return "EACCES";
    case ENOLCK:
      return "ENOLCK";
    case EINVAL:
      return "EINVAL";
    case EINTR:
      return "EINTR";
    case EDEADLK:
      return "EDEADLK";
    case ENOENT:
      return "ENOENT";
    case ESTALE:
      return "ESTALE";
    case ENOTSUP:
      return "ENOTSUP";
    default:
      return "errno" + std::to_string(e);
  }
}

// Sets or clears a lock on [start, start + len); 0 or the errno.
int Lock(int fd, int cmd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fcntl(fd, cmd, &fl) == 0 ? 0 : errno;
}

// What F_GETLK or F_OFD_GETLK says about a write lock on [start, start + len).
std::string Query(int fd, int cmd, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, cmd, &fl) != 0) return ErrName(errno);
  if (fl.l_type == F_UNLCK) return "free";
  return std::string(fl.l_type == F_WRLCK ? "W" : "R") + " start=" + std::to_string(fl.l_start) +
         " len=" + std::to_string(fl.l_len) + " pid=" + std::to_string(fl.l_pid);
}

// Tries a write lock every millisecond until it is granted (then releases it);
// the milliseconds that took, or -1 after `limit_ms`.
double WaitFree(int fd, off_t start, off_t len, int limit_ms) {
  auto t0 = Clock::now();
  while (MsSince(t0) < limit_ms) {
    if (Lock(fd, F_OFD_SETLK, F_WRLCK, start, len) == 0) {
      double ms = MsSince(t0);
      Lock(fd, F_OFD_SETLK, F_UNLCK, start, len);
      return ms;
    }
    SleepMs(1);
  }
  return -1;
}

std::string Waited(double ms) { return ms < 0 ? "still locked" : "free after " + Fixed(ms) + " ms"; }

void WriteAll(int fd, const char* bytes, size_t n, off_t at) {
  while (n > 0) {
    ssize_t done = pwrite(fd, bytes, n, at);
    if (done <= 0) Die("pwrite");
    bytes += done;
    n -= static_cast<size_t>(done);
    at += done;
  }
}

// A page-aligned buffer, as O_DIRECT wants.
struct Buffer {
  explicit Buffer(size_t n) : bytes(static_cast<char*>(std::aligned_alloc(kPage, n))), size(n) {}
  ~Buffer() { std::free(bytes); }
  char* bytes;
  size_t size;
};

// A forked process that reports back over a pipe, one byte a step.
struct Child {
  pid_t pid = -1;
  int from = -1;  // read end: the child's signals
  int to = -1;    // write end: the parent's signals
};

template <typename F>
Child Fork(F body) {
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) Die("pipe");
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    close(up[0]);
    close(down[1]);
    body(up[1], down[0]);
    std::fflush(stdout);
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  return Child{pid, up[0], down[1]};
}

void Signal(int fd) {
  char c = 1;
  if (write(fd, &c, 1) != 1) Die("pipe write");
}

void Await(int fd) {
  char c;
  if (read(fd, &c, 1) != 1) Die("pipe read");
}

void Reap(Child& child) {
  int status;
  waitpid(child.pid, &status, 0);
  close(child.from);
  close(child.to);
}

// --- Locks -----------------------------------------------------------------

void RunLocks(const std::string& a, const std::string& b) {
  const std::string name = "/locks";
  int fa1 = Open(a + name, O_RDWR | O_CREAT);
  int fa2 = Open(a + name, O_RDWR);
  int fb = Open(b + name, O_RDWR);

  // An OFD write lock held through A, seen from a second description on A and
  // from one on B.
  Report("ofd.hold.A1 [0+1]", ErrName(Lock(fa1, F_OFD_SETLK, F_WRLCK, 0, 1)));
  Report("ofd.setlk.W.B", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 0, 1)));
  Report("ofd.setlk.W.A2", ErrName(Lock(fa2, F_OFD_SETLK, F_WRLCK, 0, 1)));
  Report("ofd.setlk.R.B", ErrName(Lock(fb, F_OFD_SETLK, F_RDLCK, 0, 1)));
  Report("ofd.getlk.B", Query(fb, F_OFD_GETLK, 0, 1));
  Report("ofd.getlk.A2", Query(fa2, F_OFD_GETLK, 0, 1));
  Report("ofd.getlk.A1 (the holder)", Query(fa1, F_OFD_GETLK, 0, 1));
  Report("ofd.getlk.B (next byte)", Query(fb, F_OFD_GETLK, 1, 1));

  // Blocking requests from B and from A2 wait until A1 lets go.
  for (int fd : {fb, fa2}) {
    std::string who = fd == fb ? "B" : "A2";
    std::atomic<bool> done{false};
    int result = -1;
    double waited = 0;
    auto t0 = Clock::now();
    std::thread waiter([&] {
      result = Lock(fd, F_OFD_SETLKW, F_WRLCK, 0, 1);
      waited = MsSince(t0);
      done = true;
    });
    SleepMs(300);
    bool still_waiting = !done;
    Lock(fa1, F_OFD_SETLK, F_UNLCK, 0, 1);
    waiter.join();
    Report("ofd.setlkw." + who + " (released after 300 ms)",
           ErrName(result) + ", waiting at 300 ms: " + (still_waiting ? "yes" : "no") + ", granted after " +
               Fixed(waited) + " ms");
    if (result == 0) Lock(fd, F_OFD_SETLK, F_UNLCK, 0, 1);
    Lock(fa1, F_OFD_SETLK, F_WRLCK, 0, 1);
  }
  Lock(fa1, F_OFD_SETLK, F_UNLCK, 0, 1);

  // The other way round: held through B, refused through A.
  Lock(fb, F_OFD_SETLK, F_WRLCK, 0, 1);
  Report("ofd.reverse: held by B, setlk.W.A1", ErrName(Lock(fa1, F_OFD_SETLK, F_WRLCK, 0, 1)));
  Report("ofd.reverse: getlk.A1", Query(fa1, F_OFD_GETLK, 0, 1));
  Lock(fb, F_OFD_SETLK, F_UNLCK, 0, 1);
  Report("ofd.after unlock: setlk.W.A1", ErrName(Lock(fa1, F_OFD_SETLK, F_WRLCK, 0, 1)));
  Lock(fa1, F_OFD_SETLK, F_UNLCK, 0, 1);

  // Shared read locks, and a write lock against them.
  Lock(fa1, F_OFD_SETLK, F_RDLCK, 0, 1);
  Report("ofd.shared: R held by A1, setlk.R.B", ErrName(Lock(fb, F_OFD_SETLK, F_RDLCK, 0, 1)));
  Report("ofd.shared: setlk.W.A2", ErrName(Lock(fa2, F_OFD_SETLK, F_WRLCK, 0, 1)));
  Lock(fa1, F_OFD_SETLK, F_UNLCK, 0, 1);
  Lock(fb, F_OFD_SETLK, F_UNLCK, 0, 1);

  // Ranges far beyond the end of the file and a long range with a partial
  // overlap.
  constexpr off_t kHigh = 0x7FFFFFFF;
  Lock(fa1, F_OFD_SETLK, F_WRLCK, kHigh - 5, 1);
  Report("ofd.high: A1 holds [0x7FFFFFFA+1], setlk.W.B same byte",
         ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, kHigh - 5, 1)));
  Report("ofd.high: setlk.W.B [0x7FFFFFF9+1]", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, kHigh - 6, 1)));
  Report("ofd.high: getlk.B", Query(fb, F_OFD_GETLK, kHigh - 5, 1));
  Lock(fb, F_OFD_SETLK, F_UNLCK, kHigh - 6, 1);
  Lock(fa1, F_OFD_SETLK, F_UNLCK, kHigh - 5, 1);
  Lock(fa1, F_OFD_SETLK, F_WRLCK, 3, 997);
  Report("ofd.range: A1 holds [3+997], setlk.W.B [500+1]", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 500, 1)));
  Report("ofd.range: setlk.W.B [1000+1]", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 1000, 1)));
  Lock(fb, F_OFD_SETLK, F_UNLCK, 1000, 1);
  Lock(fa1, F_OFD_SETLK, F_UNLCK, 500, 1);  // splits the held range in two
  Report("ofd.range: after A1 unlocks [500+1], setlk.W.B [500+1]",
         ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 500, 1)));
  Report("ofd.range: setlk.W.B [501+1]", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 501, 1)));
  Lock(fb, F_OFD_SETLK, F_UNLCK, 0, 0);
  Lock(fa1, F_OFD_SETLK, F_UNLCK, 0, 0);

  // A lock goes away when its description is closed (another description of
  // the same file stays open in this process) ...
  int fa3 = Open(a + name, O_RDWR);
  Lock(fa3, F_OFD_SETLK, F_WRLCK, 30, 1);
  Report("ofd.close: held by A3, setlk.W.B", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 30, 1)));
  close(fa3);
  Report("ofd.close: after A3 closed, B", Waited(WaitFree(fb, 30, 1, 5000)));
  // ... and when its holder dies.
  Child holder = Fork([&](int up, int) {
    int fd = Open(a + name, O_RDWR);
    Lock(fd, F_OFD_SETLK, F_WRLCK, 31, 1);
    Signal(up);
    pause();
  });
  Await(holder.from);
  Report("ofd.death: held by child via A, setlk.W.B", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 31, 1)));
  kill(holder.pid, SIGKILL);
  Reap(holder);
  Report("ofd.death: after SIGKILL, B", Waited(WaitFree(fb, 31, 1, 5000)));

  // Process-associated locks: held by this process through A, tried by a
  // child through B and through A.
  Report("posix.hold.parent.A1 [40+1]", ErrName(Lock(fa1, F_SETLK, F_WRLCK, 40, 1)));
  Child asker = Fork([&](int up, int down) {
    int ca = Open(a + name, O_RDWR);
    int cb = Open(b + name, O_RDWR);
    Report("posix.child.setlk.W.B", ErrName(Lock(cb, F_SETLK, F_WRLCK, 40, 1)));
    Report("posix.child.setlk.W.A", ErrName(Lock(ca, F_SETLK, F_WRLCK, 40, 1)));
    Report("posix.child.getlk.B", Query(cb, F_GETLK, 40, 1));
    Report("posix.child.getlk.A", Query(ca, F_GETLK, 40, 1));
    Report("posix.child.ofd_getlk.B", Query(cb, F_OFD_GETLK, 40, 1));
    Report("posix.child.ofd_setlk.W.B", ErrName(Lock(cb, F_OFD_SETLK, F_WRLCK, 40, 1)));
    Signal(up);
    auto t0 = Clock::now();
    int result = Lock(cb, F_SETLKW, F_WRLCK, 40, 1);
    Report("posix.child.setlkw.B (released after 300 ms)",
           ErrName(result) + ", granted after " + Fixed(MsSince(t0)) + " ms");
    Lock(cb, F_SETLK, F_UNLCK, 40, 1);
    Await(down);
  });
  Await(asker.from);
  SleepMs(300);
  Lock(fa1, F_SETLK, F_UNLCK, 40, 1);
  Signal(asker.to);
  Reap(asker);

  // An OFD lock against a process-associated one, both ways.
  Lock(fa1, F_OFD_SETLK, F_WRLCK, 50, 1);
  Child mixed = Fork([&](int, int) {
    int cb = Open(b + name, O_RDWR);
    Report("mixed: OFD held via A, child posix.setlk.W.B", ErrName(Lock(cb, F_SETLK, F_WRLCK, 50, 1)));
    Report("mixed: child posix.getlk.B", Query(cb, F_GETLK, 50, 1));
  });
  Reap(mixed);
  Lock(fa1, F_OFD_SETLK, F_UNLCK, 50, 1);
  Lock(fa1, F_SETLK, F_WRLCK, 51, 1);
  Report("mixed: posix held via A, ofd.setlk.W.B", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 51, 1)));
  Report("mixed: ofd.getlk.B", Query(fb, F_OFD_GETLK, 51, 1));
  Lock(fa1, F_SETLK, F_UNLCK, 51, 1);

  // A process-associated lock of a killed child.
  Child dying = Fork([&](int up, int) {
    int fd = Open(a + name, O_RDWR);
    Lock(fd, F_SETLK, F_WRLCK, 60, 1);
    Signal(up);
    pause();
  });
  Await(dying.from);
  Report("posix.death: held by child via A, ofd.setlk.W.B", ErrName(Lock(fb, F_OFD_SETLK, F_WRLCK, 60, 1)));
  kill(dying.pid, SIGKILL);
  Reap(dying);
  Report("posix.death: after SIGKILL, B", Waited(WaitFree(fb, 60, 1, 5000)));

  close(fa1);
  close(fa2);
  close(fb);
}

// --- Coherence -------------------------------------------------------------

struct Setup {
  std::string a, b, brick;  // the work folder through each mount and on the brick
  int ctl_a = -1, ctl_b = -1;
  std::vector<int> delays;
};

// The byte at `at` of the brick's copy of `name`, or '-' without a brick or
// when the file is shorter.
char BrickByte(const Setup& s, const std::string& name, off_t at) {
  if (s.brick.empty()) return '-';
  int fd = open((s.brick + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 'E';
  char c;
  ssize_t n = pread(fd, &c, 1, at);
  close(fd);
  return n == 1 ? c : '-';
}

off_t BrickSize(const Setup& s, const std::string& name) {
  struct stat st;
  if (s.brick.empty() || stat((s.brick + "/" + name).c_str(), &st) != 0) return -1;
  return st.st_size;
}

// N: all `count` bytes are `now`; O: all are one older version; ?: anything else.
char Judge(const char* bytes, size_t count, char now) {
  if (std::all_of(bytes, bytes + count, [&](char c) { return c == now; })) return 'N';
  if (std::all_of(bytes, bytes + count, [&](char c) { return c == bytes[0]; }) && bytes[0] < now) return 'O';
  return '?';
}

char JudgeByte(char seen, char now) { return seen == now ? 'N' : seen == '-' ? '-' : 'O'; }

std::string CaseName(const char* kind, size_t size, bool direct, bool sync, const char* lock, int delay) {
  return std::string("coh.") + kind + " size=" + std::to_string(size) +
         " A=" + (direct ? "odirect" : "buffered") + " B=" + (sync ? "fsync" : "nofsync") + " lock=" + lock +
         " delay=" + std::to_string(delay);
}

// B overwrites the first 64 bytes while A keeps the file open; A reads them
// under a lock after B released its own.
void Overwrite(Setup& s, int n, size_t size, bool direct, bool sync, bool lock_same, int delay) {
  const std::string name = "ow" + std::to_string(n);
  int fb = Open(s.b + "/" + name, O_RDWR | O_CREAT | O_TRUNC);
  std::vector<char> init(size, 'a');
  WriteAll(fb, init.data(), size, 0);
  fsync(fb);
  int fa = Open(s.a + "/" + name, O_RDWR | (direct ? O_DIRECT : 0));
  Buffer buf(kPage);
  if (pread(fa, buf.bytes, kPage, 0) < 0) Die("pread warm");
  int la = lock_same ? fa : s.ctl_a;
  int lb = lock_same ? fb : s.ctl_b;
  std::string seen, at_release, at_read, errors;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    char now = static_cast<char>('a' + cycle);
    char fresh[64];
    std::memset(fresh, now, sizeof fresh);
    Lock(lb, F_OFD_SETLKW, F_WRLCK, 0, 1);
    WriteAll(fb, fresh, sizeof fresh, 0);
    if (sync) fsync(fb);
    Lock(lb, F_OFD_SETLK, F_UNLCK, 0, 1);
    at_release += JudgeByte(BrickByte(s, name, 0), now);
    SleepMs(delay);
    Lock(la, F_OFD_SETLKW, F_RDLCK, 0, 1);
    ssize_t got = pread(fa, buf.bytes, kPage, 0);
    Lock(la, F_OFD_SETLK, F_UNLCK, 0, 1);
    at_read += JudgeByte(BrickByte(s, name, 0), now);
    if (got < 0) errors += " " + ErrName(errno);
    seen += got < 64 ? 'E' : Judge(buf.bytes, 64, now);
  }
  Report(CaseName("overwrite", size, direct, sync, lock_same ? "same" : "ctl", delay),
         "A:" + seen + " brick@release:" + at_release + " brick@read:" + at_read +
             (errors.empty() ? "" : " errors:" + errors));
  close(fa);
  close(fb);
  unlink((s.b + "/" + name).c_str());
}

// B appends a page while A keeps the file open; A asks for the size and reads
// the new page.
void Append(Setup& s, int n, size_t size, bool direct, bool sync, int delay) {
  const std::string name = "ap" + std::to_string(n);
  int fb = Open(s.b + "/" + name, O_RDWR | O_CREAT | O_TRUNC);
  std::vector<char> init(size, 'a');
  WriteAll(fb, init.data(), size, 0);
  fsync(fb);
  int fa = Open(s.a + "/" + name, O_RDWR | (direct ? O_DIRECT : 0));
  Buffer buf(kPage);
  struct stat st;
  if (pread(fa, buf.bytes, kPage, 0) < 0 || fstat(fa, &st) != 0) Die("warm");
  std::string by_fstat, by_stat, seen, brick, errors;
  off_t end = static_cast<off_t>(size);
  for (int cycle = 1; cycle <= kCycles; ++cycle, end += kPage) {
    char now = static_cast<char>('a' + cycle);
    std::vector<char> page(kPage, now);
    Lock(s.ctl_b, F_OFD_SETLKW, F_WRLCK, 0, 1);
    WriteAll(fb, page.data(), kPage, end);
    if (sync) fsync(fb);
    Lock(s.ctl_b, F_OFD_SETLK, F_UNLCK, 0, 1);
    brick += BrickSize(s, name) == end + static_cast<off_t>(kPage) ? 'N' : s.brick.empty() ? '-' : 'O';
    SleepMs(delay);
    Lock(s.ctl_a, F_OFD_SETLKW, F_RDLCK, 0, 1);
    fstat(fa, &st);
    off_t fsize = st.st_size;
    off_t psize = stat((s.a + "/" + name).c_str(), &st) == 0 ? st.st_size : -1;
    ssize_t got = pread(fa, buf.bytes, kPage, end);
    Lock(s.ctl_a, F_OFD_SETLK, F_UNLCK, 0, 1);
    off_t want = end + static_cast<off_t>(kPage);
    by_fstat += fsize == want ? 'N' : fsize < want ? 'O' : '?';
    by_stat += psize == want ? 'N' : psize < want ? 'O' : '?';
    if (got < 0) errors += " " + ErrName(errno);
    seen += got == static_cast<ssize_t>(kPage) ? Judge(buf.bytes, kPage, now)
            : got == 0                         ? 'S'
            : got < 0                          ? 'E'
                                               : 'P';
  }
  Report(CaseName("append", size, direct, sync, "ctl", delay), "fstat:" + by_fstat + " stat:" + by_stat +
                                                                   " read:" + seen + " brick@release:" + brick +
                                                                   (errors.empty() ? "" : " errors:" + errors));
  close(fa);
  close(fb);
  unlink((s.b + "/" + name).c_str());
}

// A looks for a name that is not there; B creates the file; A opens it.
void Create(Setup& s, int n, int delay) {
  const std::string name = "cr" + std::to_string(n);
  struct stat st;
  std::string before = stat((s.a + "/" + name).c_str(), &st) == 0 ? "exists" : ErrName(errno);
  int fb = Open(s.b + "/" + name, O_RDWR | O_CREAT | O_TRUNC);
  WriteAll(fb, "new", 3, 0);
  fsync(fb);
  close(fb);
  SleepMs(delay);
  int fa = open((s.a + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  std::string after = fa >= 0 ? "ok" : ErrName(errno);
  if (fa >= 0) close(fa);
  Report("coh.create delay=" + std::to_string(delay), "A before: " + before + ", A after: " + after);
  unlink((s.b + "/" + name).c_str());
}

// A lists a folder; B adds a file to it; A lists the folder again and asks
// for the new file's size, as a scan for new uploads does.
void Listing(Setup& s, int n, int delay) {
  const std::string folder = "ls" + std::to_string(n);
  if (mkdir((s.b + "/" + folder).c_str(), 0755) != 0) Die("mkdir listing");
  auto names = [&] {
    std::vector<std::string> found;
    DIR* dir = opendir((s.a + "/" + folder).c_str());
    if (dir == nullptr) return found;
    while (dirent* entry = readdir(dir)) found.push_back(entry->d_name);
    closedir(dir);
    return found;
  };
  size_t before = names().size();
  int fb = Open(s.b + "/" + folder + "/new", O_RDWR | O_CREAT | O_TRUNC);
  std::vector<char> bytes(100, 'n');
  WriteAll(fb, bytes.data(), bytes.size(), 0);
  close(fb);
  SleepMs(delay);
  std::vector<std::string> after = names();
  bool listed = std::find(after.begin(), after.end(), "new") != after.end();
  struct stat st;
  std::string size =
      stat((s.a + "/" + folder + "/new").c_str(), &st) == 0 ? std::to_string(st.st_size) : ErrName(errno);
  Report("coh.listing delay=" + std::to_string(delay),
         "A listed before: " + std::to_string(before) + " names, after: new " + (listed ? "listed" : "missing") +
             ", size " + size + "/100");
  unlink((s.b + "/" + folder + "/new").c_str());
  rmdir((s.b + "/" + folder).c_str());
}

// A has read a file and closed it; B writes a new file and renames it over the
// old name; A opens the name again and reads. With `held`, B keeps the old file
// open meanwhile, as another station would, so the old inode lives on.
void Replace(Setup& s, int n, bool held, int delay) {
  const std::string name = "rp" + std::to_string(n);
  int fb = Open(s.b + "/" + name, O_RDWR | O_CREAT | O_TRUNC);
  WriteAll(fb, "aaaa", 4, 0);
  fsync(fb);
  if (!held) close(fb);
  char c[4];
  int fa = Open(s.a + "/" + name, O_RDONLY);
  if (pread(fa, c, 4, 0) != 4) Die("pread replace");
  close(fa);
  int fnew = Open(s.b + "/" + name + ".new", O_RDWR | O_CREAT | O_TRUNC);
  WriteAll(fnew, "bbbb", 4, 0);
  fsync(fnew);
  close(fnew);
  if (rename((s.b + "/" + name + ".new").c_str(), (s.b + "/" + name).c_str()) != 0) Die("rename");
  SleepMs(delay);
  fa = open((s.a + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  std::string result;
  if (fa < 0) {
    result = ErrName(errno);
  } else {
    ssize_t got = pread(fa, c, 4, 0);
    result = got != 4 ? "short read" : c[0] == 'b' ? "N" : c[0] == 'a' ? "O" : "?";
    close(fa);
  }
  if (held) close(fb);
  Report(std::string("coh.replace") + (held ? "-held" : "") + " delay=" + std::to_string(delay),
         "A reopened: " + result);
  unlink((s.b + "/" + name).c_str());
}

// A and B append lines in turn to one file opened O_APPEND, as two stations
// writing one log do: does every line land whole, none over another, and in
// the order of the writes?
void SharedAppend(Setup& s, int n) {
  constexpr int kLines = 200;
  constexpr size_t kLine = 32;
  const std::string name = "oa" + std::to_string(n);
  int fa = Open(s.a + "/" + name, O_WRONLY | O_CREAT | O_APPEND);
  int fb = Open(s.b + "/" + name, O_WRONLY | O_APPEND);
  for (int i = 0; i < kLines; ++i) {
    char line[kLine + 1];
    std::snprintf(line, sizeof line, "%c line %04d .................\n", i % 2 == 0 ? 'A' : 'B', i);
    if (write(i % 2 == 0 ? fa : fb, line, kLine) != static_cast<ssize_t>(kLine)) Die("append");
  }
  close(fa);
  close(fb);
  int fd = Open(s.a + "/" + name, O_RDONLY);
  std::vector<char> all(kLines * kLine + 1);
  ssize_t got = pread(fd, all.data(), all.size(), 0);
  close(fd);
  // A line is whole when it stands at a line boundary somewhere; in order when
  // it stands where the order of the writes puts it.
  int whole = 0, in_order = 0;
  for (int i = 0; got > 0 && i < kLines; ++i) {
    char line[kLine + 1];
    std::snprintf(line, sizeof line, "%c line %04d .................\n", i % 2 == 0 ? 'A' : 'B', i);
    for (size_t at = 0; at + kLine <= static_cast<size_t>(got); at += kLine) {
      if (std::memcmp(all.data() + at, line, kLine) != 0) continue;
      ++whole;
      if (at == i * kLine) ++in_order;
      break;
    }
  }
  Report("coh.o_append", "size " + std::to_string(got) + "/" + std::to_string(kLines * kLine) + ", lines whole " +
                             std::to_string(whole) + "/" + std::to_string(kLines) + ", in order " +
                             std::to_string(in_order) + "/" + std::to_string(kLines));
  unlink((s.a + "/" + name).c_str());
}

// The hand-over as stations do it: A waits in F_OFD_SETLKW while B holds the
// lock, B writes and lets go, A reads as soon as it gets the lock. Counts the
// rounds in which A read anything but B's last bytes.
void Handoff(Setup& s, int n, size_t size, bool sync) {
  constexpr int kRounds = 200;
  const std::string name = "ho" + std::to_string(n);
  int fb = Open(s.b + "/" + name, O_RDWR | O_CREAT | O_TRUNC);
  std::vector<char> init(size, 'a');
  WriteAll(fb, init.data(), size, 0);
  fsync(fb);
  int fa = Open(s.a + "/" + name, O_RDWR);
  Buffer buf(kPage);
  if (pread(fa, buf.bytes, kPage, 0) < 0) Die("pread warm");
  std::atomic<int> asked{0}, done{0};
  int stale = 0, brick_behind = 0;
  std::thread reader([&] {
    for (int round = 1; round <= kRounds; ++round) {
      while (asked.load() < round) std::this_thread::yield();
      Lock(s.ctl_a, F_OFD_SETLKW, F_RDLCK, 0, 1);
      ssize_t got = pread(fa, buf.bytes, kPage, 0);
      Lock(s.ctl_a, F_OFD_SETLK, F_UNLCK, 0, 1);
      char now = static_cast<char>('A' + round % 50);
      if (got < 64 || Judge(buf.bytes, 64, now) != 'N') ++stale;
      done = round;
    }
  });
  for (int round = 1; round <= kRounds; ++round) {
    char fresh[64];
    std::memset(fresh, 'A' + round % 50, sizeof fresh);
    Lock(s.ctl_b, F_OFD_SETLKW, F_WRLCK, 0, 1);
    asked = round;
    SleepMs(2);  // A is now waiting for the lock
    WriteAll(fb, fresh, sizeof fresh, 0);
    if (sync) fsync(fb);
    Lock(s.ctl_b, F_OFD_SETLK, F_UNLCK, 0, 1);
    if (BrickByte(s, name, 0) != fresh[0]) ++brick_behind;
    while (done.load() < round) std::this_thread::yield();
  }
  reader.join();
  Report("coh.handoff size=" + std::to_string(size) + " B=" + (sync ? "fsync" : "nofsync"),
         "stale " + std::to_string(stale) + "/" + std::to_string(kRounds) + ", brick behind at release " +
             std::to_string(brick_behind) + "/" + std::to_string(kRounds));
  close(fa);
  close(fb);
  unlink((s.b + "/" + name).c_str());
}

void RunCoherence(Setup& s) {
  s.ctl_b = Open(s.b + "/ctl", O_RDWR | O_CREAT);
  s.ctl_a = Open(s.a + "/ctl", O_RDWR);
  int n = 0;
  for (size_t size : {kSmallFile, kLargeFile}) {
    for (bool direct : {false, true}) {
      for (bool sync : {true, false}) {
        for (bool lock_same : {false, true}) {
          for (int delay : s.delays) Overwrite(s, ++n, size, direct, sync, lock_same, delay);
        }
        for (int delay : s.delays) Append(s, ++n, size, direct, sync, delay);
      }
    }
  }
  for (int delay : s.delays) Create(s, ++n, delay);
  for (int delay : s.delays) Listing(s, ++n, delay);
  for (bool held : {false, true}) {
    for (int delay : s.delays) Replace(s, ++n, held, delay);
  }
  SharedAppend(s, ++n);
  close(s.ctl_a);
  close(s.ctl_b);
}

void RunHandoff(Setup& s) {
  s.ctl_b = Open(s.b + "/ctl", O_RDWR | O_CREAT);
  s.ctl_a = Open(s.a + "/ctl", O_RDWR);
  int n = 0;
  for (size_t size : {kSmallFile, kLargeFile}) {
    for (bool sync : {false, true}) Handoff(s, ++n, size, sync);
  }
  close(s.ctl_a);
  close(s.ctl_b);
}

// --- Cost ------------------------------------------------------------------

std::string LoadAverage() {
  char text[128] = "?";
  FILE* f = std::fopen("/proc/loadavg", "r");
  if (f != nullptr) {
    if (std::fgets(text, sizeof text, f) == nullptr) text[0] = 0;
    std::fclose(f);
  }
  std::string s = text;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

template <typename F>
void Time(const std::string& what, int ops, F run) {
  std::vector<double> ms;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    run();
    ms.push_back(MsSince(t0));
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  Report("cost." + what, "runs " + Fixed(ms[0], 0) + " / " + Fixed(ms[1], 0) + " / " + Fixed(ms[2], 0) +
                             " ms, median " + Fixed(sorted[1], 0) + " ms = " + Fixed(sorted[1] * 1000 / ops, 1) +
                             " us/op");
}

void RunCost(const std::string& a) {
  Report("cost.loadavg.before", LoadAverage());
  constexpr size_t kDataSize = 50 << 20;
  constexpr int kReads = 10000, kTests = 10000, kWrites = 1000;
  uint64_t state = 88172645463325252ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };

  int fd = Open(a + "/cost-data", O_RDWR | O_CREAT | O_TRUNC);
  std::vector<char> chunk(1 << 20);
  for (size_t at = 0; at < kDataSize; at += chunk.size()) {
    for (char& c : chunk) c = static_cast<char>(next());
    WriteAll(fd, chunk.data(), chunk.size(), static_cast<off_t>(at));
  }
  fsync(fd);
  close(fd);
  fd = Open(a + "/cost-data", O_RDWR);
  Buffer buf(kPage);
  Time("pread4k x10000 (random, 50 MiB file)", kReads, [&] {
    for (int i = 0; i < kReads; ++i) {
      off_t at = static_cast<off_t>(next() % (kDataSize / kPage) * kPage);
      if (pread(fd, buf.bytes, kPage, at) != static_cast<ssize_t>(kPage)) Die("pread");
    }
  });
  close(fd);

  int ctl = Open(a + "/cost-ctl", O_RDWR | O_CREAT);
  Time("ofd_getlk x10000", kTests, [&] {
    for (int i = 0; i < kTests; ++i) {
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_start = static_cast<off_t>(i % 251);
      fl.l_len = 1;
      if (fcntl(ctl, F_OFD_GETLK, &fl) != 0) Die("getlk");
    }
  });
  Time("ofd_setlk+unlock x10000", kTests, [&] {
    for (int i = 0; i < kTests; ++i) {
      Lock(ctl, F_OFD_SETLK, F_WRLCK, i % 251, 1);
      Lock(ctl, F_OFD_SETLK, F_UNLCK, i % 251, 1);
    }
  });
  close(ctl);

  constexpr size_t kWriteFile = 4 << 20;
  fd = Open(a + "/cost-write", O_RDWR | O_CREAT | O_TRUNC);
  std::vector<char> zero(kWriteFile, 0);
  WriteAll(fd, zero.data(), zero.size(), 0);
  fsync(fd);
  std::memset(buf.bytes, 'w', kPage);
  Time("pwrite4k x1000 (no sync)", kWrites, [&] {
    for (int i = 0; i < kWrites; ++i) {
      WriteAll(fd, buf.bytes, kPage, static_cast<off_t>(next() % (kWriteFile / kPage) * kPage));
    }
  });
  Time("pwrite4k+fdatasync x1000", kWrites, [&] {
    for (int i = 0; i < kWrites; ++i) {
      WriteAll(fd, buf.bytes, kPage, static_cast<off_t>(next() % (kWriteFile / kPage) * kPage));
      if (fdatasync(fd) != 0) Die("fdatasync");
    }
  });
  close(fd);
  unlink((a + "/cost-data").c_str());
  unlink((a + "/cost-write").c_str());
  unlink((a + "/cost-ctl").c_str());
  Report("cost.loadavg.after", LoadAverage());
}

}  // namespace

int main(int argc, char** argv) {
  bool locks = false, coherence = false, handoff = false, cost = false;
  std::vector<std::string> paths;
  std::vector<int> delays = {0, 10, 100, 1500};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--locks") {
      locks = true;
    } else if (arg == "--coherence") {
      coherence = true;
    } else if (arg == "--handoff") {
      handoff = true;
    } else if (arg == "--cost") {
      cost = true;
    } else if (arg.rfind("--delays=", 0) == 0) {
      delays.clear();
      std::string list = arg.substr(9);
      for (size_t at = 0; at <= list.size();) {
        size_t comma = std::min(list.find(',', at), list.size());
        delays.push_back(std::atoi(list.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() < 2 || paths.size() > 3) {
    std::fprintf(stderr,
                 "usage: gluster_probe [--locks] [--coherence] [--handoff] [--cost] [--delays=0,10,100,1500] "
                 "MOUNT_A MOUNT_B [BRICK]\n");
    return 2;
  }
  if (!locks && !coherence && !handoff && !cost) locks = coherence = handoff = true;

  // Every case runs in a folder of its own on the volume; a lock that never
  // comes free must not hang the run.
  const std::string dir = "/probe-" + std::to_string(getpid());
  Setup s{paths[0] + dir, paths[1] + dir, paths.size() == 3 ? paths[2] + dir : "", -1, -1, delays};
  if (mkdir(s.a.c_str(), 0755) != 0) Die("mkdir " + s.a);
  struct stat st;
  for (int i = 0; stat(s.b.c_str(), &st) != 0; ++i) {
    if (i == 100) Die("the folder made through A does not show through B");
    SleepMs(10);
  }
  alarm(900);
  if (locks) RunLocks(s.a, s.b);
  if (coherence) RunCoherence(s);
  if (handoff) RunHandoff(s);
  if (cost) RunCost(s.a);
  unlink((s.a + "/locks").c_str());
  unlink((s.a + "/ctl").c_str());
  rmdir(s.a.c_str());
  return 0;
}
