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
    // The service keeps its state in a folder it cannot make (a file stands in its place), as on
    // a full or read-only disk: every notification it is asked to set fails.
    std::ofstream(root_ + "/state/alvora") << "not a folder\n";
    StartService();
    SetDefaultSettings();
    for (AlarmSlot& day : Settings.Weekly) day.Active = 1;  // an alarm every day
    SaveSettings();
  }
};

TEST_F(UnattendedBoxTest, RegisterRoleWithAFailingScheduleEndsAndSaysWhy) {
  const role_test::RunResult run = RunBuilt("alvora", {"JustRegister"});
  EXPECT_EQ(run.exit_code, 1) << run.err;  // -2: it waited for an answer until killed
  EXPECT_EQ(run.err, "VUQ:: Alvora: Your device does not support alarm scheduling.\n");
  EXPECT_EQ(ReadQuickValue(u"AlarmHandle", 7), 0u);
  EXPECT_EQ(ServiceList(), std::vector<std::string>{});
}

}  // namespace
