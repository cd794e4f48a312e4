// DOS error numbers derived from Linux errno values.
//
// The system reports file failures with the DOS error numbers its callers
// and logs know (2 file not found, 3 path not found, 5 access denied ...).
#ifndef ZANTORIA_PLATFORM_DOS_ERROR_H_
#define ZANTORIA_PLATFORM_DOS_ERROR_H_

namespace zantoria {

namespace dos {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kInvalidAccess = 12;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kSharingViolation = 32;
inline constexpr int kLockViolation = 33;
inline constexpr int kDiskFull = 39;  // "handle disk full", the DOS 3.3+ code
}  // namespace dos

// The DOS error number for `err` (an errno value). Anything without a closer
// match is a general failure (31).
int DosErrorFromErrno(int err);

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_DOS_ERROR_H_
