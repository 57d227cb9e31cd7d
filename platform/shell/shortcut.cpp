// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/shortcut.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

bool HasControlCharacter(const std::u16string& text) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// Where a double-quoted word that opens at `open` may end: at a double quote followed by a blank
// or by the end of the text. A double quote inside a word ("\home\q"uote\alvora") is part of it,
// since a path here may hold one.
std::vector<size_t> ClosingQuotes(const std::u16string& target, size_t open) {
  std::vector<size_t> ends;
  for (size_t at = target.find(u'"', open + 1); at != std::u16string::npos;
       at = target.find(u'"', at + 1)) {
    if (at + 1 == target.size() || target[at + 1] == u' ') ends.push_back(at);
  }
  return ends;
}

bool NamesFile(const std::u16string& program) {
  struct stat info {};
  return stat(alvora::ToPosixPath(program.c_str()).c_str(), &info) == 0;
}

// The target's words: a word in double quotes runs to its closing quote, blanks included; any
// other word runs to the next blank. The program's path may itself hold a double quote and a
// blank ("\home\a" b\alvora"): of the places its quotes could close, the first that names an
// existing file is taken.
std::vector<std::u16string> SplitTarget(const std::u16string& target) {
  std::vector<std::u16string> words;
  size_t at = 0;
  while (at < target.size()) {
    if (target[at] == u' ') {
      ++at;
      continue;
    }
    std::u16string word;
    if (target[at] == u'"') {
      const std::vector<size_t> ends = ClosingQuotes(target, at);
      size_t end = ends.empty() ? target.size() : ends.front();
      if (words.empty()) {
        for (size_t candidate : ends) {
          if (NamesFile(target.substr(at + 1, candidate - at - 1))) {
            end = candidate;
            break;
          }
        }
      }
      word = target.substr(at + 1, end - at - 1);
      at = end == target.size() ? end : end + 1;
    } else {
      const size_t end = target.find(u' ', at);
      word = target.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
      at = end == std::u16string::npos ? target.size() : end;
    }
    words.push_back(word);
  }
  return words;
}

// One argument of Exec: in double quotes with " ` $ \ escaped (the quoting rule), then every
// backslash doubled (the string rule, applied before quoting when the entry is read), and % as
// %% so that nothing is taken for a field code.
std::string ExecArgument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$')
      out += "\\\\";
    else if (c == '\\')
      out += "\\\\\\";
    else if (c == '%')
      out += '%';
    out += c;
  }
  return out + "\"";
}

std::string StringValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

DWORD Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

namespace {

// Whether the entry at path already holds exactly that text with the mode it would get: then
// nothing needs writing (each interactive start makes its shortcut again, and an fsync on the way
// to the first frame waits on the disk).
bool HoldsAlready(const std::string& path, const std::string& entry) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) == 0644 &&
              static_cast<size_t>(info.st_size) == entry.size();
  if (same) {
    std::string text(entry.size(), '\0');
    same = read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && text == entry;
  }
  close(fd);
  return same;
}

}  // namespace

DWORD SHCreateShortcut(LPWSTR shortcut, LPWSTR target) {
  if (!shortcut || !target) return Fail(ERROR_INVALID_PARAMETER);
  const std::u16string target_text = target;
  const std::u16string shortcut_text = shortcut;
  if (HasControlCharacter(target_text) || HasControlCharacter(shortcut_text))
    return Fail(ERROR_INVALID_PARAMETER);
  const std::vector<std::u16string> words = SplitTarget(target_text);
  if (words.empty() || words[0].empty()) return Fail(ERROR_INVALID_PARAMETER);

  std::string path = alvora::ToPosixPath(shortcut);
  const size_t slash = path.rfind('/');
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".lnk") == 0)
    name.resize(name.size() - 4);
  if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);
  path = folder + name + ".desktop";

  const std::string program = alvora::ToPosixPath(words[0].c_str());
  std::string exec = ExecArgument(program);
  for (size_t i = 1; i < words.size(); ++i) exec += " " + ExecArgument(alvora::ToUtf8(words[i]));
  // TryExec: once the program is gone (its package removed), the desktop ignores the entry
  // instead of trying to start nothing at every login. An entry written before it had the key
  // differs from this text and is written again.
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      StringValue(name) +
      "\n"
      "TryExec=" +
      StringValue(program) +
      "\n"
      "Exec=" +
      exec +
      "\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "X-GNOME-Autostart-enabled=true\n";

  if (HoldsAlready(path, entry)) return TRUE;
  // Written beside the entry and renamed over it: a reader sees the old entry or the new one.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0)
    return Fail(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_WRITE_FAULT);
  bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, entry) && fsync(fd) == 0;
  const int write_error = errno;
  if (close(fd) != 0) written = false;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = written ? errno : write_error;
    unlink(temporary.c_str());
    return Fail(error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
  }
  return TRUE;
}
