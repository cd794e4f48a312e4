/*
 * Changes and inspects database files by direct byte access, and takes file locks in the place of
 * another station. The readers load the whole file, take the slot size from the data header and
 * find slot n at n times that size, slot 0 being the header. Patches overwrite a few bytes in
 * place and leave the rest alone. The lock classes each keep a descriptor of their own, since the
 * lock belongs to that opening of the file and ends when it is closed.
 */
#include "support/database_damage.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "filedb/file_record.h"
#include "isam/byte_order.h"
#include "isam/control_format.h"
#include "isam/data_format.h"
#include "isam/index_format.h"
#include "platform/files.h"
#include "support/bbs_programs.h"

namespace zantoria::testing {
namespace {

// A file that cannot be read fails the test and comes back as empty, which the field reader turns
// into zeros, so callers need no check of their own.
std::string Bytes(const std::string& path) {
  std::optional<std::string> bytes = ReadFileBytes(path);
  EXPECT_TRUE(bytes.has_value()) << path;
  return bytes.value_or("");
}

void Patch(const std::string& path, int64_t offset, const void* bytes, size_t n) {
  // Opening for both reading and writing keeps the contents and does not create a missing file;
  // writing alone would empty it.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file.is_open()) << path;
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
  ASSERT_TRUE(file.good()) << path;
}

void PatchI32(const std::string& path, int64_t offset, int32_t value) {
  uint8_t bytes[4];
  PutI32(bytes, value);
  Patch(path, offset, bytes, sizeof bytes);
}

int32_t I32At(const std::string& bytes, size_t offset) {
  // The size is checked before the subtraction, which would otherwise wrap around. A field that
  // does not fit in the file reads as 0.
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  return GetI32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

// The data file's slot size; 0 (with a failure) when it has no header.
int32_t SlotSize(const std::string& data) {
  const int32_t s = I32At(data, kDataHeaderRecordLength);
  EXPECT_GE(s, kMinRecordLength) << "no data file header";
  return s >= kMinRecordLength ? s : 0;
}

// True for a slot number of a record (not the header); a failure otherwise.
bool IsSlot(int32_t slot) {
  EXPECT_GT(slot, 0) << "no such slot";
  return slot > 0;
}

}  // namespace

void MarkNotClosed(const std::string& data_path) {
  const uint8_t mark = 1;
  Patch(data_path, kDataHeaderModified, &mark, 1);
}

void SetFreeList(const std::string& data_path, int32_t head, int32_t count) {
  PatchI32(data_path, kDataHeaderFreeHead, head);
  PatchI32(data_path, kDataHeaderFreeCount, count);
}

int32_t SlotOfFile(const std::string& data_path, std::string_view name) {
  const std::string data = Bytes(data_path);
  const int32_t s = SlotSize(data);
  if (s <= 0) return 0;
  const size_t at = record_layout::kName + 1;  // after the length byte
  // Only slots that lie wholly in the file are searched. With a slot size of 512 and 1600 bytes,
  // slots 1 and 2 are read, while slot 3 would end at 2048.
  for (int32_t slot = 1; int64_t{slot + 1} * s <= static_cast<int64_t>(data.size()); ++slot) {
    const size_t start = static_cast<size_t>(slot) * s;
    // The length byte is not compared, so a prefix is enough, and the lowest matching slot wins.
    if (I32At(data, start + record_layout::kStatus) == 0 && data.compare(start + at, name.size(), name) == 0) {
      return slot;
    }
  }
  return 0;
}

int32_t ChainNext(const std::string& data_path, int32_t slot) {
  const std::string data = Bytes(data_path);
  const int32_t s = SlotSize(data);
  if (s == 0 || !IsSlot(slot)) return 0;
  // The link's place within a slot depends on the slot size, so it is computed from this file's
  // header.
  return I32At(data, static_cast<size_t>(slot) * s + ChainNextAt(s));
}

void SetChainNext(const std::string& data_path, int32_t slot, int32_t next) {
  const int32_t s = SlotSize(Bytes(data_path));
  if (s == 0 || !IsSlot(slot)) return;
  PatchI32(data_path, int64_t{slot} * s + static_cast<int64_t>(ChainNextAt(s)), next);
}

void ZeroSlot(const std::string& data_path, int32_t slot) {
  const int32_t s = SlotSize(Bytes(data_path));
  if (s == 0 || !IsSlot(slot)) return;
  const std::string zeros(static_cast<size_t>(s), '\0');
  Patch(data_path, int64_t{slot} * s, zeros.data(), zeros.size());
}

void SetRecordName(const std::string& data_path, int32_t slot, std::string_view name) {
  ASSERT_LE(name.size(), record_layout::kNameCapacity);
  const int32_t s = SlotSize(Bytes(data_path));
  if (s == 0 || !IsSlot(slot)) return;
  // The length byte and the name go out in one patch. Bytes of a longer old name stay behind the
  // new one, outside its stated length.
  std::string field(1, static_cast<char>(name.size()));
  field += name;
  Patch(data_path, int64_t{slot} * s + static_cast<int64_t>(record_layout::kName), field.data(), field.size());
}

void BreakIndexPage(const std::string& data_path, const std::string& index_path, int key, int32_t page) {
  // The number of keys stands in the data file, and the index file cannot be laid out without it.
  const int32_t keys = I32At(Bytes(data_path), kDataHeaderKeys);
  ASSERT_TRUE(key >= 1 && key <= keys);
  ASSERT_GT(page, 0);
  const std::string index = Bytes(index_path);
  // A row holds one page of every key, key 1 first.
  int64_t row = 0, key_at = 0;
  // Each key's page size comes from its header in the first row, and the sizes add up to the row
  // length. With pages of 512 and 1024 bytes, key 2 starts at 512, so its page 3 is at 3 * 1536 +
  // 512 = 5120.
  for (int k = 1; k <= keys; ++k) {
    if (k == key) key_at = row;
    const int32_t page_size = I32At(index, static_cast<size_t>(row) + kKeyHeaderPageSize);
    ASSERT_TRUE(KeyLengthForPageSize(page_size).has_value()) << "key " << k << ": no key header";
    row += page_size;
  }
  // 0xFFFF is the largest count the 16-bit field can hold. Whatever else lies before the page's
  // entries is zeroed, and the entries themselves stay.
  uint8_t head[kPageEntries] = {};
  PutU16(head + kPageCount, 0xFFFF);
  PutI32(head + kPageLeft, 5);
  Patch(index_path, page * row + key_at, head, sizeof head);
}

bool StationSlotsLocked(const std::string& control_path, int num_keys) {
  const int32_t slot = ChangeSlotSize(num_keys);
  return Locked(control_path, ChangeSlotOffset(slot, 1), int64_t{kStationSlots} * slot);
}

bool StationNumberHeld(const std::string& control_path) {
  // Station n's lock byte is at the base minus n, as HeldStationNumber takes it, so this range
  // covers stations 1 to kStationSlots.
  return Locked(control_path, kStationLockBase - kStationSlots, kStationSlots);
}

namespace {

// An open-file-description lock (the engine's kind) on [offset, offset + 1
// or `length`) of `fd`.
bool SetLock(int fd, short type, int64_t offset, int64_t length) {
  // Zeroing matters beyond tidiness: this kind of lock requires l_pid to be 0. The call does not
  // wait, so a conflicting lock gives false at once, even one held through another opening in this
  // same process.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

RecordLock::RecordLock(const std::string& data_path, int32_t slot) {
  offset_ = int64_t{slot} * SlotSize(Bytes(data_path));
  fd_ = ::open(data_path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(fd_, 0) << data_path;
}

RecordLock::~RecordLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordLock::Lock() { return fd_ >= 0 && SetLock(fd_, F_WRLCK, offset_, kRecordLockBytes); }

void RecordLock::Unlock() {
  if (fd_ >= 0) SetLock(fd_, F_UNLCK, offset_, kRecordLockBytes);
}

HeldStationNumber::HeldStationNumber(const std::string& control_path, int station) {
  fd_ = ::open(control_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return;
  // A lock that is already taken does not fail the test; the caller learns of it, as of a file
  // that did not open, from held().
  held_ = SetLock(fd_, F_WRLCK, kStationLockBase - station, 1);
}

HeldStationNumber::~HeldStationNumber() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zantoria::testing
