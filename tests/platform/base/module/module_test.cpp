// The executable's path in the program's backslash notation: a path that notation would change
// is never handed out, and build/alvora refuses to start from one instead of scheduling a program
// that does not exist.
#include "platform/base/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "tests/app/role_world.h"

namespace {

namespace fs = std::filesystem;

TEST(BackslashNotation, CarriesOnlyWhatReadsBackTheSame) {
  const struct {
    const char* path;
    bool carried;
  } cases[] = {
      {"/usr/local/bin/alvora", true},
      {"/home/ann/My Apps/q\"uote 100%/al'vora", true},
      {"/home/ann/\xc3\xbc\xe2\x82\xac/alvora", true},  // UTF-8
      {"/home/ann/back\\slash/alvora", false},          // would read back as two folders
      {"/home/ann/\xff\xfe/alvora", false},             // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(alvora::NotationCarries(c.path), c.carried) << c.path;
}

class ProgramLocation : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    StartService();
    SetDefaultSettings();
    for (AlarmSlot& day : Settings.Weekly) day.Active = 1;
    SaveSettings();
  }

  // build/alvora copied into a folder of that name below the test's root.
  std::string Install(const std::string& folder) {
    const std::string dir = root_ + "/" + folder;
    fs::create_directories(dir);
    fs::copy_file(std::string(ALVORA_BUILD_DIR) + "/alvora", dir + "/alvora");
    return dir + "/alvora";
  }

  role_test::RunResult RunInstalled(const std::string& program, const char* keyword) {
    const std::string err = root_ + "/installed.err";
    std::vector<std::string> argv = {program};
    if (keyword) argv.push_back(keyword);
    role_test::RunResult result{};
    {
      role_test::Child child(argv, "/dev/null", err);
      result.exit_code = child.Wait(10000);
    }
    result.err = ReadFile(err);
    return result;
  }
};

TEST_F(ProgramLocation, APathWithABackslashIsRefusedInEveryRole) {
  const std::string program = Install("back\\slash");
  for (const char* keyword :
       {"JustRegister", "AppRunAfterTimeChange", static_cast<const char*>(nullptr)}) {
    const role_test::RunResult run = RunInstalled(program, keyword);
    const char* role = keyword ? keyword : "interactive";
    EXPECT_EQ(run.exit_code, 78) << role << ": " << run.err;
    EXPECT_EQ(run.err.rfind("alvora: cannot run from \"" + program +
                                "\": the path holds a backslash or bytes that are not UTF-8.",
                            0),
              0u)
        << role << ": " << run.err;
  }
  // Nothing was scheduled, registered or written in the program's name.
  EXPECT_EQ(ReadQuickValue(u"AlarmTimeLo", 7), 7u);
  EXPECT_EQ(ServiceList(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(root_ + "/config/autostart"));
}

TEST_F(ProgramLocation, APathWithADoubleQuoteIsScheduledAsItIs) {
  const std::string program = Install("q\"uote");
  const role_test::RunResult run = RunInstalled(program, "JustRegister");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> pending = ServiceList();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_NE(pending[0].find("\t" + program + "\tAppRunToHandleNotification"), std::string::npos)
      << pending[0];
}

}  // namespace
