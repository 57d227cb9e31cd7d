// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/desktop_open.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include "platform/base/paths.h"
#include "platform/base/spawn.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

// Finds the program the user's desktop has set for a MIME type and starts it on a URL without
// waiting for it. OpenWithDefaultApplication walks the mimeapps.list files in order of precedence,
// turns each listed id into an installed desktop entry, and builds an argument vector from that
// entry's Exec line. A step that yields nothing, or a program that does not start, moves the
// search on to the next id, and xdg-open is the last resort. The helpers report failure as an
// empty result, so the walk needs no error codes until SpawnDetached sets errno.
std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::stringstream in(text);
  while (std::getline(in, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// An XDG list of folders: the variable's absolute entries, else the default.
std::vector<std::string> FolderList(const char* variable, const char* fallback) {
  // An unset and an empty variable both take the fallback. Relative entries are dropped, so a
  // variable holding nothing but relative folders gives an empty list, not the fallback.
  std::vector<std::string> folders;
  const char* value = std::getenv(variable);
  for (const std::string& folder : SplitList(value && *value ? value : fallback, ':'))
    if (folder[0] == '/') folders.push_back(folder);
  return folders;
}

// Changes ASCII letters only, so the result does not depend on the process locale.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The key=value lines of one group of an XDG ini file; later duplicates are ignored, as the
// format asks.
std::vector<std::pair<std::string, std::string>> ReadGroup(const std::string& path,
                                                           const std::string& group) {
  // A file that cannot be opened gives no lines and so an empty list, which lets callers pass
  // paths that may not exist.
  std::vector<std::pair<std::string, std::string>> entries;
  std::ifstream file(path);
  std::string line;
  bool inside = false;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // The whole line must match, so "[Desktop Action new]" ends the "Desktop Entry" group.
      // Without this its own Exec and Name could be taken for the main ones.
      inside = line == "[" + group + "]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inside || equals == std::string::npos) continue;
    // Blanks around the equals sign are not part of key or value: "Type = Application" becomes
    // "Type" and "Application". A localized key such as "Name[de]" stays a key of its own.
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t start = equals + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    bool seen = false;
    for (const auto& entry : entries) seen = seen || entry.first == key;
    if (!seen) entries.emplace_back(key, line.substr(start));
  }
  return entries;
}

// A missing key and an empty value look the same to the caller; both give an empty string.
std::string Value(const std::vector<std::pair<std::string, std::string>>& entries,
                  const std::string& key) {
  for (const auto& entry : entries)
    if (entry.first == key) return entry.second;
  return {};
}

// The mimeapps.list files in the order the XDG rules read them.
std::vector<std::string> MimeAppsLists() {
  // With XDG_CURRENT_DESKTOP set to "ubuntu:GNOME", each folder contributes ubuntu-mimeapps.list,
  // gnome-mimeapps.list and then mimeapps.list. The names are lowered because the files are named
  // in lower case.
  std::vector<std::string> desktops;
  if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"))
    for (const std::string& name : SplitList(current, ':')) desktops.push_back(Lower(name));
  std::vector<std::string> folders{ConfigHomeDir()};
  for (const std::string& folder : FolderList("XDG_CONFIG_DIRS", "/etc/xdg"))
    folders.push_back(folder);
  folders.push_back(DataHomeDir() + "/applications");
  for (const std::string& folder : FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    folders.push_back(folder + "/applications");
  std::vector<std::string> lists;
  for (const std::string& folder : folders) {
    for (const std::string& desktop : desktops)
      lists.push_back(folder + "/" + desktop.c_str() + "-mimeapps.list");
    lists.push_back(folder + "/mimeapps.list");
  }
  return lists;
}

// The installed desktop entry of that id: applications/ of the data folders, where an id's "-"
// may stand for a subfolder ("kde-konqueror.desktop" in applications/kde/).
std::string FindDesktopEntry(const std::string& id) {
  // An id is a bare file name. Subfolders are reached only through the dash replacement below, so
  // one that already holds a slash is refused.
  if (id.empty() || id.find('/') != std::string::npos) return {};
  std::vector<std::string> folders{DataHomeDir()};
  for (const std::string& folder : FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    folders.push_back(folder);
  for (const std::string& folder : folders) {
    std::string relative = id;
    // Dashes become slashes one at a time from the left: "a-b-c.desktop" is tried as itself, then
    // as "a/b-c.desktop", then as "a/b/c.desktop". Each folder starts again from the unchanged id,
    // so all spellings in an earlier folder win over any in a later one.
    for (;;) {
      std::string path = folder + "/applications/";
      path += relative;
      struct stat info {};
      if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
      const size_t dash = relative.find('-');
      if (dash == std::string::npos) break;
      relative[dash] = '/';
    }
  }
  return {};
}

// The entry's string escapes (\s \n \t \r \\), which come before the Exec quoting.
std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t at = 0; at < value.size(); ++at) {
    // A backslash at the very end has nothing to escape and is kept. Before a character without a
    // special meaning the backslash goes and the character stays.
    if (value[at] != '\\' || at + 1 == value.size()) {
      out += value[at];
      continue;
    }
    const char next = value[++at];
    out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return out;
}

// The command for url from a desktop entry, or empty when the entry cannot take it.
std::vector<std::string> CommandFor(const std::string& entry_path, const std::string& url) {
  const auto entry = ReadGroup(entry_path, "Desktop Entry");
  // Empty here means "try the next id", so a hidden entry does not end the search.
  if (Value(entry, "Hidden") == "true" || Value(entry, "Type") != "Application") return {};
  const std::vector<std::string> words = SplitExecLine(Value(entry, "Exec"));
  if (words.empty()) return {};
  const QUrl parsed(QString::fromStdString(url));
  const std::string local = parsed.isLocalFile() ? parsed.toLocalFile().toStdString() : "";
  std::vector<std::string> command;
  bool placed = false;
  // Codes are expanded after the line was split into words, so a URL or path with blanks stays one
  // argument and its quotes are not interpreted.
  for (const std::string& word : words) {
    std::string out;
    bool dropped = false;
    for (size_t at = 0; at < word.size(); ++at) {
      if (word[at] != '%' || at + 1 == word.size()) {
        out += word[at];
        continue;
      }
      const char code = word[++at];
      if (code == '%') {
        out += '%';
      } else if (code == 'u' || code == 'U') {
        out += url;
        placed = true;
      } else if (code == 'f' || code == 'F') {
        if (local.empty()) return {};  // a program for files alone cannot take a web address
        out += local;
        placed = true;
      } else if (code == 'k') {
        out += entry_path;
      } else if (code == 'c') {
        // Only a word that is nothing but the code is removed whole. Inside a longer word an
        // unknown code vanishes and the rest of the word is kept.
        out += Value(entry, "Name");
      } else if (word.size() == 2) {
        dropped = true;  // %i, %d and the deprecated codes stand alone and are removed
      }
    }
    if (!dropped) command.push_back(out);
  }
  if (command.empty() || command[0].empty()) return {};
  // An Exec line of just "viewer" becomes "viewer", url. Without this the program would start with
  // nothing to open.
  if (!placed) command.push_back(url);
  return command;
}

// The installed entries whose MimeType list holds mime_type, the user's own first and each id
// once (an entry of the user's folder hides the system's of the same name), in name order.
std::vector<std::string> EntriesDeclaring(const std::string& mime_type) {
  std::vector<std::string> folders{DataHomeDir() + "/applications"};
  for (const std::string& folder : FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
    folders.push_back(folder + "/applications");
  std::vector<std::string> seen;
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
          names.push_back(name);
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      std::string path = folder + "/";
      path += name;
      const auto entry = ReadGroup(path, "Desktop Entry");
      for (const std::string& type : SplitList(Value(entry, "MimeType"), ';')) {
        if (type == mime_type) {
          found.push_back(path);
          break;
        }
      }
    }
  }
  return found;
}

void ReapLater(pid_t child) {
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// xdg-open answers 0 once a program took the URL and nonzero when it found none (3: no tool for
// this desktop, 4: the action failed), mostly within a fraction of a second. On a desktop without
// its own opener it runs the browser in the foreground, so one still running at the bound has
// found a program: the call does not wait for the browser, nor tell of a failure that did not
// happen. Meanwhile the window thread keeps serving its queue (the other instances' requests,
// timers, painting); the user's input waits for the answer, so a second F1 cannot start a second
// opener in between.
constexpr auto kXdgOpenAnswerBound = std::chrono::seconds(3);

void ServeWhileWaiting() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread()) {
    AttachQueuePump();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool OpenThroughXdgOpen(const std::string& url) {
  pid_t child = -1;
  const int failed = SpawnDetachedProcess({"xdg-open", url}, true, &child);
  if (failed != 0) {
    errno = failed;
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kXdgOpenAnswerBound;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
      errno = ENOENT;
      return false;
    }
    if (done < 0 && errno != EINTR) return true;  // not ours to watch any more: it did start
    if (std::chrono::steady_clock::now() >= until) {
      ReapLater(child);
      return true;
    }
    ServeWhileWaiting();
  }
}

}  // namespace

