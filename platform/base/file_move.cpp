// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/file_move.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/file.h"

namespace {

// Renames files and makes symbolic links through the matching system calls, after translating both
// paths. Each function refuses bad arguments first, then makes its call, and on failure passes
// errno through ErrorOf to SetLastError and returns FALSE.
DWORD ErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
  if (!existing || !target || (flags & ~MOVEFILE_REPLACE_EXISTING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string from = alvora::ToPosixPath(existing);
  const std::string to = alvora::ToPosixPath(target);
  int done = 0;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    done = std::rename(from.c_str(), to.c_str());
  } else {
    // Testing for the target and renaming are one step in the kernel, so a file that appears there
    // at the last moment gives EEXIST instead of being overwritten. In the fallback both names
    // exist briefly, between link and unlink.
    done = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // A file system without the flag: a hard link refuses an existing target just as well.
    if (done != 0 && errno == EINVAL)
      done = link(from.c_str(), to.c_str()) == 0 ? unlink(from.c_str()) : -1;
  }
  if (done != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CreateSymbolicLinkW(LPCWSTR link_path, LPCWSTR target, DWORD flags) {
  if (!link_path || !target || !target[0] || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // symlink takes the target first, the reverse of this function's order. A relative target is
  // resolved from the link's folder, not from the current one.
  if (symlink(alvora::ToPosixPath(target).c_str(), alvora::ToPosixPath(link_path).c_str()) != 0) {
    SetLastError(ErrorOf(errno));
    return FALSE;
  }
  return TRUE;
}
