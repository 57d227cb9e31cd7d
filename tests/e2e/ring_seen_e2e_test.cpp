// SPDX-License-Identifier: GPL-3.0-or-later
// A ringing alarm is seen on Wayland, where the alert's window cannot bring itself forward: in a
// sway of the test's own, with another application's window focused, every ring (the first and
// the one after a snooze) is also among the desktop's notifications as a critical one with
// Dismiss and Snooze, the snooze in between as a plain one that says until when; one at a time,
// and none once the alarm is dismissed. A click on it brings the alert's window forward with the
// activation token the notification server sends. Behind a full-screen window sway gives the
// focus to no other window, token or not: there the notification is what can be seen (mako shows
// a critical one over a full-screen window when its configuration puts it on the overlay layer).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/platform/session/session_world.h"
#include "tests/support/sway_session.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000ull;
const char kOther[] = "Other work";
const char kAlert[] = "VUQ:: Alvora";

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// What the notification service was asked, as it said it.
class Service {
 public:
  explicit Service(session_test::Child* child) : child_(child) {}
  void Take() {
    for (std::string got; !(got = child_->ReadLine(0)).empty();) {
      said_.push_back(got);
      const std::vector<std::string> f = Fields(got);
      if (f[0] == "notify") open_.insert(f[1]);
      if (f[0] == "close") open_.erase(f[1]);
      most_open_ = std::max(most_open_, open_.size());
    }
  }
  // The fields of the newest Notify whose urgency and summary say so, after the one skipped.
  std::vector<std::string> Posted(const std::string& urgency, const std::string& summary_part,
                                  const std::string& not_id = "") {
    Take();
    for (auto it = said_.rbegin(); it != said_.rend(); ++it) {
      std::vector<std::string> f = Fields(*it);
      if (f[0] == "notify" && f.size() > 8 && f[8] == "urgency=" + urgency && f[1] != not_id &&
          f[5].find(summary_part) != std::string::npos) {
        return f;
      }
    }
    return {};
  }
  bool Said(const std::string& line) {
    Take();
    return std::find(said_.begin(), said_.end(), line) != said_.end();
  }
  std::string All() {
    Take();
    std::string all;
    for (const std::string& line : said_) all += line + "\n";
    return all;
  }
  size_t MostOpen() const { return most_open_; }
  void Send(const std::string& line) { child_->Send(line); }

 private:
  session_test::Child* child_;
  std::vector<std::string> said_;
  std::set<std::string> open_;
  size_t most_open_ = 0;
};

// Starts the alert as the service does for an occurrence due now, with a short snooze.
std::unique_ptr<e2e::Process> StartAlert(e2e::World& world) {
  e2e::Firing firing;
  firing.fired = e2e::AlarmTimeNow();
  firing.this_week_minute = static_cast<int>(firing.fired / kUnitsPerSecond / 60 % 1440);
  firing.weekly_minute = firing.this_week_minute;
  if (!world.PrepareHive(firing)) return nullptr;
  const std::string file = world.root + "/snooze.reg";
  std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n"
                         "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n"
                         "\"Snooze\"=dword:00000003\n";
  if (world.Run({"alvora-reg", "import", file}) != 0) return nullptr;
  return world.Start(
      {"alvora", "AppRunToHandleNotification", e2e::TimeText(firing.fired, 'T'), "+0"});
}

class RingSeen : public ::testing::TestWithParam<bool> {};

TEST_P(RingSeen, EveryRingIsACriticalNotificationWhoseClickBringsTheAlertForward) {
  const bool fullscreen = GetParam();
  session_test::SessionWorld session;
  ASSERT_TRUE(session.StartBuses());
  e2e::World world;
  ASSERT_TRUE(world.ok());
  // No screensaver tells the lock: the copy is there because this is Wayland.
  session_test::Child* services = session.StartServices({"notifications"});
  ASSERT_NE(services, nullptr);
  Service service(services);
  sway_test::SwaySession sway(world.root + "/sway");
  ASSERT_TRUE(sway.Started()) << sway.Missing() << "\n" << sway.Log();
  sway.Enter();

  std::vector<std::string> other_argv = {std::string(ALVORA_BUILD_DIR) + "/tests/plain_window",
                                         kOther};
  if (fullscreen) other_argv.push_back("fullscreen");
  e2e::Process other(other_argv, world.root + "/other.out", world.root + "/other.err");
  ASSERT_TRUE(e2e::WaitFor([&] { return sway.Window(kOther).focused; }, 15000, 50))
      << e2e::ReadText(world.root + "/other.err");

  std::unique_ptr<e2e::Process> alert = StartAlert(world);
  ASSERT_TRUE(alert);
  std::vector<std::string> first;
  ASSERT_TRUE(
      e2e::WaitFor([&] { return !(first = service.Posted("2", kAlert)).empty(); }, 15000, 20))
      << "the first ring was not posted\n"
      << service.All();
  EXPECT_EQ(first[7], "default,Show,32795,Dismiss,32796,Snooze");
  EXPECT_EQ(first[9], "resident=true");
  ASSERT_TRUE(e2e::WaitFor([&] { return sway.Window(kAlert).found; }, 15000, 50));

  // The person goes back to the work, and snoozes the alarm from its notification there.
  ASSERT_TRUE(sway.Msg({std::string("[title=\"") + kOther + "\"] focus"}));
  ASSERT_TRUE(e2e::WaitFor([&] { return sway.Window(kOther).focused; }, 5000, 50));
  service.Send("action " + first[1] + " 32796");
  std::vector<std::string> waiting;
  ASSERT_TRUE(e2e::WaitFor(
      [&] {
        return service.Said("close\t" + first[1]) &&
               !(waiting = service.Posted("1", "Snoozed until")).empty();
      },
      10000, 20))
      << service.All();
  EXPECT_EQ(waiting[7], "default,Show,show,Show,32795,Dismiss")
      << "the snooze's copy: Show and Dismiss";

  // The snooze's end: the alert rings again behind the focused window; its notification is new
  // and critical, and the snooze's has gone.
  std::vector<std::string> again;
  ASSERT_TRUE(e2e::WaitFor([&] { return !(again = service.Posted("2", kAlert, first[1])).empty(); },
                           15000, 20))
      << "the ring after the snooze was not posted\n"
      << service.All();
  EXPECT_EQ(again[7], "default,Show,32795,Dismiss,32796,Snooze");
  EXPECT_TRUE(e2e::WaitFor([&] { return service.Said("close\t" + waiting[1]); }, 5000, 20));
  EXPECT_EQ(sway.Focused(), kOther) << "the compositor let the ring come forward by itself";

  // A click on it: the server asks the compositor for a token and sends it with the action.
  const std::string token = sway.ActivationToken();
  ASSERT_FALSE(token.empty());
  service.Send("activate " + again[1] + " default " + token);
  if (!fullscreen) {
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
          const sway_test::SwayWindow w = sway.Window(kAlert);
          return w.focused && w.visible && w.rect.width() > 0 && w.rect.height() > 0;
        },
        10000, 50))
        << "the alert did not come forward; focused: " << sway.Focused();
  }

  service.Send("action " + again[1] + " 32795");
  EXPECT_EQ(alert->Wait(10000), 1);
  EXPECT_TRUE(e2e::WaitFor([&] { return service.Said("close\t" + again[1]); }, 5000, 20));
  EXPECT_EQ(service.MostOpen(), 1u) << "more than one notification of the ring at a time\n"
                                    << service.All();
}

INSTANTIATE_TEST_SUITE_P(OtherWindow, RingSeen, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "FullScreen" : "Tiled"; });

}  // namespace
