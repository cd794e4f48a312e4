/*
 * Runs PosixFileIo on real files in a temporary folder, and checks the separate step that turns
 * its failures into DOS error numbers. Calls give a count, a size, a descriptor or zero on success
 * and a negated errno on failure, which is why results are compared with values such as -ENOENT.
 */
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "support/temp_dir.h"

namespace zantoria {
namespace {

TEST(FileIoTest, DosErrorsFromErrno) {
  testing::TempDir dir;
  // ENOENT alone is ambiguous, so the path decides: here only the file is missing, while NODIR
  // below is a missing folder and gives "path not found".
  std::string in_dir = dir.Join("MISSING.DAT");
  std::string no_dir = dir.Join("NODIR/MISSING.DAT");
  struct Case {
    int err;
    const std::string* path;
    bool lock;
    int dos;
  } cases[] = {
      {ENOENT, &in_dir, false, dos::kFileNotFound},   {ENOENT, &no_dir, false, dos::kPathNotFound},
      {ENOTDIR, nullptr, false, dos::kPathNotFound},  {EMFILE, nullptr, false, dos::kTooManyOpenFiles},
      {EACCES, nullptr, false, dos::kAccessDenied},   {EBADF, nullptr, false, dos::kInvalidHandle},
      {EAGAIN, nullptr, true, dos::kLockViolation},   {EACCES, nullptr, true, dos::kLockViolation},
      {ENOMEDIUM, nullptr, false, kDosDriveNotReady},
  };
  // The lock flag also changes the answer: EACCES is "access denied" for a plain call but a lock
  // violation for a lock call.
  for (const Case& c : cases) EXPECT_EQ(FileIoDosError(-c.err, c.path, c.lock), c.dos) << c.err;
}

TEST(FileIoTest, OpenErrorsAndAFullDisk) {
  PosixFileIo io;
  testing::TempDir dir;
  EXPECT_EQ(io.Open(dir.Join("NONE"), FileOpenMode{}), -ENOENT);
  int full = io.Open("/dev/full", FileOpenMode{true, false});
  if (full >= 0) {
    char buf[16] = {};
    EXPECT_EQ(io.PWrite(full, buf, sizeof buf, 0), 0);  // a short write, not an error
    io.Close(full);
  }
}

TEST(FileIoTest, ReadWriteSizeTruncate) {
  PosixFileIo io;
  testing::TempDir dir;
  int fd = io.Create(dir.Join("F"));
  ASSERT_GE(fd, 0);
  // Six bytes at offset 10 make the size 16; the read at 12 can therefore give only 4 of its 8.
  EXPECT_EQ(io.PWrite(fd, "abcdef", 6, 10), 6);
  EXPECT_EQ(io.Size(fd), 16);
  char buf[8] = {};
  EXPECT_EQ(io.PRead(fd, buf, 8, 12), 4);  // short at the end
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(io.Truncate(fd, 1), 0);
  EXPECT_EQ(io.Size(fd), 1);
  EXPECT_EQ(io.Sync(fd), 0);
  EXPECT_EQ(io.Close(fd), 0);
  EXPECT_EQ(io.Delete(dir.Join("F")), 0);
  EXPECT_EQ(io.Delete(dir.Join("F")), -ENOENT);
}

TEST(FileIoTest, RangeLocksConflictBetweenHandlesOfOneProcess) {
  PosixFileIo io;
  testing::TempDir dir;
  std::string path = dir.Join("L");
  int a = io.Create(path);
  int b = io.Open(path, FileOpenMode{true, true});
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Covers bytes 3 to 12, so byte 5 conflicts and byte 13 is free. Classic POSIX locks belong to
  // the process and would let both handles through.
  EXPECT_EQ(io.Lock(a, 3, 10, true), 0);
  EXPECT_EQ(io.Lock(b, 5, 1, true), -EAGAIN);
  EXPECT_EQ(io.TestLock(b, 5, 1, true), 1);
  EXPECT_EQ(io.TestLock(b, 13, 1, true), 0);
  EXPECT_EQ(io.Lock(b, 0x7FFFFFFF - 7, 1, true), 0);  // beyond the end of the file
  EXPECT_EQ(io.Unlock(a, 3, 10), 0);
  EXPECT_EQ(io.Lock(b, 5, 1, true), 0);
  io.Close(a);
  io.Close(b);
}

}  // namespace
}  // namespace zantoria