std::vector<std::string> SplitExecLine(const std::string& exec) {
  // The order matters: in a quoted word the file's \\$ is first reduced to \$ here, and the quote
  // rules below then turn that into a plain $.
  const std::string value = Unescape(exec);
  std::vector<std::string> words;
  std::string word;
  bool have_word = false;
  for (size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (have_word) words.push_back(word);
      word.clear();
      have_word = false;
    } else if (c == '"') {
      // Set by the quote itself, so "" counts as an empty word. Quoted and bare text that touch
      // form one word: a"b c"d gives "ab cd".
      have_word = true;
      for (++at;; ++at) {
        // The closing quote is missing, so the words read so far are discarded too.
        if (at >= value.size()) return {};
        if (value[at] == '"') break;
        if (value[at] == '\\' && at + 1 < value.size() &&
            std::string("\"`$\\").find(value[at + 1]) != std::string::npos) {
          ++at;
        }
        word += value[at];
      }
    } else {
      word += c;
      have_word = true;
    }
  }
  if (have_word) words.push_back(word);
  return words;
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return false;
  }
  pid_t child = -1;
  // The browser may live on for hours: none of our sockets, locks or devices go with it.
  const int failed = SpawnDetachedProcess(argv, true, &child);
  if (failed != 0) {
    errno = failed;
    return false;
  }
  ReapLater(child);
  return true;
}

bool OpenWithDefaultApplication(const std::string& url, const std::string& mime_type) {
  for (const std::string& list : MimeAppsLists()) {
    const std::string ids = Value(ReadGroup(list, "Default Applications"), mime_type);
    for (const std::string& id : SplitList(ids, ';')) {
      const std::string entry = FindDesktopEntry(id);
      if (entry.empty()) continue;
      const std::vector<std::string> command = CommandFor(entry, url);
      if (!command.empty() && SpawnDetached(command)) return true;
    }
  }
  if (OpenThroughXdgOpen(url)) return true;
  // Neither a default nor xdg-open (or it found nothing): an installed program that says it
  // takes the type still beats telling the user that nothing could open it.
  for (const std::string& entry : EntriesDeclaring(mime_type)) {
    const std::vector<std::string> command = CommandFor(entry, url);
    if (!command.empty() && SpawnDetached(command)) return true;
  }
  errno = ENOENT;
  return false;
}

}  // namespace alvora
