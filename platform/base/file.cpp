// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/kernel_object.h"
#include "platform/base/text.h"

namespace alvora {

// Serves Win32-style file calls from POSIX ones, on paths that are translated as they come in. A
// failing system call's errno goes through ErrorFromErrno into SetLastError, and the caller gets
// null, FALSE or an invalid value. A search reads the whole folder at once: FindFirstFileW filters
// the names, Fill turns each stat result into a find record, and StartListedSearch stores the list
// in a FindObject behind a handle. FindNextFileW then only moves an index along that list, and
// FindClose ends the search.
std::string ToPosixPath(LPCWSTR path) {
  std::string out = ToUtf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Undoes ToPosixPath except where a name itself holds a backslash: "a\b" passes through here
// unchanged and would read back as "a/b".
std::u16string FromPosixPath(const std::string& path) {
  std::u16string out = FromUtf8(path);
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

}  // namespace alvora

namespace {

// Callers pass errno before another call can change it. Where a call knows better what an error
// means, it overrides this table: CreateDirectoryW does for ENOENT, CopyFileW for EEXIST.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// The name must be the last path component alone, as a leading dot marks it hidden. Read-only
// reflects the owner's write bit, not whether this process may write. ARCHIVE appears only when
// nothing else is set: a plain 0644 file gives 0x20, a 0444 file 0x1, and a 0444 file named ".x"
// 0x3.
DWORD AttributesOf(const struct stat& info, const std::string& name) {
  DWORD attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (!attributes)
    attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  return attributes;
}

FILETIME ToFileTime(const struct timespec& when) {
  // FILETIME counts 100 ns steps from 1601, Unix time seconds from 1970, so the offset is added
  // before scaling. Unix time 0 becomes 116444736000000000, split into high 0x019DB1DE and low
  // 0xD53E8000.
  const uint64_t ticks = (static_cast<uint64_t>(when.tv_sec) + 11644473600ULL) * 10000000ULL +
                         static_cast<uint64_t>(when.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

struct FoundEntry {
  std::string name;
  struct stat info;
};

// One search: every entry is listed when it starts, so FindNextFileW only hands them out.
class FindObject : public alvora::KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  // Index of the entry to hand out next; equal to entries.size() once the search is used up.
  size_t next = 0;
};

void Fill(const FoundEntry& entry, const std::u16string& name, LPWIN32_FIND_DATAW data) {
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = AttributesOf(entry.info, entry.name);
  data->ftCreationTime = ToFileTime(entry.info.st_ctim);
  data->ftLastAccessTime = ToFileTime(entry.info.st_atim);
  data->ftLastWriteTime = ToFileTime(entry.info.st_mtim);
  const uint64_t size = S_ISDIR(entry.info.st_mode) ? 0 : static_cast<uint64_t>(entry.info.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  lstrcpynW(data->cFileName, name.c_str(), MAX_PATH);
}

}  // namespace

namespace {

// True for "r" and "rb"; false for "r+", "rb+" and "wb", which can write.
bool ReadsOnly(const std::string& mode) {
  return !mode.empty() && mode[0] == 'r' && mode.find('+') == std::string::npos;
}

// A read of anything but a regular file could wait for good (a FIFO without a writer, a
// terminal) or never end (a device node), so such a path is refused before it is opened, and the
// open itself does not wait, in case the path was swapped for one in between.
FILE* OpenRegularForReading(const std::string& posix, const std::string& mode) {
  struct stat info {};
  if (stat(posix.c_str(), &info) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = open(posix.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  // The second check is on the open descriptor, which a change of the path can no longer affect.
  // O_NONBLOCK served only the open, so it is taken off before stdio reads from the file.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  FILE* file = fdopen(fd, mode.c_str());
  if (!file) {
    // errno is read before close, which could overwrite it.
    SetLastError(ErrorFromErrno(errno));
    close(fd);
  }
  return file;
}

}  // namespace

FILE* _wfopen(LPCWSTR path, LPCWSTR mode) {
  if (!path || !mode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string posix = alvora::ToPosixPath(path);
  const std::string how = alvora::ToUtf8(mode);
  // Modes that write or update skip the regular-file check and go straight to fopen.
  if (ReadsOnly(how)) return OpenRegularForReading(posix, how);
  FILE* file = std::fopen(posix.c_str(), how.c_str());
  if (!file) SetLastError(ErrorFromErrno(errno));
  return file;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  struct stat info {};
  std::string posix = alvora::ToPosixPath(path);
  if (stat(posix.c_str(), &info) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  size_t slash = posix.find_last_of('/');
  // stat follows a symbolic link, so the attributes are those of its target while the hidden flag
  // comes from the link's own name.
  return AttributesOf(info, slash == std::string::npos ? posix : posix.substr(slash + 1));
}

BOOL DeleteFileW(LPCWSTR path) {
  if (unlink(alvora::ToPosixPath(path).c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, void* /*security*/) {
  if (mkdir(alvora::ToPosixPath(path).c_str(), 0700) != 0) {
    // For mkdir, ENOENT means a missing parent, as only the last folder is made.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL fail_if_exists) {
  const std::string from = alvora::ToPosixPath(existing);
  const std::string to = alvora::ToPosixPath(target);
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  // Written to a temporary beside the target and renamed, so a reader never sees half a copy.
  const std::string temp = to + ".part";
  // The copy keeps the temporary's own mode; the source's mode and times are not carried over.
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    SetLastError(ErrorFromErrno(errno));
    close(in);
    return FALSE;
  }
  char chunk[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // write may take less than it was given: if 40000 of 65536 bytes go out, the next round starts
    // at chunk + 40000 with 25536 left.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, chunk + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The calls below may change errno, so the first failure's value is kept here; it means
  // something only when ok is false.
  int saved = errno;
  close(in);
  // The data is forced to disk before the target name appears, so a crash after the rename does
  // not leave an empty or partial file there. close is checked too, as some file systems report a
  // failed write only then.
  if (ok && fsync(out) != 0) ok = false, saved = errno;
  if (close(out) != 0 && ok) ok = false, saved = errno;
  if (ok && fail_if_exists) {
    // link refuses an existing target in the same step that creates the name, where rename would
    // replace it. Afterwards both names lead to one file, so removing the temporary leaves the
    // target whole.
    if (link(temp.c_str(), to.c_str()) != 0) ok = false, saved = errno;
    unlink(temp.c_str());
  } else if (ok && rename(temp.c_str(), to.c_str()) != 0) {
    ok = false, saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    SetLastError(saved == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(saved));
    return FALSE;
  }
  return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string posix = alvora::ToPosixPath(pattern);
  size_t slash = posix.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : posix.substr(0, slash);
  if (folder.empty()) folder = "/";
  std::string mask = slash == std::string::npos ? posix : posix.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  std::vector<WIN32_FIND_DATAW> entries;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    // A name that is not UTF-8, or too long for cFileName, would be handed out as another name
    // (U+FFFD in place of a byte, cut short) that opens nothing: what cannot be chosen is not
    // offered.
    const std::u16string wide = alvora::FromUtf8(name);
    if (wide.size() >= MAX_PATH || alvora::ToUtf8(wide) != name) continue;
    FoundEntry item{name, {}};
    if (fstatat(dirfd(dir), name.c_str(), &item.info, 0) != 0) continue;
    Fill(item, wide, &entries.emplace_back());
  }
  closedir(dir);
  return alvora::StartListedSearch(std::move(entries), data);
}

HANDLE alvora::StartListedSearch(std::vector<WIN32_FIND_DATAW> entries, LPWIN32_FIND_DATAW data) {
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto found = std::make_shared<FindObject>();
  found->entries = std::move(entries);
  *data = found->entries[found->next++];
  return alvora::RegisterHandle(found);
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  // The shared reference keeps the search alive through this call even if its handle is closed
  // meanwhile.
  auto found = alvora::LookupHandleAs<FindObject>(find);
  if (!found || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (found->next >= found->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = found->entries[found->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The type check comes first because CloseHandle would close any kind of object, such as a
  // thread's handle.
  if (!alvora::LookupHandleAs<FindObject>(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(find);
}
