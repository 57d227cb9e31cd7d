// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notice on a private session bus: handed to the notification service with the
// application's name and icon, and written to stderr - within the bound - when no service takes it.
// CTest runs each test in a process of its own, so each sees its own session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/base/error.h"
#include "platform/shell/desktop_notice.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using window_test::Child;

constexpr DWORD kSentinel = 0xDEADBEEF;

class DesktopNotice : public ::testing::Test {
 protected:
  void SetUp() override { window_test::IsolateUserFolders(); }

  // A session bus of the test's own; its address becomes the process's session bus.
  bool StartBus() {
    bus_ = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    const std::string address = bus_->ReadLine();
    if (address.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
  }

  bool StartService(const char* mode) {
    std::vector<std::string> argv{std::string(ALVORA_BUILD_DIR) + "/tests/fake_notifications"};
    if (mode) argv.emplace_back(mode);
    service_ = std::make_unique<Child>(argv);
    return service_->ReadLine() == "ready";
  }

  // Calls it with a sentinel error; how long it took.
  std::chrono::milliseconds Show(BOOL* shown, DWORD* error, std::string* said) {
    SetLastError(kSentinel);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    *shown = ShowDesktopNotice(u"Missed alarm", u"The alarm of Wednesday at 07:00 did not ring.");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    *said = testing::internal::GetCapturedStderr();
    *error = GetLastError();
    return took;
  }

  void ExpectSaidOnStderr() {
    BOOL shown = TRUE;
    DWORD error = 0;
    std::string said;
    EXPECT_LT(Show(&shown, &error, &said).count(), kDesktopNoticeReplyMs + 1000);
    EXPECT_FALSE(shown);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(said, "alvora: Missed alarm: The alarm of Wednesday at 07:00 did not ring.\n");
  }

  std::unique_ptr<Child> bus_;
  std::unique_ptr<Child> service_;
};

TEST_F(DesktopNotice, TheServiceGetsTheNoticeWithTheApplicationsNameAndIcon) {
  ASSERT_TRUE(StartBus());
  ASSERT_TRUE(StartService(nullptr));
  BOOL shown = FALSE;
  DWORD error = 0;
  std::string said;
  Show(&shown, &error, &said);
  EXPECT_TRUE(shown);
  EXPECT_EQ(error, kSentinel) << "success leaves the error alone";
  EXPECT_EQ(said, "");
  EXPECT_EQ(
      service_->ReadLine(),
      "Alvora\tapp.alvora.alvora\tMissed alarm\tThe alarm of Wednesday at 07:00 did not ring.\t"
      "app.alvora.alvora");
}

// No service on the bus, a service that never answers, no bus at all: each says it on stderr and
// comes back within the bound.
TEST_F(DesktopNotice, WithoutAServiceOnTheBusItIsSaidOnStderr) {
  ASSERT_TRUE(StartBus());
  ExpectSaidOnStderr();
}

TEST_F(DesktopNotice, AServiceThatNeverAnswersHoldsItOnlyForTheBound) {
  ASSERT_TRUE(StartBus());
  ASSERT_TRUE(StartService("stall"));
  ExpectSaidOnStderr();
}

TEST_F(DesktopNotice, WithoutASessionBusItIsSaidOnStderr) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  ExpectSaidOnStderr();
}

// Posted, the notice never holds the caller: a service that never answers is not waited for, and
// one that does not exist is said on stderr once its answer is in (the window thread's loop takes
// it, here the test's own turns of Qt's loop).
TEST_F(DesktopNotice, APostedNoticeNeverWaitsForItsAnswer) {
  ASSERT_TRUE(StartBus());
  ASSERT_TRUE(StartService("stall"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PostDesktopNotice(u"Alarm not saved", u"Posted to a service that stalls."));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(service_->ReadLine(),
            "Alvora\tapp.alvora.alvora\tAlarm not saved\tPosted to a service that stalls.\t"
            "app.alvora.alvora");

  service_.reset();  // no service on the bus any more
  testing::internal::CaptureStderr();
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PostDesktopNotice(u"Alarm not saved", u"Posted to nobody."));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("alvora: Alarm not saved: Posted to nobody.\n"), std::string::npos) << said;
}

}  // namespace
