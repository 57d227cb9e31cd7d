// SPDX-License-Identifier: GPL-3.0-or-later
// A disk whose every sync returns late, as a slow SD card or a busy disk does: preloaded into the
// program (LD_PRELOAD), fdatasync and fsync do their work and then wait ALVORA_SLOW_SYNC_MS
// (500 when unset) before they come back. Only in the program itself (alvora): the service and
// the tools it is preloaded into beside it keep their own pace. The wait comes after the call,
// as strace's delay_exit would put it, so what reached the disk is the same.
#include <dlfcn.h>
#include <errno.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

extern "C" char* program_invocation_short_name;

namespace {

using SyncCall = int (*)(int);

long DelayMs() {
  static const long delay = [] {
    if (std::strcmp(program_invocation_short_name, "alvora") != 0) return 0L;
    const char* text = std::getenv("ALVORA_SLOW_SYNC_MS");
    return text ? std::strtol(text, nullptr, 10) : 500L;
  }();
  return delay;
}

int SlowSync(const char* name, int fd) {
  static SyncCall calls[2] = {};
  SyncCall& call = calls[name[1] == 'd' ? 0 : 1];
  if (!call) call = reinterpret_cast<SyncCall>(dlsym(RTLD_NEXT, name));
  const int result = call ? call(fd) : (errno = ENOSYS, -1);
  const int saved = errno;
  if (const long ms = DelayMs(); ms > 0) {
    timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  errno = saved;
  return result;
}

}  // namespace

extern "C" int fdatasync(int fd) {
  return SlowSync("fdatasync", fd);
}

extern "C" int fsync(int fd) {
  return SlowSync("fsync", fd);
}
