// A file layer that passes every call on to another one: the base of the
// tests' layers that watch or change a few calls (faults, recordings) and
// leave the rest as they are.
#ifndef ZANTORIA_TESTS_SUPPORT_FORWARDING_FILE_IO_H_
#define ZANTORIA_TESTS_SUPPORT_FORWARDING_FILE_IO_H_

#include <string>

#include "platform/file_io.h"

namespace zantoria::testing {

// A derived layer overrides the calls it cares about and reaches the wrapped one through inner().
// Since the wrapped object is itself a FileIo, layers can be stacked: a recorder over a fault
// layer notes only the writes that got past the faults. File numbers and results pass through
// unchanged.
class ForwardingFileIo : public FileIo {
 public:
  // REQUIRES: `inner` outlives this.
  explicit ForwardingFileIo(FileIo& inner = DefaultFileIo()) : inner_(inner) {}

  int Open(const std::string& path, FileOpenMode mode) override { return inner_.Open(path, mode); }
  int Create(const std::string& path) override { return inner_.Create(path); }
  int64_t PRead(int fd, void* buf, size_t n, int64_t offset) override { return inner_.PRead(fd, buf, n, offset); }
  // A count smaller than n is returned as it is, without a second attempt, so the caller sees the
  // short writes a fault layer below makes.
  int64_t PWrite(int fd, const void* buf, size_t n, int64_t offset) override {
    return inner_.PWrite(fd, buf, n, offset);
  }
  int Sync(int fd) override { return inner_.Sync(fd); }
  int64_t Size(int fd) override { return inner_.Size(fd); }
  int Truncate(int fd, int64_t size) override { return inner_.Truncate(fd, size); }
  int Close(int fd) override { return inner_.Close(fd); }
  int Delete(const std::string& path) override { return inner_.Delete(path); }
  int Link(const std::string& from, const std::string& to) override { return inner_.Link(from, to); }
  int Rename(const std::string& from, const std::string& to) override { return inner_.Rename(from, to); }
  int SyncFolder(const std::string& path) override { return inner_.SyncFolder(path); }
  int Lock(int fd, int64_t offset, int64_t length, bool exclusive) override {
    return inner_.Lock(fd, offset, length, exclusive);
  }
  int Unlock(int fd, int64_t offset, int64_t length) override { return inner_.Unlock(fd, offset, length); }
  int TestLock(int fd, int64_t offset, int64_t length, bool exclusive) override {
    return inner_.TestLock(fd, offset, length, exclusive);
  }
  // The two result pointers are handed on untouched; nothing is read from or stored through them
  // here.
  int FindLock(int fd, int64_t offset, int64_t length, bool exclusive, int64_t* start,
               int64_t* lock_length) override {
    return inner_.FindLock(fd, offset, length, exclusive, start, lock_length);
  }

 protected:
  // An override must call through this and not its own method of the same name, which would
  // recurse without end.
  FileIo& inner() { return inner_; }

 private:
  // Being a reference, it is not owned, cannot be pointed at another layer later, and makes the
  // class impossible to assign.
  FileIo& inner_;
};

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_FORWARDING_FILE_IO_H_
