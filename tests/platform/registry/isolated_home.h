// SPDX-License-Identifier: GPL-3.0-or-later
// Points HOME and the XDG folders at a fresh temporary folder for one test, and removes it after.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class IsolatedHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alvora-reg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    for (const char* name : {"config", "state", "data", "runtime"}) {
      std::filesystem::create_directory(root_ + "/" + name);
    }
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/runtime").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string HivePath() const { return root_ + "/config/alvora/registry.db"; }

  std::string root_;
};
