// SPDX-License-Identifier: GPL-3.0-or-later
// The storage-card search over a fake mount table: which mounts count as cards, their order and
// names, and that a card's root folder in the program's notation lists its wave files whatever
// their letter case.
#include "platform/device/storage_card.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

namespace fs = std::filesystem;

// Runs the card search against a mount table that each test writes itself. SetUp makes a temporary
// root and names the table and two media folders in it as the search's sources; the table is
// written afterwards, with Line building its entries, and Cards collects what a whole search
// returns. The mount points need not exist unless a test lists their files. TearDown resets the
// sources before it removes the folder they point into.
class StorageCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alvora-cards-XXXXXX";
    root = mkdtemp(pattern);
    table = root + "/mountinfo";
    alvora::SetStorageCardSources(table, {root + "/media/ann", root + "/run/media/ann"});
  }
  void TearDown() override {
    alvora::SetStorageCardSources("", {});
    // With an error_code, a failed removal is ignored instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // A mountinfo line for the mount point, escaped as the kernel escapes it.
  std::string Line(const std::string& point) {
    // The escapes are octal: a space is 040 and a backslash 134, so "My Card" is written as
    // "My\040Card". Unescaped, the space would split the mount point into two fields.
    std::string escaped;
    for (char c : point) {
      if (c == ' ')
        escaped += "\\040";
      else if (c == '\\')
        escaped += "\\134";
      else
        escaped += c;
    }
    return "37 28 8:17 / " + escaped + " rw,nosuid,nodev,relatime shared:20 - vfat /dev/sdb1 rw\n";
  }
  std::vector<std::string> Cards() {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstStorageCard(&data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
      names.push_back(alvora::ToUtf8(data.cFileName));
    } while (FindNextStorageCard(search, &data));
    // Read before FindClose, which could change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    return names;
  }

  std::string root, table;
};

TEST_F(StorageCardTest, MountsDirectlyBelowTheUsersMediaFoldersInPathOrder) {
  // Nine lines below the proc entry yield three cards. ZED is listed twice but counts once,
  // "inner" lies too deep, "bob" and "annex" are other folders, the media folder itself is no
  // card, and a name containing a backslash is left out. The temporary stream closes at the end of
  // the statement, so the table is complete before the search.
  std::ofstream(table) << "22 28 0:21 / /proc rw - proc proc rw\n"
                       << Line(root + "/run/media/ann/ALPHA") << Line(root + "/media/ann/ZED")
                       << Line(root + "/media/ann/My Card") << Line(root + "/media/ann/ZED")
                       << Line(root + "/media/ann/ZED/inner") << Line(root + "/media/bob/B")
                       << Line(root + "/media/ann") << Line(root + "/media/ann/Back\\slash")
                       << Line(root + "/media/annex/C");
  // Card names have no leading separator and use backslashes: "/tmp/x" becomes "tmp\x".
  std::string base = root.substr(1);
  for (char& c : base)
    if (c == '/') c = '\\';
  // Sorted by the whole path: ALPHA comes first in the table but last here, since "/media" sorts
  // before "/run".
  EXPECT_EQ(Cards(),
            (std::vector<std::string>{base + "\\media\\ann\\My Card", base + "\\media\\ann\\ZED",
                                      base + "\\run\\media\\ann\\ALPHA"}));
  EXPECT_EQ(Cards(), Cards()) << "the same order at every search";
}

TEST_F(StorageCardTest, NoCardIsNoSearch) {
  std::ofstream(table) << "22 28 0:21 / /proc rw - proc proc rw\n";
  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstStorageCard(&data), INVALID_HANDLE_VALUE);
  // Finding no card at all reports the same error as reaching the end of a search.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  fs::remove(table);
  EXPECT_EQ(FindFirstStorageCard(&data), INVALID_HANDLE_VALUE) << "an unreadable table";
}

TEST_F(StorageCardTest, ACardsRootListsItsWaveFilesInAnyLetterCase) {
  const std::string card = root + "/media/ann/SD";
  fs::create_directories(card + "/Sub");
  for (const char* name : {"Alarm.WAV", "beep.wav", "Mixed.Wav", "notes.txt", "Sub/deep.wav"})
    std::ofstream(card + "/" + name) << "x";
  std::ofstream(table) << Line(card);

  WIN32_FIND_DATAW data;
  HANDLE cards = FindFirstStorageCard(&data);
  ASSERT_NE(cards, INVALID_HANDLE_VALUE);
  // The card's name lacks the leading backslash, so it is added to make a full path. The pattern
  // is built now because data is reused by the calls below.
  const std::u16string pattern = u"\\" + std::u16string(data.cFileName) + u"\\*.wav";
  EXPECT_FALSE(FindNextStorageCard(cards, &data));
  FindClose(cards);

  // A set, since the order in which a folder lists its files is not fixed. "Sub/deep.wav" must be
  // absent: the search does not descend.
  std::set<std::string> names;
  HANDLE files = FindFirstFileW(pattern.c_str(), &data);
  ASSERT_NE(files, INVALID_HANDLE_VALUE);
  do names.insert(alvora::ToUtf8(data.cFileName));
  while (FindNextFileW(files, &data));
  FindClose(files);
  EXPECT_EQ(names, (std::set<std::string>{"Alarm.WAV", "beep.wav", "Mixed.Wav"}));
}

}  // namespace
