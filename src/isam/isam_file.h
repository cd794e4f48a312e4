// The in-memory handle of an open ISAM file: its three DOS files, the data
// header and key headers (descriptors), the per-key cursors, and the
// per-operation journal bookkeeping. Only the engine looks inside.
#ifndef ZANTORIA_ISAM_ISAM_FILE_H_
#define ZANTORIA_ISAM_ISAM_FILE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "isam/block_cache.h"
#include "isam/control_format.h"
#include "isam/cursor.h"
#include "isam/data_format.h"
#include "isam/index_format.h"
#include "isam/page.h"

namespace zantoria {

constexpr uint32_t kIsamSignature = 0x4D415349;  // marks an open handle

constexpr int kMaxNameLength = 64;
constexpr int32_t kJournalHeaderPage = -2;

struct IsamFile;

// One of the three DOS files of an ISAM file.
struct DosFile {
  int fd = -1;       // -1 while closed
  std::string name;  // the DOS name as formed (at most 64 characters)
  std::string path;  // the name after the caller's resolver
  // Other stations may hold byte-range locks in this file (a data or index
  // file opened shared on a network): reads and writes first test the range
  // for them and fail with a lock violation as DOS file sharing would.
  bool foreign_locks = false;
  // Reads go through this cache when set (the data file; see IsamFile).
  BlockCache* cache = nullptr;
  // Blocks a read that misses the cache reads at once: 1, or more where
  // the cache holds a whole shared file for a scan (see IsamFile).
  int read_run_blocks = 1;
  // While this station holds the read lock of a shared file: the ranges
  // [start, end) other stations had locked in this file when the lock was
  // taken (`locks_known`), so that reads test them in memory instead of
  // asking the file system each time (see EngineImpl::NoteForeignLocks).
  bool locks_known = false;
  std::vector<std::pair<int64_t, int64_t>> known_locks;
  // The data and index files of a journalled file: the journal entries not
  // yet written go to the control file before anything is written here,
  // so that a process killed in mid-change leaves its journal whole (what
  // a power loss may take is what was never synced, which protects nothing
  // written here).
  IsamFile* journal_of = nullptr;
  // Appends gathered into one write (see EngineImpl::DosWrite): while
  // `gather` is set, writes that follow each other beyond `end` wait in
  // `gathered`, which starts at `gathered_at`.
  bool gather = false;
  int64_t end = 0;  // the file's size as written by this station, gathered bytes left out
  int64_t gathered_at = 0;
  std::vector<uint8_t> gathered;
};

// Descriptor 0 describes the data file (its header), 1..n the keys.
struct KeyDescriptor {
  int32_t free_head = -1;  // first free slot or page, -1 when none
  int32_t free_count = 0;
  int32_t in_use = 0;      // highest slot/page number allocated
  int32_t size = 0;        // record length (data) or page size (key)
  int32_t root = 0;        // keys only
  uint8_t duplicates = 0;  // keys only
  uint8_t spare = 0;       // keys only: header byte 21, kept as read
  int32_t entries = 0;     // keys only
  bool header_dirty = false;
  bool header_written = false;  // written since the exclusive lock was taken
  bool from_free_list = false;  // the last allocation reused a free slot
  int key_length = 0;           // keys only
  int32_t key_offset = 0;       // keys only: offset within an index row
  Cursor cursor;                // keys only
  // Which slots or pages are on the free list (index = slot number). Built
  // by walking the list once when first needed and kept up to date after
  // that, so that freeing a slot twice, or following a child pointer into
  // the free list, is caught in O(1).
  std::vector<bool> free_map;
  bool free_map_valid = false;
};

// Lock state of a file opened shared. The sharing protocol between
// stations fills these in; on an unshared file there is none.
struct LockState {
  bool exclusive = false;
  bool read = false;
  bool temporary = false;  // read lock taken by the operation bracket
  bool no_locking = false;
  bool all_changed_pending = false;
  bool publish_all_pending = false;
  int32_t change_area_length = 0;
  int32_t slot_size = 0;
  int station = 0;  // 1..250, 0 when none was claimed
  // The files are on a network file system: changes are synced to the
  // server before the exclusive lock is released (docs/network.md).
  bool network_fs = false;
  std::vector<int32_t> record_locks;  // never filled by this system
};

// Bookkeeping of one journalled operation (add/delete of a record or key).
struct JournalOp {
  bool active = false;
  int key = 0;                         // descriptor whose header is imaged
  uint8_t image[kKeyHeaderSize] = {};  // header image the journal restores
  bool header_written = false;         // the header entry is in the journal
  int32_t first_link = kNoLink;        // link carried by the first header entry
};

// What the journal holds since it was last emptied: one operation's
// before-images, or those of a change group (several operations undone as
// a whole; see docs/control-file.md). Every slot or page whose state before
// the group the journal can give back is "covered": its page image, or the
// link that puts its first 4 bytes back, is in the journal, or it lies
// beyond the slots in use before the group. A covered slot or page is never
// journalled again, so that the journal holds one before-image of each and
// playing it back in any order gives the state before the group.
struct JournalScope {
  bool group = false;              // an explicit change group is open
  int16_t failed_code = 0;         // the group was undone: its operations fail with this
  int16_t commit_undone_code = 0;  // reported when the group's commit fails
  // The journal was cut to nothing by a commit: the scope's change stands,
  // whatever fails after that (see EngineImpl::UndoFailedOp).
  bool journal_emptied = false;
  bool imaged[kMaxKeys + 1] = {};                    // the descriptor's header image is taken
  uint8_t image[kMaxKeys + 1][kKeyHeaderSize] = {};  // headers before the scope
  bool header_written[kMaxKeys + 1] = {};
  int32_t first_link[kMaxKeys + 1] = {};
  std::array<std::set<int32_t>, kMaxKeys + 1> covered;  // per descriptor
  // Data slots in use before the scope and freed in it. Only their first
  // 4 bytes come back at an undo, so a group never takes them again: a new
  // record written there could not be undone.
  std::set<int32_t> freed_records;
  int64_t data_size = -1;   // file sizes at the start, to cut back
  int64_t index_size = -1;  //   growth when the scope is undone
};

struct IsamFile {
  uint32_t signature = 0;
  DosFile data, index, control;
  int num_keys = 0;
  int32_t row_size = 0;  // R: bytes per index row
  int32_t rows = 0;      // page rows in the index file (row 0 excluded)
  std::array<KeyDescriptor, kMaxKeys + 1> desc;
  bool modified = false;
  bool read_only = false;
  bool journalled = false;
  bool shared = false;              // opened shared and a network type is set up
  bool control_open = false;        // the control file stays open
  std::unique_ptr<LockState> lock;  // shared files only
  uint32_t changes_applied = 0;     // change sets with the "changed" bit applied
  // The data file's read cache. On a file only this station uses it lives
  // as long as the handle. On a shared file it serves a scan: it is kept
  // while this station holds the read lock, and from one read lock to the
  // next while the change table reports no change and for at most
  // kScanCacheMaxAgeUs (a record rewritten in place under a node's record
  // lock is announced nowhere, so a scan sees it that much later at most);
  // every other operation empties it first, so that a record read to be
  // changed is read from the file (docs/network.md).
  std::unique_ptr<BlockCache> data_cache;
  int64_t data_cache_since_us = 0;  // when the cache was last emptied
  int64_t journal_end = 1;          // where the next journal entry goes
  // The journal up to journal_sealed ends in a seal (see journal.cc), and
  // up to journal_synced is on disk; journal_crc is the CRC-32 register
  // over its bytes from offset 1 to journal_end.
  int64_t journal_sealed = 1;
  int64_t journal_synced = 1;
  uint32_t journal_crc = 0;
  JournalOp op;
  JournalScope scope;
};

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_ISAM_FILE_H_
