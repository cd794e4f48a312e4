// The engine's error codes, as left in EngineError after a failed
// operation, and the classes that ErrorClassOf sorts them into.
#ifndef ZANTORIA_ISAM_ERROR_CODES_H_
#define ZANTORIA_ISAM_ERROR_CODES_H_

#include <cstdint>

namespace zantoria {
namespace isam_error {

constexpr int16_t kNone = 0;
constexpr int16_t kPathNotFound = 9900;      // DOS 3 on create, open or delete
constexpr int16_t kTooManyOpenFiles = 9901;  // DOS 4 on create or open
constexpr int16_t kFileNotFound = 9903;      // DOS 2 on open or delete
constexpr int16_t kInvalidHandle = 9904;     // DOS 6 on close, seek, read, write, flush
constexpr int16_t kInvalidAccess = 9908;     // DOS 12 on open
constexpr int16_t kTooFewPages = 10000;      // EngineInit: fewer than 8 page buffers
constexpr int16_t kAddRecordUndone = 10001;
constexpr int16_t kDeleteRecordUndone = 10002;
constexpr int16_t kAddKeyUndone = 10003;
constexpr int16_t kDeleteKeyUndone = 10004;
constexpr int16_t kOpenFailed = 10010;  // index unopenable, or not closed after a change
constexpr int16_t kRecordTooShort = 10020;
constexpr int16_t kNoMemoryDescriptors = 10030;
constexpr int16_t kNoMemoryRecordBuffer = 10040;
constexpr int16_t kTooManyKeys = 10050;
constexpr int16_t kBadKeyLength = 10055;
constexpr int16_t kHeaderTooManyKeys = 10060;
constexpr int16_t kReadOnly = 10065;
constexpr int16_t kShortRead = 10070;
constexpr int16_t kShortWrite = 10075;  // disk full
constexpr int16_t kNotOpen = 10080;     // CloseIsamFile: not in the open-file list
constexpr int16_t kNoMemoryCreateHandle = 10090;
constexpr int16_t kNoMemoryOpenHandle = 10100;
constexpr int16_t kDriveNotReady = 10110;
constexpr int16_t kBadPageSize = 10120;
constexpr int16_t kBadDerivedKeyLength = 10121;
constexpr int16_t kKeyTooLong = 10125;
constexpr int16_t kReferenceZero = 10130;
constexpr int16_t kBadReference = 10135;
constexpr int16_t kDosFailure = 10140;  // any other DOS error
constexpr int16_t kFlushFailed = 10150;
constexpr int16_t kCloseFailed = 10160;
constexpr int16_t kBadKeyNumber = 10164;
constexpr int16_t kBadFreeLink = 10170;
constexpr int16_t kUndoFailed = 10180;
constexpr int16_t kKeyNotFound = 10200;     // FindKey
constexpr int16_t kRecordLocked = 10205;    // chained read: first bytes locked
constexpr int16_t kNoKeyAtOrAfter = 10210;  // SearchKey
constexpr int16_t kEntryNotFound = 10220;   // DeleteKey
constexpr int16_t kEntryExists = 10230;     // AddKey
constexpr int16_t kEndOfKey = 10250;        // NextKey
constexpr int16_t kNoStationNumber = 10306;
constexpr int16_t kNetworkSetupFailed = 10310;
// A shared open found that byte-range locks on the file's file system do
// not keep other processes out (docs/network.md): not shared, not opened.
constexpr int16_t kLocksDoNotExclude = 10312;
constexpr int16_t kNetworkDoneFailed = 10315;
constexpr int16_t kReleaseFileLockFailed = 10322;
constexpr int16_t kReleaseRecordLocksFailed = 10323;
constexpr int16_t kLockTimeout = 10330;
constexpr int16_t kReadLockFailed = 10332;
constexpr int16_t kLockClassified = 10335;  // classified only, never raised
constexpr int16_t kReleaseLockFailed = 10340;
constexpr int16_t kReleaseStationFailed = 10341;
constexpr int16_t kReleaseOpenLockFailed = 10342;
constexpr int16_t kReleaseRecordLockFailed = 10345;
constexpr int16_t kOpenLockFailed = 10355;
constexpr int16_t kNoMemoryLockState = 10356;
constexpr int16_t kSharedDosFailure = 10397;
constexpr int16_t kNeedsExclusiveLock = 10398;
constexpr int16_t kSyncFailed = 10399;
constexpr int16_t kEndClassified = 10410;  // classified only, never raised
constexpr int16_t kUndoReadOnly = 10430;
constexpr int16_t kBadControlFile = 10440;
constexpr int16_t kBadHandle = 10445;
constexpr int16_t kAlreadyInitialised = 10450;
constexpr int16_t kNotInitialised = 10455;

}  // namespace isam_error

// What an error code means for the caller.
enum class ErrorClass : uint8_t {
  kNone = 0,      // no error
  kNotFound = 1,  // not found, or the end of a key
  kBusy = 2,      // a passing condition (another station's lock, a drive
                  // not ready ...): the same call may succeed later
  kUndone = 3,    // failed, and undone from the journal
  kFailure = 4,   // any other failure
};

ErrorClass ErrorClassOf(int16_t code);

}  // namespace zantoria

#endif  // ZANTORIA_ISAM_ERROR_CODES_H_
