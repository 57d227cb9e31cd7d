// SPDX-License-Identifier: GPL-3.0-or-later
// Named mutexes as lock files in the private runtime folder. Every open handle holds a shared
// flock on the name's file, so the kernel releases it with the handle or the process; "another
// handle exists" is "an exclusive lock cannot be had". A second file serialises the test with the
// taking of the shared lock, so two processes starting together cannot both see themselves first.
#include "platform/window/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/kernel_object.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/thread.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

int OpenLockFile(const std::string& path);
int Flock(int fd, int operation);

// Ownership is an exclusive flock on a third file, taken by the owning handle: the kernel drops it
// when the owner closes the handle or its process ends, so a killed owner never leaves the name
// locked (where the platform would report WAIT_ABANDONED, the next waiter simply owns it).
class NamedMutex : public KernelObject {
 public:
  NamedMutex(int fd, std::string owner_path) : fd_(fd), owner_path_(std::move(owner_path)) {}
  ~NamedMutex() override {
    if (owner_fd_ >= 0) close(owner_fd_);
    if (fd_ >= 0) close(fd_);  // drops the shared lock
  }

  // Polls for ownership. A thread with windows keeps handling what other processes send to them
  // meanwhile (the platform's plain wait would not): the owner may be a background role that is
  // itself waiting for this window to answer, and neither may lock the other up.
  DWORD Wait(DWORD milliseconds) override {
    const DWORD self = GetCurrentThreadId();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::lock_guard guard(lock_);
        if (owner_fd_ < 0) owner_fd_ = OpenLockFile(owner_path_);
        if (owner_fd_ < 0) return WAIT_FAILED;
        if (recursion_ > 0 && owner_thread_ == self) {
          ++recursion_;
          return WAIT_OBJECT_0;
        }
        // One open file holds one flock, whichever thread asks: another thread of this process
        // that owns the name is told apart here.
        if (recursion_ == 0) {
          if (Flock(owner_fd_, LOCK_EX | LOCK_NB) == 0) {
            owner_thread_ = self;
            recursion_ = 1;
            return WAIT_OBJECT_0;
          }
          if (errno != EWOULDBLOCK) return WAIT_FAILED;
        }
      }
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      if (milliseconds != INFINITE && waited.count() >= milliseconds) return WAIT_TIMEOUT;
      HandleSentMessages(*CurrentQueue());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  bool Release() {
    std::lock_guard guard(lock_);
    if (recursion_ == 0 || owner_thread_ != GetCurrentThreadId()) return false;
    if (--recursion_ == 0) Flock(owner_fd_, LOCK_UN);
    return true;
  }

 private:
  int fd_;
  std::string owner_path_;
  std::mutex lock_;
  int owner_fd_ = -1;
  DWORD owner_thread_ = 0;
  int recursion_ = 0;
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

// An opener holds the guard only for the moment of its test below. One stopped there (SIGSTOP, a
// debugger, a frozen cgroup) must not stop every later opener, the alert among them: after the
// bound the name is opened without the guard, which only risks that two openers at that same
// moment both see themselves first.
constexpr int kGuardWaitMs = 250;

// Tries the lock until the bound passes; false with errno EWOULDBLOCK when it is still held then.
bool FlockWithin(int fd, int operation, int bound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  for (;;) {
    if (Flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool TakeGuard(int fd) {
  return FlockWithin(fd, LOCK_EX, kGuardWaitMs);
}

// The name's own file is held exclusively by an opener only for the moment of its test, under the
// guard. Any longer hold is not a handle of the program's (a stopped opener, or any process at all
// that took the file: `flock -x` on it), and waiting it out would hold back every opener, the
// alert's ring among them, for as long as it lasts. After this bound the name counts as held, and
// the handle goes without the shared lock: ownership lives on the owner file and is unaffected.
constexpr int kSharedWaitMs = 250;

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
  if (guard < 0 || fd < 0) {
    if (guard >= 0) close(guard);
    if (fd >= 0) close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  alvora::TakeGuard(guard);
  bool first = alvora::Flock(fd, LOCK_EX | LOCK_NB) == 0;
  // Shared while the guard is held: the exclusive lock of a first opener becomes shared without a
  // moment in which a second opener could find the name free.
  bool held = alvora::FlockWithin(fd, LOCK_SH, alvora::kSharedWaitMs);
  const bool taken_elsewhere = !held && errno == EWOULDBLOCK;
  close(guard);  // releases the guard's lock
  if (!held && !taken_elsewhere) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (taken_elsewhere) {
    std::fprintf(stderr,
                 "alvora: %s is held by another process beyond %d ms; taking it as held and "
                 "going on\n",
                 path.c_str(), alvora::kSharedWaitMs);
  }
  HANDLE handle = alvora::RegisterHandle(std::make_shared<alvora::NamedMutex>(fd, path + ".owner"));
  SetLastError(first && held ? 0 : ERROR_ALREADY_EXISTS);
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto named = alvora::LookupHandleAs<alvora::NamedMutex>(mutex);
  if (!named) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!named->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
