// SPDX-License-Identifier: GPL-3.0-or-later
// An alert in a process where no window system can be used at all (here a Qt core application
// stands in the way of the GUI one, so the bubble cannot be shown): the series still rings, and
// Dismiss still ends the alert.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include <QCoreApplication>

#include "alert/alert_controller.h"
#include "alert/alert_state.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "core/window_messages.h"
#include "platform/base/thread.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "tests/alert/controller/alert_fixture.h"
#include "tests/platform/audio/test_pcm_backend.h"

namespace {

TEST(HeadlessAlert, RingsItsSeriesWithoutABubbleAndEndsOnDismiss) {
  char pattern[] = "/tmp/alvora-headless-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  setenv("HOME", pattern, 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
    setenv(name, pattern, 1);
  int argc = 1;
  char name[] = "headless";
  char* argv[] = {name, nullptr};
  QCoreApplication core(argc, argv);
  alvora_test::TestPcmBackend backend;

  SetDefaultSettings();
  Settings.Times = 2;
  Settings.Every = 1;
  Settings.Volume = VOLUME_MEDIUM;
  Settings.Vibra = 0;
  Settings.Flight = 0;
  ClearAppState();
  ClearAlertState();

  const size_t ring = alert_test::BuiltInSamples().size();
  ASSERT_GT(ring, 0u);
  bool rang_twice = false;
  // The user, from another thread: Dismiss once both rings have sounded, or after the bound.
  std::thread user([&] {
    rang_twice = backend.WaitForFrames(2 * ring, 8000);
    HWND alert = FindWindowW(AlertWindowClass, AlertWindowTitle);
    if (alert) PostMessageW(alert, WM_COMMAND, CMD_DISMISS, 0);
  });
  RunAlert();
  user.join();

  EXPECT_TRUE(rang_twice);
  EXPECT_EQ(backend.Played(), [&] {
    std::vector<BYTE> both = alert_test::ScaledBuiltIn(0xDDDDDDDDu);
    both.insert(both.end(), both.begin(), both.end());
    return both;
  }());
  EXPECT_EQ(App.WaveBlock, nullptr);
  Alert.Worker.StopAndJoin();
  std::filesystem::remove_all(folder);
}

}  // namespace
