// SPDX-License-Identifier: GPL-3.0-or-later
// build/alvora in the register role, with no display, when the alarm cannot be scheduled: the
// error box it would show has no one to answer it, so it is said on stderr and the role ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "tests/app/role_world.h"

namespace {

namespace fs = std::filesystem;

class UnattendedBoxTest : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    SetDefaultSettings();
    for (AlarmSlot& day : Settings.Weekly) day.Active = 1;  // an alarm every day
    SaveSettings();
    // A runtime folder open to other users is refused: no service can be reached or started, and
    // every notification the program asks for fails.
    fs::create_directories(root_ + "/run/alvora");
    fs::permissions(root_ + "/run/alvora", fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
  }
  void TearDown() override {
    fs::permissions(root_ + "/run/alvora", fs::perms::owner_all);
    RoleWorld::TearDown();
  }
};

TEST_F(UnattendedBoxTest, RegisterRoleWithAFailingScheduleEndsAndSaysWhy) {
  const role_test::RunResult run = RunBuilt("alvora", {"JustRegister"});
  EXPECT_EQ(run.exit_code, 1) << run.err;  // -2: it waited for an answer until killed
  EXPECT_NE(run.err.find("VUQ:: Alvora: Your device does not support alarm scheduling.\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 7), 0u);
}

}  // namespace
