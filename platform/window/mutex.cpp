// Named mutexes as lock files in the private runtime folder. Every open handle holds a shared
// flock on the name's file, so the kernel releases it with the handle or the process; "another
// handle exists" is "an exclusive lock cannot be had". A second file serialises the test with the
// taking of the shared lock, so two processes starting together cannot both see themselves first.
#include "platform/window/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/kernel_object.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace alvora {
namespace {

class NamedMutex : public KernelObject {
 public:
  explicit NamedMutex(int fd) : fd_(fd) {}
  ~NamedMutex() override {
    if (fd_ >= 0) close(fd_);  // drops the shared lock
  }
  DWORD Wait(DWORD /*milliseconds*/) override { return WAIT_FAILED; }

 private:
  int fd_;
};

class Unnamed : public KernelObject {
 public:
  DWORD Wait(DWORD /*milliseconds*/) override { return WAIT_FAILED; }
};

// Any text may name a mutex: everything but letters, digits, '_', '-' and '.' is escaped, so a
// name never reaches outside the folder or collides with another name.
std::string FileName(const std::u16string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string utf8 = ToUtf8(name);
  std::string out = "mutex-";
  for (unsigned char c : utf8) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || c == '.';
    if (plain && !(c == '.' && out.size() == 6)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int Flock(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace
}  // namespace alvora

HANDLE CreateMutexW(void* /*security*/, BOOL initial_owner, LPCWSTR name) {
  if (initial_owner) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!name || !name[0]) {
    SetLastError(0);
    return alvora::RegisterHandle(std::make_shared<alvora::Unnamed>());
  }
  std::u16string text(name);
  if (text.size() > MAX_PATH) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::string folder = alvora::RuntimeDir();
  if (folder.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string path = folder + "/" + alvora::FileName(text);
  int guard = alvora::OpenLockFile(path + ".guard");
  int fd = alvora::OpenLockFile(path);
  if (guard < 0 || fd < 0 || alvora::Flock(guard, LOCK_EX) != 0) {
    if (guard >= 0) close(guard);
    if (fd >= 0) close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  bool first = alvora::Flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Shared while the guard is held: the exclusive lock of a first opener becomes shared without a
  // moment in which a second opener could find the name free.
  bool held = alvora::Flock(fd, LOCK_SH) == 0;
  close(guard);  // releases the guard's lock
  if (!held) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE handle = alvora::RegisterHandle(std::make_shared<alvora::NamedMutex>(fd));
  SetLastError(first ? 0 : ERROR_ALREADY_EXISTS);
  return handle;
}
