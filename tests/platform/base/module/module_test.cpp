// SPDX-License-Identifier: GPL-3.0-or-later
// The executable's path in the program's backslash notation: a path that notation would change
// is never handed out, and build/alvora refuses to start from one instead of scheduling a program
// that does not exist.
#include "platform/base/module.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/schedule.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/notify/client_start.h"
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

// Run only inside a copy of this executable (hence disabled): once the parent has done to the copy
// what it tests, writes what the running program says of its own path and of its service's.
TEST(ReplacedProgram, DISABLED_SayOwnPath) {
  const char* out = std::getenv("REPLACED_OUT");
  ASSERT_TRUE(out) << "run by ReplacedProgram.IsNamedByItsPathOnlyWhileAFileIsThere only";
  const std::string ready = std::string(out) + ".ready";
  const std::string go = std::string(out) + ".go";
  std::ofstream(ready) << "";
  for (int i = 0; i < 1000 && !fs::exists(go); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(go));
  WCHAR path[MAX_PATH];
  SetLastError(0);
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::ofstream(out) << (length ? alvora::ToPosixPath(path)
                                : "<none, error " + std::to_string(GetLastError()) + ">")
                     << "\n"
                     << alvora::notify::ServiceExecutablePath() << "\n";
}

// A package upgrade renames the new file over the running one; the system then names the running
// file by its path and " (deleted)". The program is its path while a file lies there, and has no
// path once it was removed: scheduled under either other name, nothing would ring.
TEST(ReplacedProgram, IsNamedByItsPathOnlyWhileAFileIsThere) {
  char pattern[] = "/tmp/alvora-replaced-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  char self[PATH_MAX];
  const ssize_t self_length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(self_length, 0);
  const std::string built(self, static_cast<size_t>(self_length));
  const struct {
    const char* name;
    std::function<void(const std::string& program)> change;
    const char* path;     // the answer, "" for none
    const char* service;  // the service's path, "" for none
  } cases[] = {
      {"alvora",
       [](const std::string& program) {
         fs::copy_file(program, program + ".new");
         fs::rename(program + ".new", program);
       },
       "alvora", "alvora-notifyd"},
      {"alvora", [](const std::string& program) { fs::remove(program); }, "", ""},
      // A file of that name beside it is not the program.
      {"alvora",
       [](const std::string& program) {
         fs::copy_file(program, program + " (deleted)");
         fs::remove(program);
       },
       "", ""},
      // Named so by its owner and still there: it is its own path.
      {"alvora (deleted)", [](const std::string&) {}, "alvora (deleted)", "alvora-notifyd"},
  };
  int round = 0;
  for (const auto& c : cases) {
    const std::string dir = root + "/" + std::to_string(++round);
    fs::create_directories(dir);
    const std::string program = dir + "/" + c.name;
    fs::copy_file(built, program);
    const std::string out = dir + "/answer";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("REPLACED_OUT", out.c_str(), 1);
      execl(program.c_str(), program.c_str(), "--gtest_filter=ReplacedProgram.DISABLED_SayOwnPath",
            "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 1000 && !fs::exists(out + ".ready"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(out + ".ready")) << round;
    c.change(program);
    std::ofstream(out + ".go") << "";
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << round;
    std::stringstream answer;
    answer << std::ifstream(out).rdbuf();
    const std::string path = *c.path ? dir + "/" + c.path : "<none, error 2>";
    const std::string service = *c.service ? dir + "/" + c.service : "";
    EXPECT_EQ(answer.str(), path + "\n" + service + "\n") << round;
  }
  fs::remove_all(root);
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

// The program's modules come from its own folders only, and every refusal says why.
TEST(LoadLibrary, LoadsByPathAndRefusesWhatIsNoModule) {
  const std::string gui = std::string(ALVORA_BUILD_DIR) + "/alvora-gui.so";
  HMODULE module = LoadLibraryW(alvora::FromPosixPath(gui).c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(LoadLibraryW(alvora::FromPosixPath(gui).c_str()), module) << "loaded once";
  EXPECT_NE(GetProcAddress(module, "AlvoraGuiWinMain"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));

  const std::string not_elf = fs::temp_directory_path() / "alvora-module-test.so";
  std::ofstream(not_elf) << "not a shared object";
  const struct {
    std::u16string name;
    DWORD error;
  } refused[] = {
      {u"no-such-module.so", ERROR_MOD_NOT_FOUND},  // neither beside the executable nor installed
      {alvora::FromPosixPath(not_elf), ERROR_MOD_NOT_FOUND},
      {u"", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : refused) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name.c_str()), nullptr) << alvora::ToUtf8(c.name);
    EXPECT_EQ(GetLastError(), c.error) << alvora::ToUtf8(c.name);
  }
  fs::remove(not_elf);

  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(nullptr), "main"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

// The roles that show something run in the windowed module beside the executable; without it
// they say what is missing and end, while the background roles need nothing but the executable.
TEST_F(ProgramLocation, TheRolesThatShowSomethingNeedTheWindowedModuleBesideTheProgram) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string program = Install("bare");
  role_test::RunResult run = RunInstalled(program, nullptr);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("cannot load alvora-gui.so"), std::string::npos) << run.err;
  run = RunInstalled(program, "JustRegister");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(ServiceList().size(), 1u);

  fs::copy_file(std::string(ALVORA_BUILD_DIR) + "/alvora-gui.so", root_ + "/bare/alvora-gui.so");
  fs::remove(root_ + "/installed.err");
  run = RunInstalled(program, nullptr);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "alvora: no display to show the main window on (only the offscreen platform)\n");
}

}  // namespace
