// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/paths.h"
#include "platform/notify/service_localtime.h"

namespace alvora::notifyd {
namespace {

// Turns the service's state into a line-based text and back, and keeps that text in a file. Saving
// runs the state through SerializeState and WriteAll into a temporary file that then takes the
// real name; loading reads the whole file and hands it to ParseState. Application paths and
// arguments go through Escape on the way out and Unescape on the way in, so a record stays one
// line of space-separated fields. Nothing is remembered between calls: the caller passes the path
// and the state each time.
constexpr char kHeader[] = "alvora-notifyd state 1";

// Texts are written after '=' with bytes that would split a line or a field as %XX.
std::string Escape(const std::string& text) {
  // Empty arguments come out as a lone "=", which is still a field; without the mark the line
  // would read as one field short and be skipped as damaged.
  std::string out = "=";
  for (unsigned char c : text) {
    // c is unsigned, so UTF-8 bytes from 0x80 up pass unchanged. "/opt/my app" becomes
    // "=/opt/my%20app", and "50%" becomes "=50%25".
    if (c <= ' ' || c == '%' || c == 0x7f) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Takes only the capital digits that Escape writes; a lower-case one gives -1 and so makes the
// whole field invalid.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& field, std::string* text) {
  if (field.empty() || field[0] != '=') return false;
  std::string out;
  for (size_t i = 1; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Both digits must lie inside the field: in "=a%2" the '%' is at 2 and the size is 4, so 4 < 4
    // fails and the field is refused.
    int high = i + 2 < field.size() ? HexDigit(field[i + 1]) : -1;
    int low = i + 2 < field.size() ? HexDigit(field[i + 2]) : -1;
    // %00 is refused too, as a zero byte would cut the text short wherever it is used as a C
    // string.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  *text = out;
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than it was given, so each round goes on from done.
    ssize_t written = write(fd, data.data() + done, data.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

void Log(const std::string& text) {
  std::fprintf(stderr, "alvora-notifyd: %s\n", text.c_str());
}

}  // namespace

std::string StateFilePath() {
  return StateHomeDir() + "/alvora/notifyd.state";
}

std::string LogFilePath() {
  return StateHomeDir() + "/alvora/notifyd.log";
}

std::string SerializeState(const State& state) {
  std::ostringstream out;
  out << kHeader << "\n";
  out << "next " << state.next_handle << "\n";
  for (const Notification& n : state.notifications) {
    // The 'T' keeps the reading free of a space, which would split it into two fields. The due
    // instant is not written, since it depends on the zone: after loading it is 0 until it is
    // computed again.
    out << "n " << n.handle << " " << n.kind << " " << FormatReading(n.due_local, 'T') << " "
        << n.requested << " " << Escape(n.application) << " " << Escape(n.arguments) << "\n";
  }
  for (const Registration& r : state.registrations) {
    out << "e " << r.event << " " << Escape(r.application) << "\n";
  }
  out << "end\n";
  return out.str();
}

bool ParseState(const std::string& text, State* state) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  State result;
  std::unordered_set<uint32_t> handles;  // a file may hold thousands: one look-up each
  // Whole fields, and nothing after them: a line that says more than its kind was not written by
  // us and is skipped whole.
  auto complete = [](std::istringstream& fields) {
    std::string rest;
    return !(fields >> rest);
  };
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "end") break;
    bool ok = false;
    if (tag == "next") {
      uint32_t next = 0;
      // A zero or unreadable number leaves next_handle at its default of 1.
      ok = static_cast<bool>(fields >> next) && next != 0 && complete(fields);
      if (ok) result.next_handle = next;
    } else if (tag == "n") {
      Notification n;
      std::string reading, application, arguments;
      ok = static_cast<bool>(fields >> n.handle >> n.kind >> reading >> n.requested >>
                             application >> arguments) &&
           complete(fields) && n.handle != 0 && n.handle != UINT32_MAX &&  // never handles
           ParseReading(reading, &n.due_local) && Unescape(application, &n.application) &&
           Unescape(arguments, &n.arguments) && !n.application.empty();
      // The handle is recorded only for a line that passed every check, so a damaged line cannot
      // take it from a good one further down.
      if (ok && !handles.insert(n.handle).second) {
        // Two notifications under one handle cannot both be pending: the first stays.
        Log("skipping a line of the state file whose handle is taken: " + line);
        continue;
      }
      if (ok) result.notifications.push_back(n);
    } else if (tag == "e") {
      Registration r;
      std::string application;
      ok = static_cast<bool>(fields >> r.event >> application) && complete(fields) &&
           Unescape(application, &r.application) && !r.application.empty();
      if (ok && std::any_of(result.registrations.begin(), result.registrations.end(),
                            [&](const Registration& kept) {
                              return kept.event == r.event && kept.application == r.application;
                            })) {
        Log("skipping a repeated registration in the state file: " + line);
        continue;
      }
      if (ok) result.registrations.push_back(r);
    }
    // An empty line or an unknown tag also ends up here, because ok was never set.
    if (!ok) Log("skipping a damaged line of the state file: " + line);
  }
  *state = std::move(result);
  return true;
}

bool SaveState(const std::string& path, const State& state) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (!MakeDirs(dir, 0700)) return false;
  std::string temporary = path + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, SerializeState(state)) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself must reach the disk before the client hears "done".
  int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Not ours to trust: another user's, or open to others' writes.
std::string ForeignReason(const struct stat& info) {
  if (info.st_uid != getuid()) {
    return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  if ((info.st_mode & 022) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("others may write into it (mode ") + mode + ")";
  }
  return {};
}

}  // namespace

StateFile ReadStateFile(const std::string& path, std::string* text, std::string* why) {
  text->clear();
  why->clear();
  // No link is followed and nothing blocks: a pipe in its place would never answer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return StateFile::kMissing;
    struct stat link {};
    if (errno == ELOOP && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      *why = "it is a symbolic link";
      return StateFile::kAside;
    }
    *why = std::strerror(errno);
    return StateFile::kError;
  }
  struct stat info {};
  StateFile result = StateFile::kRead;
  if (fstat(fd, &info) != 0) {
    *why = std::strerror(errno);
    result = StateFile::kError;
  } else if (!S_ISREG(info.st_mode)) {
    *why = "it is " + KindOf(info.st_mode);
    result = StateFile::kAside;
  } else if (info.st_size > static_cast<off_t>(kMaxStateBytes)) {
    *why = "it is larger (" + std::to_string(info.st_size) + " bytes) than any state file";
    result = StateFile::kAside;
  } else {
    char buffer[65536];
    for (;;) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *why = std::strerror(errno);
        result = StateFile::kError;
        break;
      }
      if (got == 0) break;
      text->append(buffer, static_cast<size_t>(got));
      // It may grow while it is read: the bound holds for what is read, not for what fstat said.
      if (text->size() > kMaxStateBytes) {
        *why = "it is larger than any state file";
        result = StateFile::kAside;
        break;
      }
    }
  }
  close(fd);
  if (result != StateFile::kRead) text->clear();
  return result;
}

