// SPDX-License-Identifier: GPL-3.0-or-later
// The hive's keys, value names and value types, as users' machines keep them, pinned by a literal
// export (settings.reg beside this file): the program's own save of every setting and of the
// Quick values, exported by alvora-reg, is that file byte for byte, and the file imported into an
// empty hive loads as those settings. A change of the writer and the reader together fails here.
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "tests/platform/registry/isolated_home.h"

namespace {

const std::string kGolden = ALVORA_SOURCE_DIR "/tests/core/settings/settings.reg";

// A value of its own in every field, so that two fields swapped in the store would show.
AlarmSettings Distinct() {
  AlarmSettings s{};
  s.Active = 1;
  for (int d = 0; d < 7; ++d) {
    s.Weekly[d] = AlarmSlot{static_cast<int8_t>(d % 2), 360 + d};
    s.ThisWeek[d] = AlarmSlot{static_cast<int8_t>((d + 1) % 2), 1380 + d};
  }
  s.Times = 7;
  s.Every = 45;
  s.Snooze = 540;
  s.AllowSnoozeAdj = 1;
  s.Vibra = 1;
  s.Flight = 1;
  s.Volume = 4;
  s.LinkFiles = 1;
  s.AlreadyWelcome = 1;
  s.DoNot = SplitAlarmTime(0x01DA0B0C0D0E0F10ull);
  return s;
}

// Every field, to compare two records (their padding aside).
std::string Fields(const AlarmSettings& s) {
  std::ostringstream text;
  text << int{s.Active};
  for (int d = 0; d < 7; ++d) {
    text << " " << int{s.Weekly[d].Active} << "/" << s.Weekly[d].Minute << " "
         << int{s.ThisWeek[d].Active} << "/" << s.ThisWeek[d].Minute;
  }
  text << " " << s.Times << " " << s.Every << " " << s.Snooze << " " << int{s.AllowSnoozeAdj} << " "
       << int{s.Vibra} << " " << int{s.Flight} << " " << int{s.Volume} << " " << int{s.LinkFiles}
       << " " << int{s.AlreadyWelcome} << " " << JoinAlarmTime(s.DoNot);
  return text.str();
}

std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

int Reg(const std::string& arguments) {
  const int status =
      std::system(("'" ALVORA_BUILD_DIR "/alvora-reg' " + arguments + " >/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HiveFormat : public IsolatedHome {};

TEST_F(HiveFormat, TheProgramsSaveExportsAsTheGoldenFileAndItImportsBack) {
  Settings = Distinct();
  ASSERT_TRUE(SaveSettings());
  // As the schedule leaves them after an alarm was set.
  WriteQuickValue(u"AlarmTimeHi", 0x01DA0B0Cu);
  WriteQuickValue(u"AlarmTimeLo", 0x0D0E0F10u);
  WriteQuickValue(u"AlarmHandle", 42);
  const std::string exported = root_ + "/exported.reg";
  ASSERT_EQ(Reg("export 'HKCU\\Software\\VUQ\\Alvora' '" + exported + "' /y"), 0);
  EXPECT_EQ(Bytes(exported), Bytes(kGolden))
      << "the hive's format changed; if on purpose, users' hives need a migration\n"
      << Bytes(exported);

  std::filesystem::remove_all(root_ + "/config/alvora");
  ASSERT_EQ(Reg("import '" + kGolden + "'"), 0);
  std::memset(&Settings, 0x5A, sizeof Settings);
  LoadSettings();
  EXPECT_EQ(Fields(Settings), Fields(Distinct()));
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeHi", 0), 0x01DA0B0Cu);
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 0), 0x0D0E0F10u);
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 0), 42u);
}

}  // namespace
