// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/vibration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "alert/alert_state.h"
#include "core/app_state.h"
#include "platform/base/thread.h"
#include "platform/device/vibrator.h"

namespace {

using Clock = std::chrono::steady_clock;

// One log of what the pattern did, in order: "on", "off", "sleep 500", "sleep 0". The test can
// hold the worker inside step number `hold_at` (counted from 0) until it has asked for a stop,
// as a user whose tap arrives during that step.
struct Recorder {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> steps;
  std::vector<Clock::duration> times;
  Clock::time_point start = Clock::now();
  int hold_at = -1;
  bool holding = false;
  bool released = false;

  void Record(const std::string& step) {
    std::unique_lock guard(lock);
    steps.push_back(step);
    times.push_back(Clock::now() - start);
    if (static_cast<int>(steps.size()) - 1 == hold_at) {
      holding = true;
      changed.notify_all();
      changed.wait(guard, [this] { return released; });
    }
  }
};
Recorder* recorder = nullptr;

class RecordingVibrator : public alvora::VibratorDevice {
 public:
  BOOL Switch(BOOL on) override {
    recorder->Record(on ? "on" : "off");
    return TRUE;
  }
};

void RecordingSleep(DWORD milliseconds) {
  recorder->Record("sleep " + std::to_string(milliseconds));
}

class VibrationPatternTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = &log_;
    alvora::InstallVibratorDevice(&vibrator_);
  }
  void TearDown() override {
    Alert.Worker.StopAndJoin();
    alvora::SetSleepOverride(nullptr);
    alvora::InstallVibratorDevice(nullptr);
    recorder = nullptr;
  }

  // Runs the pattern on Alert.Worker; with hold_at set, asks for a stop while the worker is held
  // in that step.
  DWORD Run(int hold_at) {
    log_.hold_at = hold_at;
    if (!Alert.Worker.Start(VibrationPattern, 0)) return 0;
    if (hold_at >= 0) {
      std::unique_lock guard(log_.lock);
      if (!log_.changed.wait_for(guard, std::chrono::seconds(10), [this] { return log_.holding; }))
        ADD_FAILURE() << "the pattern never reached step " << hold_at;
      Alert.Worker.RequestStop();
      log_.released = true;
      log_.changed.notify_all();
    }
    return Alert.Worker.Join();
  }

  Recorder log_;
  RecordingVibrator vibrator_;
};

TEST_F(VibrationPatternTest, StopsAtTheStepsItPollsAndAlwaysEndsOff) {
  using Steps = std::vector<std::string>;
  struct Case {
    int stop_during;
    Steps steps;
    DWORD exit_code;
  };
  const Case cases[] = {
      {-1, {"on", "sleep 500", "off", "sleep 500", "on", "sleep 500", "sleep 500", "off"}, 1},
      // Before the first sleep: on and at once off.
      {0, {"on", "sleep 0", "off"}, 2},
      // During the first on phase.
      {1, {"on", "sleep 500", "off"}, 2},
      // While switching off, and during the pause: the pause still runs, the motor stays off.
      {2, {"on", "sleep 500", "off"}, 2},
      {3, {"on", "sleep 500", "off", "sleep 500"}, 2},
      // The second on phase is shortened, yet the pattern counts as finished.
      {4, {"on", "sleep 500", "off", "sleep 500", "on", "sleep 0", "sleep 0", "off"}, 1},
      {5, {"on", "sleep 500", "off", "sleep 500", "on", "sleep 500", "sleep 0", "off"}, 1},
      {6, {"on", "sleep 500", "off", "sleep 500", "on", "sleep 500", "sleep 500", "off"}, 1},
  };
  alvora::SetSleepOverride(RecordingSleep);
  for (const Case& c : cases) {
    SCOPED_TRACE("stop during step " + std::to_string(c.stop_during));
    log_.steps.clear();
    log_.holding = log_.released = false;
    EXPECT_EQ(Run(c.stop_during), c.exit_code);
    EXPECT_EQ(log_.steps, c.steps);
  }
}

TEST_F(VibrationPatternTest, KeepsItsTimingInRealTime) {
  EXPECT_EQ(Run(-1), 1u);
  ASSERT_EQ(log_.steps, (std::vector<std::string>{"on", "off", "on", "off"}));
  auto ms = [this](int i) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(log_.times[i]).count();
  };
  // Sleeps never end early; the upper bounds only catch a pattern that waits far too long.
  EXPECT_GE(ms(1) - ms(0), 500);
  EXPECT_GE(ms(2) - ms(1), 500);
  EXPECT_GE(ms(3) - ms(2), 1000);
  EXPECT_LT(ms(3) - ms(0), 5000);
}

}  // namespace
