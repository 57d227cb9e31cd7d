// SPDX-License-Identifier: GPL-3.0-or-later
// The executable's path with another extension, for copies of this test at paths whose folders
// hold full stops and whose names have no extension, one or two.
#include "app/module_path.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/file.h"
#include "platform/base/text.h"

namespace {

namespace fs = std::filesystem;

// Run only inside a copy of this executable (hence disabled): writes the answer to a file.
TEST(ModulePath, DISABLED_PrintForParent) {
  // The input arrives through the environment, which execl hands on, and the answer leaves through
  // a file, apart from the test output on stdout.
  const char* extension = std::getenv("MODULE_PATH_EXTENSION");
  const char* out = std::getenv("MODULE_PATH_OUT");
  ASSERT_TRUE(extension && out) << "run by WithExtension only";
  WCHAR buffer[MAX_PATH + 16];
  GetModuleFileWithExtension(buffer, alvora::FromUtf8(extension).c_str());
  std::ofstream(out) << alvora::ToPosixPath(buffer);
}

std::string Self() {
  char path[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length. A failure gives
  // an empty string.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(ModulePath, WithExtension) {
  // The full stop in this folder name puts one in front of every case. For ".local/bin/alvora", a
  // search for the last full stop in the whole path would cut inside a folder instead of appending
  // the extension.
  char pattern[] = "/tmp/alvora-module.path-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  const struct {
    const char* relative;
    const char* extension;
    const char* expected;
  } cases[] = {
      {".local/bin/alvora", "html#", ".local/bin/alvora.html#"},
      {"app.v2/clock.exe", "html#", "app.v2/clock.html#"},
      {"opt/archive.tar.gz", "wav", "opt/archive.tar.wav"},
      {"x/trailing.", "lnk", "x/trailing.lnk"},
  };
  for (const auto& c : cases) {
    const std::string copy = root + "/" + c.relative;
    fs::create_directories(fs::path(copy).parent_path());
    fs::copy_file(Self(), copy);
    const std::string out = root + "/answer";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set after the fork, so the variables reach the copy and leave this process unchanged.
      setenv("MODULE_PATH_EXTENSION", c.extension, 1);
      setenv("MODULE_PATH_OUT", out.c_str(), 1);
      // The filter keeps the copy to the one printing test; without it the copy would run
      // WithExtension too and start further copies. The second flag is needed because that test is
      // disabled.
      execl(copy.c_str(), copy.c_str(), "--gtest_filter=ModulePath.DISABLED_PrintForParent",
            "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and buffered output inherited
      // from the parent, and 127 fails the status check below.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.relative;
    std::stringstream answer;
    answer << std::ifstream(out).rdbuf();
    EXPECT_EQ(answer.str(), root + "/" + c.expected);
    // Removed so that a later copy which writes nothing cannot pass with this case's answer.
    fs::remove(out);
  }
  fs::remove_all(root);
}

}  // namespace
