// Named damage to a database's files on disk, for the tests that show what
// the programs make of a damaged or busy database: a crash's "not closed"
// mark, a broken index page, a chain pointed elsewhere, a stale free list,
// a station's lock in the control file. The offsets come from the
// engine's format headers and the record layout; no test outside the
// engine's own writes one.
#ifndef ZANTORIA_TESTS_SUPPORT_DATABASE_DAMAGE_H_
#define ZANTORIA_TESTS_SUPPORT_DATABASE_DAMAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace zantoria::testing {

// The data file `data_path`: ------------------------------------------------
// Each operation fails the test (and changes nothing) when the file or the
// slot it is given is not there.
//
// Sets the mark a writer killed in mid-change leaves: the file was not
// closed after a change.
void MarkNotClosed(const std::string& data_path);
// Sets the header's free list to `count` slots starting at `head` (what a
// writer that does not journal leaves when it dies before writing its
// header).
void SetFreeList(const std::string& data_path, int32_t head, int32_t count);
// The main slot of the record whose Name starts with `name` (a slot in use
// that starts with the record's Status 0, not a continuation); 0 when none.
int32_t SlotOfFile(const std::string& data_path, std::string_view name);
// The next slot of `slot`'s chain (0 at its end), and pointing it elsewhere.
int32_t ChainNext(const std::string& data_path, int32_t slot);
void SetChainNext(const std::string& data_path, int32_t slot, int32_t next);
// Fills the slot with zeros.
void ZeroSlot(const std::string& data_path, int32_t slot);
// Gives the record in main slot `slot` another Name.
void SetRecordName(const std::string& data_path, int32_t slot, std::string_view name);

// The index file: -----------------------------------------------------------
// Writes a count above what a page holds into page `page` of key `key`.
void BreakIndexPage(const std::string& data_path, const std::string& index_path, int key, int32_t page);

// Another station's record lock on the record in `slot` of the data file
// `data_path`, taken and let go as the test says (let go when it goes).
class RecordLock {
 public:
  RecordLock(const std::string& data_path, int32_t slot);
  ~RecordLock();
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  bool Lock();
  void Unlock();

 private:
  int fd_ = -1;
  int64_t offset_ = 0;
};

// The control file's locks, for a file of `num_keys` keys (the BBS file
// database has 4): -----------------------------------------------------------
// True while a station holds its read lock, or the exclusive lock (which
// covers every station's slot).
bool StationSlotsLocked(const std::string& control_path, int num_keys = 4);
// True while any station holds its station number (has the file open).
bool StationNumberHeld(const std::string& control_path);

// Holds station `station`'s number in the control file, as an open station
// does, until it goes.
class HeldStationNumber {
 public:
  HeldStationNumber(const std::string& control_path, int station);
  ~HeldStationNumber();
  HeldStationNumber(const HeldStationNumber&) = delete;
  HeldStationNumber& operator=(const HeldStationNumber&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace zantoria::testing

#endif  // ZANTORIA_TESTS_SUPPORT_DATABASE_DAMAGE_H_
