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
  // Same folder as the target, because rename cannot cross file systems.
  std::string temporary = path + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The data must be on the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  bool ok = WriteAll(fd, SerializeState(state)) && fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released after a failed write as
  // well.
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

bool LoadState(const std::string& path, State* state) {
  *state = State();
  FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return true;
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  // ParseState assigns its result only on success, so after a failure the empty state set at the
  // top stands.
  if (ParseState(text, state)) return true;
  Log("the state file is not one of ours; kept as " + path + ".bad");
  // Moving the file away keeps the next save from replacing it; an earlier ".bad" file is
  // overwritten.
  rename(path.c_str(), (path + ".bad").c_str());
  return false;
}

}  // namespace alvora::notifyd