std::string StateRefusal(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  struct stat info {};
  // A link to a folder of the user's own (the state moved to another disk) is followed: what
  // counts is who may write into the folder the lines are read from.
  if (stat(dir.c_str(), &info) != 0) return {};  // not made yet: it will be made private
  if (!S_ISDIR(info.st_mode)) return {};         // no state can be kept there; the write says why
  if (std::string reason = ForeignReason(info); !reason.empty()) return reason;
  // The file itself, unless it is not a regular file at all: that is only moved aside.
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    if (std::string reason = ForeignReason(info); !reason.empty())
      return "its file " + path + ": " + reason;
  }
  return {};
}

std::string StateRefusalLine(const std::string& path, const std::string& reason) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  return "alvora-notifyd: refusing the state folder " + dir + ": " + reason +
         ". Nothing can be scheduled until it is removed or made private (chmod 700, owned by "
         "you, and so its files), or XDG_STATE_HOME names a private folder.";
}

bool LoadState(const std::string& path, State* state) {
  *state = State();
  std::string text;
  std::string why;
  switch (ReadStateFile(path, &text, &why)) {
    case StateFile::kMissing:
      return true;
    case StateFile::kError:  // moved aside all the same: the next write must not replace it
    case StateFile::kAside:
      break;
    case StateFile::kRead:
      if (ParseState(text, state)) return true;
      why = "it is not one of ours";
      break;
  }
  // A name that is taken (a folder of that name) is not overwritten: the next free one is used.
  std::string aside = path + ".bad";
  for (int n = 1; rename(path.c_str(), aside.c_str()) != 0 && n <= 9; ++n) {
    aside = path + ".bad." + std::to_string(n);
  }
  const int error = errno;
  struct stat left {};
  if (lstat(path.c_str(), &left) == 0) {
    Log("the state file " + path + " cannot be read: " + why + "; it cannot be moved aside (" +
        std::strerror(error) + "); starting empty");
  } else {
    Log("the state file " + path + " cannot be read: " + why + "; kept as " + aside +
        ", starting empty");
  }
  return false;
}

}  // namespace alvora::notifyd
