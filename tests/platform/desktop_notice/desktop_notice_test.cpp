// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notice on a private session bus: handed to the notification service with the
// application's name and icon, and written to stderr - within the bound - when no service takes it.
// Qt connects a process to its session bus once and keeps that connection, so the tests of one
// process share one bus (each with its own notification service on it), and the one without a bus
// runs in a process of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/base/error.h"
#include "platform/shell/desktop_notice.h"
#include "tests/platform/window/window_test_support.h"
#include "tests/support/fresh_process.h"

namespace {

using window_test::Child;

constexpr DWORD kSentinel = 0xDEADBEEF;

class DesktopNotice : public ::testing::Test {
 protected:
  void SetUp() override { window_test::IsolateUserFolders(); }

  // A session bus of the process's own, started by the first test that wants it; its address
  // becomes the process's session bus. Ended with the process.
  static bool StartBus() {
    static std::unique_ptr<Child> bus;
    static std::string address;
    if (!bus) {
      bus = std::make_unique<Child>(std::vector<std::string>{
          "/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
      address = bus->ReadLine();
    }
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

  std::unique_ptr<Child> service_;
};

// What the process writes on stderr while it is redirected, readable as it comes.
class StderrFile {
 public:
  explicit StderrFile(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  StderrFile(const StderrFile&) = delete;
  StderrFile& operator=(const StderrFile&) = delete;
  ~StderrFile() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  std::string Text() const {
    std::ifstream file(path_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
  int saved_ = -1;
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

// In a process that has never had a bus.
TEST_F(DesktopNotice, WithoutASessionBusItIsSaidOnStderr) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  if (!test_support::InFreshProcess()) return;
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
  const StderrFile said(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/stderr");
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(PostDesktopNotice(u"Alarm not saved", u"Posted to nobody."));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  const std::string line = "alvora: Alarm not saved: Posted to nobody.\n";
  while (said.Text().find(line) == std::string::npos &&
         std::chrono::steady_clock::now() - start <
             std::chrono::milliseconds(kDesktopNoticeReplyMs + 3000)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_NE(said.Text().find(line), std::string::npos) << said.Text();
}

}  // namespace
