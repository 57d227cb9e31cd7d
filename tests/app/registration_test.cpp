// SPDX-License-Identifier: GPL-3.0-or-later
// Registration with the system: the day data of the grid under a locale and a day, the
// time-change registrations that reach alvora-notifyd, and the start-up autostart entry.
#include "app/registration.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/app_state.h"
#include "platform/base/file.h"
#include "platform/base/module.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/locale/locale.h"
#include "tests/app/role_world.h"

namespace {

namespace fs = std::filesystem;

std::string Initials() {
  std::u16string text;
  for (const auto& initial : App.DayInitials) {
    if (!text.empty()) text += u' ';
    text += initial[0] ? initial : u"_";
  }
  return alvora::ToUtf8(text);
}

std::string SelfPath() {
  // readlink writes no terminator; the length it returns bounds the string, and a failure yields
  // an empty one.
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(AddTrailingBackslash, CompletesFolderPaths) {
  const struct {
    const char16_t* path;
    const char16_t* expected;
  } cases[] = {
      {u"", u"\\"},
      {u"\\Windows", u"\\Windows\\"},
      {u"\\Windows\\", u"\\Windows\\"},
      {u"/tmp/", u"/tmp/"},
      {u"\\home\\ann\\.config", u"\\home\\ann\\.config\\"},
  };
  for (const auto& c : cases) {
    WCHAR buffer[MAX_PATH];
    lstrcpyW(buffer, c.path);
    // Works in place, so the buffer needs room for one more unit. A path that already ends in
    // either kind of slash stays as it is, and an empty one becomes a lone backslash.
    AddTrailingBackslash(buffer);
    EXPECT_EQ(std::u16string(buffer), c.expected) << alvora::ToUtf8(c.path);
  }
}

TEST(BuildStartupShortcut, NameFromTheFileNameOnly) {
  const struct {
    const char16_t* executable;
    const char16_t* folder;
    const char16_t* shortcut;
  } cases[] = {
      {u"\\Program Files\\Clock\\clock.exe", u"\\Windows\\StartUp",
       u"\\Windows\\StartUp\\clock.lnk"},
      // No extension here, and full stops in folders are not one.
      {u"\\home\\ann\\.local\\bin\\alvora", u"\\home\\ann\\.config\\autostart",
       u"\\home\\ann\\.config\\autostart\\alvora.lnk"},
      {u"\\opt\\app.v2\\alvora", u"\\home\\ann\\.config\\autostart\\",
       u"\\home\\ann\\.config\\autostart\\alvora.lnk"},
      {u"\\opt\\archive.tar.gz", u"\\s", u"\\s\\archive.tar.lnk"},
  };
  for (const auto& c : cases) {
    WCHAR shortcut[MAX_PATH] = u"?";
    WCHAR target[SHORTCUT_TARGET_UNITS] = u"?";
    // The name is what follows the last backslash, with its last extension replaced:
    // "archive.tar.gz" gives "archive.tar.lnk". The folder may end in a backslash or not; the
    // result has exactly one there.
    ASSERT_TRUE(BuildStartupShortcut(c.executable, c.folder, shortcut, target));
    EXPECT_EQ(std::u16string(shortcut), c.shortcut);
    // The quotes keep a path with spaces, such as the one below "Program Files", together as one
    // argument ahead of JustRegister.
    EXPECT_EQ(std::u16string(target), u"\"" + std::u16string(c.executable) + u"\" JustRegister");
  }
  // A folder that leaves no room for the name writes nothing.
  const std::u16string deep = u"\\" + std::u16string(250, u'f');
  // The folder has 251 units and "\alvora.lnk" adds 11, which makes 262, too many for MAX_PATH.
  // The preset text shows whether anything was written before the refusal.
  WCHAR shortcut[MAX_PATH] = u"untouched";
  WCHAR target[SHORTCUT_TARGET_UNITS] = u"untouched";
  EXPECT_FALSE(BuildStartupShortcut(u"\\bin\\alvora", deep.c_str(), shortcut, target));
  EXPECT_EQ(std::u16string(shortcut), u"untouched");
}

class RegisterWithSystemTest : public role_test::RoleWorld {
 protected:
  void TearDown() override {
    // Both overrides are set from inside test bodies and would otherwise carry over into later
    // tests of the same process.
    alvora::SetLocaleOverride(nullptr);
    alvora::SetLocalTimeOverride(nullptr);
    RoleWorld::TearDown();
  }
};

TEST_F(RegisterWithSystemTest, DayDataOfLocaleAndDay) {
  StartService();
  const struct {
    const char* locale;
    WORD day;  // of June 2009: the 7th is a Sunday, the 8th a Monday
    LONG first_day;
    const char* initials;
    LONG today;
  } cases[] = {
      {"en_US", 7, 6, "S M T W T F S", 6},
      {"de_DE", 8, 0, "M D M D F S S", 0},
      {"ko_KR", 3, 6, "일 월 화 수 목 금 토", 2},
      {"C", 13, 0, "M T W T F S S", 5},
      // Upper case as in English, where the abbreviated names are lower case.
      {"fr_FR", 8, 0, "L M M J V S D", 0},
      {"es_ES", 8, 0, "L M X J V S D", 0},
      // One narrow S for three days (segunda, sexta, sabado): two letters each that tell them
      // apart, quarta and quinta as well.
      {"pt_BR", 7, 6, "DO SG TE QA QI SX SÁ", 6},
  };
  for (const auto& c : cases) {
    alvora::SetLocaleOverride(c.locale);
    SYSTEMTIME now{2009, 6, 0, c.day, 10, 0, 0, 0};
    alvora::SetLocalTimeOverride(&now);
    App.MenuBarHeight = 77;
    RegisterWithSystem(GetModuleHandleW(nullptr));
    EXPECT_EQ(App.Instance, GetModuleHandleW(nullptr));
    EXPECT_EQ(App.MenuBarHeight, 0) << "the record is cleared first";
    EXPECT_EQ(App.FirstDayOfWeek, c.first_day) << c.locale;
    EXPECT_EQ(Initials(), c.initials) << c.locale;
    EXPECT_EQ(App.Today, c.today) << c.locale;
  }
}

// Every shipped language's week: upper case, and no mark that stands for three days; where the
// language's marks are all different (Spanish's X for miercoles, Brazilian two letters), the week
// has seven different marks.
TEST(MakeDayMarks, EachWeeksMarksTellTheDaysApart) {
  const struct {
    const char* locale;
    bool all_different;
  } cases[] = {{"en_US", false}, {"de_DE", false}, {"fr_FR", false},
               {"es_ES", true},  {"pt_BR", true},  {"pt_PT", false}};
  for (const auto& c : cases) {
    alvora::SetLocaleOverride(c.locale);
    WCHAR marks[7][3];
    MakeDayMarks(marks);
    for (const auto& mark : marks) {
      ASSERT_NE(mark[0], 0) << c.locale;
      for (const WCHAR* at = mark; *at; ++at) EXPECT_EQ(towupper(*at), *at) << c.locale;
      int same = 0;
      for (const auto& other : marks) same += lstrcmpW(mark, other) == 0 ? 1 : 0;
      EXPECT_LE(same, 2) << c.locale << " " << alvora::ToUtf8(mark);
      if (c.all_different) {
        EXPECT_EQ(same, 1) << c.locale << " " << alvora::ToUtf8(mark);
      }
    }
  }
  alvora::SetLocaleOverride(nullptr);
}

TEST_F(RegisterWithSystemTest, EventsAndStartupEntry) {
  StartService();
  RegisterWithSystem(GetModuleHandleW(nullptr));
  RegisterWithSystem(GetModuleHandleW(nullptr));  // renewed, not doubled

  const std::string self = SelfPath();
  // Already in sorted order, as a tab sorts before the digit 2 and so event 1 comes before event
  // 12. Only the service's list is sorted before the comparison, which makes its own order
  // irrelevant.
  std::vector<std::string> expected = {"event\t1\t" + self, "event\t12\t" + self};
  std::vector<std::string> listed = ServiceList();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);

  // The entry is expected under the whole file name plus ".desktop", which relies on the test
  // executable having no extension; BuildStartupShortcut would drop one.
  const std::string name = fs::path(self).filename().string();
  const std::string entry = root_ + "/config/autostart/" + name + ".desktop";
  ASSERT_TRUE(fs::exists(entry)) << entry;
  // Compares the parsed arguments and not the raw line, so the path is expected without the quotes
  // the shortcut target puts around it.
  EXPECT_EQ(ExecArguments(entry), (std::vector<std::string>{self, "JustRegister"}));
}

TEST_F(RegisterWithSystemTest, NoStartupFolderNoShortcut) {
  StartService();
  // The configuration folder is a file: the start-up folder cannot be made.
  fs::remove_all(root_ + "/config");
  std::ofstream(root_ + "/config") << "not a folder";
  alvora::SetLocaleOverride("en_US");
  RegisterWithSystem(GetModuleHandleW(nullptr));
  // The day data and both event registrations must come through even though the start-up entry
  // fails, so that failure may not end RegisterWithSystem early.
  EXPECT_EQ(App.FirstDayOfWeek, 6);
  EXPECT_EQ(ServiceList().size(), 2u);
  // The obstructing file is still there: it was neither deleted nor replaced to make way for the
  // folder.
  EXPECT_TRUE(fs::is_regular_file(root_ + "/config"));
}

}  // namespace
