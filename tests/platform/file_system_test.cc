// Telling a file's file system, whether its locks reach other machines, and
// whether a second open sees a lock.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace zantoria::testing {
namespace {

// The expected reason is separate from the network flag: an NFS mount with nolock is still a
// network one, but its locks stay local. An empty reason means that nothing in the line keeps
// locks on this machine, as with local_lock=none. In the mount point, \040 is an octal escape for
// a space.
TEST(FileSystemTest, MountInfoLinesSayWhetherLocksReachOtherMachines) {
  struct Case {
    const char* line;
    const char* type;
    const char* mount_point;
    bool network;
    const char* local_locks_only;
  };
  // clang-format off
  const Case cases[] = {
    {"29 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw,errors=remount-ro",
     "ext4", "/", false, ""},
    {"88 29 0:52 / /mnt/bbs\\040a rw,relatime shared:40 - fuse.glusterfs localhost:/bbs rw,user_id=0,allow_other",
     "fuse.glusterfs", "/mnt/bbs a", true, ""},
    {"90 29 0:60 / /srv/bbs rw,relatime - nfs4 fs:/bbs rw,vers=4.2,local_lock=none,addr=10.0.0.1",
     "nfs4", "/srv/bbs", true, ""},
    {"91 29 0:61 / /srv/bbs rw,relatime - nfs fs:/bbs rw,vers=3,nolock,local_lock=all",
     "nfs", "/srv/bbs", true, "the NFS mount has nolock"},
    {"92 29 0:62 / /srv/bbs rw - nfs4 fs:/bbs rw,vers=4.1,local_lock=posix",
     "nfs4", "/srv/bbs", true, "the NFS mount has local_lock=posix"},
    {"93 29 0:63 / /srv/bbs rw - cifs //fs/bbs rw,vers=3.1.1,nobrl,cache=strict",
     "cifs", "/srv/bbs", true, "the SMB mount has nobrl"},
    {"94 29 0:64 / /srv/bbs rw - fuse.sshfs me@fs:/bbs rw,user_id=0",
     "fuse.sshfs", "/srv/bbs", true, "sshfs keeps byte-range locks on this machine"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string device;
    auto fs = ParseMountInfoLine(c.line, &device);
    ASSERT_TRUE(fs.has_value());
    EXPECT_EQ(fs->type, c.type);
    EXPECT_EQ(fs->mount_point, c.mount_point);
    EXPECT_EQ(fs->network, c.network);
    EXPECT_EQ(fs->local_locks_only, c.local_locks_only);
    EXPECT_FALSE(device.empty());
  }
  EXPECT_FALSE(ParseMountInfoLine("not a mount line").has_value());
  // The separator is there, but no type or device follows it.
  EXPECT_FALSE(ParseMountInfoLine("1 2 3:4 / /x rw shared:1 -").has_value());
}

TEST(FileSystemTest, ALocalFolderIsFoundAndItsLocksExclude) {
  TempDir dir;
  dir.Write("ALLFILES.DIA", std::string(254, '\0'));
  auto fs = FileSystemOf(dir.Join("ALLFILES.DIA"));
  ASSERT_TRUE(fs.has_value());
  EXPECT_FALSE(fs->type.empty());
  EXPECT_EQ(fs->local_locks_only, "");
  // The offset is 2147483396, far beyond the 254 bytes written, so the probe has to work where the
  // file has no data. 1 means that the second open was refused; a negative result means that the
  // probe could not be made.
  EXPECT_EQ(ProbeLockExclusion(dir.Join("ALLFILES.DIA"), 0x7FFFFFFF - 251), 1);
  EXPECT_LT(ProbeLockExclusion(dir.Join("MISSING.DIA"), 0), 0);
  EXPECT_FALSE(FileSystemOf(dir.Join("MISSING.DIA")).has_value());
}

// A GlusterFS client is found by its mount point, the last argument of its
// command line; the options it lacks are named.
TEST(FileSystemTest, TheOptionsAGlusterClientWasStartedWithoutAreNamed) {
  const std::string mount_point = "/nonexistent/zantoria-fake-mount-" + std::to_string(getpid());
  EXPECT_TRUE(MissingGlusterClientOptions(mount_point).empty()) << "no client: nothing to say";
  const pid_t client = fork();
  if (client == 0) {
    // A shell standing in for the client: its command line reads
    // "glusterfs -c 'sleep 10' --attribute-timeout=0 <mount point>".
    execl("/bin/sh", "glusterfs", "-c", "sleep 10", "--attribute-timeout=0", mount_point.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the copy without running the test program's exit
    // handlers or flushing its buffered output twice.
    _exit(127);
  }
  std::vector<std::string> missing;
  // Until execl has happened the child still shows the test's own command line, and the answer is
  // empty. The loop asks again every 5 ms, for about one second at most, and stops at the first
  // answer.
  for (int i = 0; i < 200 && missing.empty(); ++i) {
    usleep(5000);
    missing = MissingGlusterClientOptions(mount_point);
  }
  // The client is ended and reaped before the check, so a failed expectation leaves no process
  // behind.
  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);
  // The attribute timeout was on the command line, so only the other option is named.
  EXPECT_EQ(missing, std::vector<std::string>{"direct-io-mode=enable"});
}

}  // namespace
}  // namespace zantoria::testing
