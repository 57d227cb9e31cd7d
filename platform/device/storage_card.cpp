// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/device/storage_card.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <pwd.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/text.h"

namespace {

// Finds the user's mounted cards by reading the mount table and keeping the mount points directly
// below the chosen folders. A search takes its list in one go: CardPaths copies the shared
// settings under their lock, reads and filters the table, and FindFirstStorageCard turns the paths
// into directory entries for a listed search. Stepping on through that search does not read the
// table again.
struct Sources {
  std::mutex lock;
  std::string mount_table;
  std::vector<std::string> folders;
};

Sources& TheSources() {
  static Sources sources;
  return sources;
}

// The password database comes first and USER is only the fallback. The result is empty when
// neither gives a name.
std::string UserName() {
  if (struct passwd* entry = getpwuid(getuid()); entry && entry->pw_name) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

// The kernel writes space, tab, newline and backslash of a path as \ and three octal digits.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t at = 0; at < field.size(); ++at) {
    // The first digit stops at 3 because \377 is 255, the largest byte. For \040 the sum is 0 * 64
    // + 4 * 8 + 0 = 32, a space. A backslash without three such digits is copied as it stands.
    if (field[at] == '\\' && at + 3 < field.size() && field[at + 1] >= '0' &&
        field[at + 1] <= '3' && field[at + 2] >= '0' && field[at + 2] <= '7' &&
        field[at + 3] >= '0' && field[at + 3] <= '7') {
      out += static_cast<char>((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 +
                               (field[at + 3] - '0'));
      at += 3;
    } else {
      out += field[at];
    }
  }
  return out;
}

// The mount points of the table (the fifth field of each mountinfo line).
std::vector<std::string> MountPoints(const std::string& table) {
  std::vector<std::string> points;
  std::ifstream file(table);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string field;
    // Fields are split before unescaping, so a space inside a path cannot break it in two. A line
    // with fewer than five fields adds nothing, and a table that cannot be opened gives no points.
    for (int index = 0; index < 5 && fields >> field; ++index) {
      if (index == 4) points.push_back(Unescape(field));
    }
  }
  return points;
}

std::vector<std::string> CardPaths() {
  std::string table;
  std::vector<std::string> folders;
  {
    Sources& sources = TheSources();
    std::lock_guard guard(sources.lock);
    table = sources.mount_table;
    folders = sources.folders;
  }
  if (table.empty()) table = "/proc/self/mountinfo";
  if (folders.empty()) {
    const std::string user = UserName();
    // An empty name or one with a slash would point the folders at another level of the tree, so
    // no card is reported.
    if (user.empty() || user.find('/') != std::string::npos) return {};
    folders = {"/media/" + user, "/run/media/" + user};
  }
  std::vector<std::string> cards;
  for (const std::string& point : MountPoints(table)) {
    for (const std::string& folder : folders) {
      // The length test comes first and keeps the index below in range. With /media/ann, the
      // folder itself fails on length and /media/anna/USB on the character after the prefix;
      // /media/ann/USB passes.
      if (point.size() <= folder.size() + 1 || point.compare(0, folder.size(), folder) != 0 ||
          point[folder.size()] != '/') {
        continue;
      }
      const std::string name = point.substr(folder.size() + 1);
      if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos)
        cards.push_back(point);
    }
  }
  // Sorting gives the stable order and also puts equal paths side by side, which std::unique
  // needs.
  std::sort(cards.begin(), cards.end());
  cards.erase(std::unique(cards.begin(), cards.end()), cards.end());  // mounted over itself
  return cards;
}

}  // namespace

HANDLE FindFirstStorageCard(LPWIN32_FIND_DATAW data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<WIN32_FIND_DATAW> entries;
  for (const std::string& path : CardPaths()) {
    // Below the root, without the leading slash: the program puts "\" before and after it.
    const std::u16string name = alvora::FromPosixPath(path.substr(1));
    // Leaves room for the two separators and the terminator: with MAX_PATH at 260, the longest
    // name kept has 257 characters.
    if (name.size() + 2 >= MAX_PATH) continue;
    WIN32_FIND_DATAW& entry = entries.emplace_back();
    std::memset(&entry, 0, sizeof entry);
    entry.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    lstrcpynW(entry.cFileName, name.c_str(), MAX_PATH);
  }
  if (entries.empty()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return INVALID_HANDLE_VALUE;
  }
  return alvora::StartListedSearch(std::move(entries), data);
}

BOOL FindNextStorageCard(HANDLE search, LPWIN32_FIND_DATAW data) {
  return FindNextFileW(search, data);
}

namespace alvora {

// Both values change under one lock, so a search never pairs a new table with old folders.
void SetStorageCardSources(const std::string& mount_table,
                           const std::vector<std::string>& folders) {
  Sources& sources = TheSources();
  std::lock_guard guard(sources.lock);
  sources.mount_table = mount_table;
  sources.folders = folders;
}

}  // namespace alvora
