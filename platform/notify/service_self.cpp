// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_self.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/notify/service_store.h"

// Detects that the service's own executable was replaced or removed, and carries the open
// descriptors and state over to the program run in its place. SelfWatch records path, device and
// inode at Begin; EventIn filters inotify buffers, and Look compares the path with that record.
// ExecuteInPlace stores the text of EncodeHandOver in a memory file and passes its descriptor
// number in the arguments; ReceiveHandOver reads that text and has DecodeHandOver rebuild the
// HandOver. Encoder and decoder must agree on header, tags and field order.
extern char** environ;

namespace alvora::notifyd {
namespace {

constexpr char kHandOverHeader[] = "alvora-notifyd hand-over 1";

bool SetCloseOnExec(int fd, bool on) {
  int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFD, on ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC) == 0;
}

}  // namespace

bool SelfWatch::Begin(int inotify_fd) {
  char link[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", link, sizeof link - 1);
  struct stat running {};
  if (length <= 0 || stat("/proc/self/exe", &running) != 0) return false;
  path_.assign(link, static_cast<size_t>(length));
  const size_t slash = path_.rfind('/');
  if (slash == std::string::npos) return false;
  name_ = path_.substr(slash + 1);
  device_ = running.st_dev;
  inode_ = running.st_ino;
  // For "/usr/bin/x" the folder is "/usr/bin" and the name "x"; for "/x" the part before the slash
  // is empty, so the root is named outright.
  const std::string dir = slash == 0 ? "/" : path_.substr(0, slash);
  // An upgrade renames a new file over it (or unlinks it and writes a new one); a removal unlinks
  // it; a postinst changes its capabilities. Other files of the folder change rarely.
  watch_ = inotify_add_watch(inotify_fd, dir.c_str(),
                             IN_ONLYDIR | IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE | IN_ATTRIB |
                                 IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF);
  return watch_ >= 0;
}

bool SelfWatch::EventIn(const char* buffer, ssize_t length) const {
  bool relevant = false;
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    // An overflow means events were lost and carries wd -1, so it counts whatever the watch. A
    // zero len marks an event of the folder itself.
    if ((event->mask & IN_Q_OVERFLOW) ||
        (watch_ >= 0 && event->wd == watch_ && (event->len == 0 || name_ == event->name))) {
      relevant = true;
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return relevant;
}

SelfWatch::Fate SelfWatch::Look(bool wakes_machine) const {
  if (path_.empty()) return Fate::kSame;
  struct stat now {};
  if (stat(path_.c_str(), &now) != 0) {
    // Other errors, such as EACCES, do not prove the file gone, so they count as no change.
    return errno == ENOENT || errno == ENOTDIR ? Fate::kRemoved : Fate::kSame;
  }
  if (now.st_dev == device_ && now.st_ino == inode_) {
    // With size 0, getxattr returns the attribute's length without copying it; a missing attribute
    // gives -1 and so kSame.
    return !wakes_machine && getxattr(path_.c_str(), "security.capability", nullptr, 0) > 0
               ? Fate::kReplaced
               : Fate::kSame;
  }
  if (!S_ISREG(now.st_mode) || access(path_.c_str(), X_OK) != 0) return Fate::kRemoved;
  return Fate::kReplaced;
}

std::string EncodeHandOver(const HandOver& handed) {
  std::ostringstream out;
  out << kHandOverHeader << "\n";
  out << "lock " << handed.lock_fd << "\n";
  out << "listen " << handed.listen_fd << "\n";
  out << "unsaved " << handed.unsaved << " " << handed.unsaved_claimed << " "
      << handed.unsaved_errno << "\n";
  for (const HandOver::Run& run : handed.runs) {
    out << "run " << run.handle << " " << run.pid << " " << run.starts << " " << run.retry_in_ms
        << "\n";
  }
  // The state goes last because it spans many lines: the decoder takes everything after the
  // "state" line as its text.
  out << "state\n" << SerializeState(handed.state);
  return out.str();
}

bool DecodeHandOver(const std::string& text, HandOver* handed) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHandOverHeader) return false;
  HandOver result;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "state") {
      std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!ParseState(rest, &result.state)) return false;
      // SerializeState leaves out started, so it is rebuilt from the runs, which must therefore
      // precede the state. A run waiting for a retry (pid -1) counts too.
      for (Notification& n : result.state.notifications) {
        for (const HandOver::Run& run : result.runs)
          n.started = n.started || run.handle == n.handle;
      }
      if (result.lock_fd < 0 || result.listen_fd < 0) return false;
      *handed = std::move(result);
      return true;
    }
    bool ok = false;
    if (tag == "lock") {
      ok = static_cast<bool>(fields >> result.lock_fd);
    } else if (tag == "listen") {
      ok = static_cast<bool>(fields >> result.listen_fd);
    } else if (tag == "unsaved") {
      ok = static_cast<bool>(fields >> result.unsaved >> result.unsaved_claimed >>
                             result.unsaved_errno);
    } else if (tag == "run") {
      HandOver::Run run;
      ok = static_cast<bool>(fields >> run.handle >> run.pid >> run.starts >> run.retry_in_ms);
      if (ok) result.runs.push_back(run);
    }
    // Unlike a damaged state line, which ParseState skips, an unknown tag or unreadable field here
    // rejects the whole hand-over, leaving *handed untouched.
    if (!ok) return false;
  }
  return false;
}

void ExecuteInPlace(const std::string& path, const HandOver& handed) {
  const int memory = memfd_create("alvora-notifyd-hand-over", 0);  // inherited on purpose
  if (memory < 0) return;
  const std::string text = EncodeHandOver(handed);
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t wrote = write(memory, text.data() + done, text.size() - done);
    ok = wrote > 0 || (wrote < 0 && errno == EINTR);
    if (wrote > 0) done += static_cast<size_t>(wrote);
  }
  // The file offset survives execve, so without the rewind the new program would start reading at
  // the end and get nothing.
  if (ok && lseek(memory, 0, SEEK_SET) == 0 && SetCloseOnExec(handed.lock_fd, false) &&
      SetCloseOnExec(handed.listen_fd, false)) {
    const std::string fd = std::to_string(memory);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--resume"),
                    const_cast<char*>(fd.c_str()), nullptr};
    execve(path.c_str(), argv, environ);
  }
  // Reached only on failure. The clean-up calls may change errno, so the cause is kept for the
  // caller; close-on-exec returns so that programs started later do not inherit the lock and
  // socket.
  const int error = errno;
  SetCloseOnExec(handed.lock_fd, true);
  SetCloseOnExec(handed.listen_fd, true);
  close(memory);
  errno = error;
}

bool ReceiveHandOver(int fd, HandOver* handed) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (!DecodeHandOver(text, handed)) return false;
  // ExecuteInPlace cleared these flags so the descriptors would survive execve; they are set again
  // before this process starts programs of its own.
  SetCloseOnExec(handed->lock_fd, true);
  SetCloseOnExec(handed->listen_fd, true);
  return true;
}

}  // namespace alvora::notifyd
