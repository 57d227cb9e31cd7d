// SPDX-License-Identifier: GPL-3.0-or-later
// A private desktop for launch tests: XDG folders in a temporary folder, and a recording program
// that stands in for the browser. The recorder writes its arguments, one a line, and then stays
// until the test releases it (bounded), so a test sees that the launch did not wait for it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fake_desktop {

namespace fs = std::filesystem;

class FakeDesktop {
 public:
  FakeDesktop() {
    char pattern[] = "/tmp/alvora-launch-XXXXXX";
    root = mkdtemp(pattern);
    for (const char* sub :
         {"/config", "/data/applications", "/bin", "/tools", "/sysdata", "/sysconfig"})
      fs::create_directories(root + sub);
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/sysdata").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/sysconfig").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The recorder needs mv, rm and sleep, and nothing else of the machine is reached: a
    // desktop's xdg-open or browser in /usr/bin would otherwise answer for the test's own.
    for (const char* tool : {"mv", "rm", "sleep"}) {
      for (const char* folder : {"/usr/bin/", "/bin/"}) {
        if (fs::exists(std::string(folder) + tool)) {
          fs::create_symlink(std::string(folder) + tool, root + "/tools/" + tool);
          break;
        }
      }
    }
    setenv("PATH", (root + "/bin:" + root + "/tools").c_str(), 1);
    record = root + "/record";
    release = root + "/release";
    setenv("RECORD", record.c_str(), 1);
    setenv("RELEASE", release.c_str(), 1);
    recorder = root + "/bin/record-args";
    std::ofstream(recorder) << "#!/bin/sh\n"
                               ": > \"$RECORD.alive.$$\"\n"
                               "printf '%s\\n' \"$0\" \"$@\" > \"$RECORD.tmp\" && "
                               "mv \"$RECORD.tmp\" \"$RECORD\"\n"
                               "i=0; while [ ! -e \"$RELEASE\" ] && [ $i -lt 200 ]; do "
                               "sleep 0.05; i=$((i+1)); done\n"
                               "rm -f \"$RECORD.alive.$$\"\n";
    chmod(recorder.c_str(), 0755);
  }
  ~FakeDesktop() {
    std::ofstream(release) << "";
    setenv("PATH", saved_path.c_str(), 1);
    // The folder goes once every recorder has seen the release and ended (within 50 ms).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (AnyAlive() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A desktop entry in the user's applications folder.
  void AddEntry(const std::string& id, const std::string& exec, const std::string& extra = "") {
    std::ofstream(root + "/data/applications/" + id)
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << exec << "\n"
        << extra;
  }
  // A default application in the user's mimeapps.list (the file is written whole each time).
  void SetDefaults(const std::string& lines, const std::string& where = "/config") {
    fs::create_directories(root + where);
    std::ofstream(root + where + "/mimeapps.list") << "[Default Applications]\n" << lines;
  }
  // Makes the recorder answer to this name on PATH (xdg-open).
  void InstallOnPath(const std::string& name) {
    fs::copy_file(recorder, root + "/bin/" + name, fs::copy_options::overwrite_existing);
  }

  // The recorded words (the program as started, then its arguments), waited for up to 5 s;
  // empty when nothing was started.
  std::vector<std::string> Recorded(int wait_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> words;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) words.push_back(line);
    return words;
  }
  bool AnyAlive() const {
    for (const auto& entry : fs::directory_iterator(root))
      if (entry.path().filename().string().rfind("record.alive.", 0) == 0) return true;
    return false;
  }
  bool StillWaiting() const { return !fs::exists(release); }
  void Forget() { fs::remove(record); }

  std::string root, record, release, recorder, saved_path;
};

}  // namespace fake_desktop
