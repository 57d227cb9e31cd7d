// SPDX-License-Identifier: GPL-3.0-or-later
// Appends one line to $ALVORA_TEST_RECORD: the CLOCK_REALTIME nanoseconds of its start, then its
// arguments after the program name, each in brackets ("[AppRunToHandleNotification]"). With
// $ALVORA_TEST_FDS set, also appends the descriptors it was started with to that file, as one
// line of numbers ("0 1 2"). With $ALVORA_TEST_FAIL_STARTS=N, each of its first N starts (counted
// by the lines of the record) ends as $ALVORA_TEST_FAIL_HOW says: "kill" (SIGKILL) or "exitS"
// (status S). With $ALVORA_TEST_HANG set, it then waits until it is killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

void RecordDescriptors(const char* path) {
  char line[4096] = {};
  int used = 0;
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return;
  // readdir's order is the kernel's: ascending descriptor numbers.
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(folder)) continue;
    if (used < static_cast<int>(sizeof line) - 16) {
      used +=
          std::snprintf(line + used, sizeof line - used, "%s%s", used ? " " : "", entry->d_name);
    }
  }
  closedir(folder);
  line[used++] = '\n';
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  flock(fd, LOCK_EX);
  ssize_t ignored = write(fd, line, static_cast<size_t>(used));
  (void)ignored;
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (const char* fds = std::getenv("ALVORA_TEST_FDS")) RecordDescriptors(fds);
  const char* path = std::getenv("ALVORA_TEST_RECORD");
  if (!path) return 2;
  char line[4096];
  int used = std::snprintf(line, sizeof line, "%lld",
                           static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  for (int i = 1; i < argc && used < static_cast<int>(sizeof line) - 2; ++i) {
    used += std::snprintf(line + used, sizeof line - used, " [%s]", argv[i]);
  }
  used += std::snprintf(line + used, sizeof line - used, "\n");
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  flock(fd, LOCK_EX);
  ssize_t written = write(fd, line, static_cast<size_t>(used));
  close(fd);
  if (const char* fail = std::getenv("ALVORA_TEST_FAIL_STARTS")) {
    int starts = 0;
    if (FILE* record = std::fopen(path, "r")) {
      for (int c; (c = std::fgetc(record)) != EOF;) starts += c == '\n';
      std::fclose(record);
    }
    const char* how = std::getenv("ALVORA_TEST_FAIL_HOW");
    if (starts <= std::atoi(fail) && how) {
      if (std::strcmp(how, "kill") == 0) raise(SIGKILL);
      if (std::strncmp(how, "exit", 4) == 0) return std::atoi(how + 4);
    }
  }
  // An application still at work on its notification, as an alert waiting for its first ring.
  if (std::getenv("ALVORA_TEST_HANG")) {
    for (;;) pause();
  }
  return written == used ? 0 : 1;
}
