#include "platform/dos_error.h"

#include <cerrno>

namespace zantoria {

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return dos::kAccessDenied;
    case EBADF:
      return dos::kInvalidHandle;
    case ENOMEM:
      return dos::kInsufficientMemory;
    case EINVAL:
      return dos::kInvalidAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos::kDiskFull;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
      return dos::kLockViolation;
    case EIO:
      return dos::kReadFault;
    default:
      return dos::kGeneralFailure;
  }
}

}  // namespace zantoria
