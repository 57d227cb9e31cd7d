// The alert in a desktop session: it keeps the machine awake and the screen on while it rings,
// and lets both go when it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "alert/alert_controller.h"
#include "alert/alert_state.h"
#include "core/app_state.h"
#include "tests/alert/controller/alert_fixture.h"
#include "tests/platform/session/session_world.h"

namespace {

using namespace alert_test;

bool SnoozeKey() {
  return Click("notificationBubble", "softKeyRight");
}

bool DismissKey() {
  return Click("notificationBubble", "softKeyLeft");
}

class AlertSession : public AlertTest {
 protected:
  void SetUp() override {
    // The buses first: the process's connections are made at their first use, with these.
    ASSERT_TRUE(world.StartBuses());
    AlertTest::SetUp();
  }

  // Takes what the services said so far, without waiting; true once they said line.
  bool Said(const std::string& line) {
    for (std::string got; !(got = services->ReadLine(0)).empty();) said.push_back(got);
    return std::find(said.begin(), said.end(), line) != said.end();
  }

  // Waits for the line after the alert has ended.
  bool SaysLater(const std::string& line) {
    for (int i = 0; i < 20 && !Said(line); ++i) {
      const std::string got = services->ReadLine(500);
      if (!got.empty()) said.push_back(got);
    }
    return Said(line);
  }

  session_test::SessionWorld world;
  session_test::Child* services = nullptr;
  std::vector<std::string> said;
};

const char kSleepInhibited[] = "logind-inhibit\tidle:sleep\tAlvora\tAn alarm is ringing\tblock";
const char kIdleInhibited[] = "screensaver-inhibit\tAlvora\tAn alarm is ringing";

TEST_F(AlertSession, TheMachineStaysAwakeThroughRingsAndSnoozesUntilDismiss) {
  services = world.StartServices({"logind", "screensaver"});
  ASSERT_NE(services, nullptr);
  RunAlertWith({
      When("the sleep and idle inhibitions are held",
           [&] { return Said(kSleepInhibited) && Said(kIdleInhibited); }),
      Do("snooze", [] { ASSERT_TRUE(SnoozeKey()); }),
      When(
          "snoozed", [] { return InTray() && !BubbleUp(); },
          [&] {
            EXPECT_FALSE(Said("logind-released")) << "held through the snooze";
            EXPECT_FALSE(Said("screensaver-uninhibit\t41"));
          }),
      Do("dismiss from the tray's bubble",
         [] { ASSERT_TRUE(Click("notificationTray", "trayButton")); }),
      When("the bubble is up again", BubbleUp, [] { ASSERT_TRUE(DismissKey()); }),
  });
  EXPECT_TRUE(SaysLater("logind-released"));
  EXPECT_TRUE(SaysLater("screensaver-uninhibit\t41"));
}

// Services that never answer: the alert rings and ends as it would without them.
TEST_F(AlertSession, ServicesThatNeverAnswerDoNotHoldTheAlert) {
  services = world.StartServices({"logind", "screensaver", "stall"});
  ASSERT_NE(services, nullptr);
  RunAlertWith({
      When("two rings", [&] { return Rings() == 2; }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  EXPECT_EQ(App.Bubble, nullptr) << "ended";
}

}  // namespace
