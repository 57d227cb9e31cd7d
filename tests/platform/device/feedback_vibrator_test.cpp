// SPDX-License-Identifier: GPL-3.0-or-later
// The vibrator through feedbackd (a stand-in on a private session bus): what "on" and "off" ask
// of it, and that it is only taken where it runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/vibrator.h"
#include "tests/platform/device/modem_fixture.h"

namespace {

using alvora_test::ChildProcess;
using alvora_test::PrivateHome;
using alvora_test::ReadLines;
using alvora_test::WaitFor;

// Qt's bus needs the application; the session bus is the private one of this test program.
QCoreApplication& App(const std::string& bus_address) {
  static int argc = 1;
  static char name[] = "feedback_vibrator_test";
  static char* argv[] = {name, nullptr};
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), 1);
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

TEST(FeedbackVibrator, OnStartsTheAlarmEventMotorOnlyAndOffEndsIt) {
  PrivateHome home;
  const std::string address = "unix:path=" + home.Dir() + "/bus";
  const std::string log = home.Dir() + "/feedbackd.log";
  ChildProcess daemon(
      {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
      true);
  ASSERT_TRUE(daemon.Started());
  ASSERT_TRUE(WaitFor([&] { return access((home.Dir() + "/bus").c_str(), F_OK) == 0; }));
  App(address);

  // Before feedbackd runs it is not taken (and not started).
  EXPECT_EQ(alvora::OpenFeedbackVibrator(), nullptr);

  ChildProcess fake({ALVORA_BUILD_DIR "/tests/fake-feedbackd", address, log});
  ASSERT_TRUE(WaitFor([&] {
    auto lines = ReadLines(log);
    return !lines.empty() && lines.front() == "ready";
  }));
  std::unique_ptr<alvora::VibratorDevice> vibrator = alvora::OpenFeedbackVibrator();
  ASSERT_NE(vibrator, nullptr);
  // The pattern's steps: on, off, on (twice, as a repeated order), off, off.
  for (BOOL on : {TRUE, FALSE, TRUE, TRUE, FALSE, FALSE}) EXPECT_TRUE(vibrator->Switch(on));
  const std::vector<std::string> expected = {
      "ready",         "TriggerFeedback alvora alarm-clock-elapsed profile=quiet timeout=0",
      "EndFeedback 7", "TriggerFeedback alvora alarm-clock-elapsed profile=quiet timeout=0",
      "EndFeedback 7",
  };
  EXPECT_TRUE(WaitFor([&] { return ReadLines(log).size() >= expected.size(); }));
  EXPECT_EQ(ReadLines(log), expected);
}

}  // namespace
