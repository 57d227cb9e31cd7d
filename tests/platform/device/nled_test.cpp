// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/device/nled.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/device/vibrator.h"
#include "tests/platform/device/modem_fixture.h"

namespace {

// Checks which settings records NLedSetDevice passes on to the vibrator, which it refuses, and how
// the search for a force-feedback device ends when there is none. NLedTest installs a
// RecordingVibrator for each test; its switches list shows what reached the device, and its
// working field decides what the device answers. The ForceFeedback tests use no fixture, so they
// run with no installed device.
class RecordingVibrator : public alvora::VibratorDevice {
 public:
  BOOL Switch(BOOL on) override {
    switches.push_back(on);
    return working;
  }
  std::vector<BOOL> switches;
  BOOL working = TRUE;
};

class NLedTest : public ::testing::Test {
 protected:
  // The fixture hands out a pointer to its own member, so TearDown must take it back before the
  // fixture is destroyed.
  void SetUp() override { alvora::InstallVibratorDevice(&vibrator_); }
  void TearDown() override { alvora::InstallVibratorDevice(nullptr); }
  RecordingVibrator vibrator_;
};

NLED_SETTINGS_INFO Vibrator(UINT led, INT state) {
  NLED_SETTINGS_INFO settings = {};
  settings.LedNum = led;
  settings.OffOnBlink = state;
  return settings;
}

TEST_F(NLedTest, SwitchesLedOneOnAndOff) {
  NLED_SETTINGS_INFO on = Vibrator(1, 1);
  NLED_SETTINGS_INFO off = Vibrator(1, 0);
  // A marker value: a successful call must leave the last error as it was.
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &on));
  EXPECT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &off));
  EXPECT_EQ(vibrator_.switches, (std::vector<BOOL>{TRUE, FALSE}));
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
}

TEST_F(NLedTest, RefusesOtherSettingsAndLeds) {
  struct Case {
    UINT id;
    UINT led;
    INT state;
    bool null_record;
  };
  // An accepted record has the right id, LED 1 and state 0 or 1. Each case departs from that in
  // one point, so a refusal can be traced to that point.
  const Case cases[] = {
      {1, 1, 1, false},                      // another settings id
      {NLED_SETTINGS_INFO_ID, 0, 1, false},  // a notification LED, not the vibrator
      {NLED_SETTINGS_INFO_ID, 2, 1, false},
      {NLED_SETTINGS_INFO_ID, 1, 2, false},  // blink
      {NLED_SETTINGS_INFO_ID, 1, -1, false},
      {NLED_SETTINGS_INFO_ID, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " led " << c.led << " state " << c.state);
    NLED_SETTINGS_INFO settings = Vibrator(c.led, c.state);
    // Set anew in each round, or the error of the previous case could pass for this one's.
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(NLedSetDevice(c.id, c.null_record ? nullptr : &settings));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The refusals must come before the device is touched: not one of the cases may reach Switch.
  EXPECT_TRUE(vibrator_.switches.empty());
}

TEST_F(NLedTest, ReportsAFailingDevice) {
  vibrator_.working = FALSE;
  NLED_SETTINGS_INFO on = Vibrator(1, 1);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &on));
  // A device that answers FALSE gives a different error from a bad record, so a caller can tell
  // the two apart.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

TEST(ForceFeedback, SkipsWhatIsNotARumbleDevice) {
  alvora_test::PrivateHome home;
  const std::string dir = home.Dir() + "/input";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // Event files that open but answer no force-feedback query, and names that are not events.
  std::vector<std::string> names = {"event0", "event12", "eventx", "mouse0"};
  for (const std::string& name : names)
    close(open((dir + "/" + name).c_str(), O_CREAT | O_RDWR, 0600));
  EXPECT_EQ(alvora::OpenForceFeedbackVibrator(dir.c_str()), nullptr);
  // A folder that does not exist gives the same null result as one without a usable device.
  EXPECT_EQ(alvora::OpenForceFeedbackVibrator((dir + "/missing").c_str()), nullptr);
}

TEST(ForceFeedback, WithoutARumbleDeviceTheSwitchStillAnswers) {
  // The expectations below are about a machine without a rumble device; with one, they would drive
  // real hardware.
  if (alvora::OpenForceFeedbackVibrator("/dev/input")) GTEST_SKIP() << "this machine can rumble";
  NLED_SETTINGS_INFO on = Vibrator(1, 1);
  NLED_SETTINGS_INFO off = Vibrator(1, 0);
  // Missing hardware counts as success, unlike an installed device that answers FALSE.
  EXPECT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &on));
  EXPECT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &off));
}

}  // namespace
