// The bubble on a real X server (Xvfb): it is on the screen where the server draws it, takes the
// keyboard when it pops up, and hides on an Escape typed by xdotool.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/window/menu.h"
#include "res/resource.h"
#include "tests/platform/shell/bubble/bubble_harness.h"

extern char** environ;

using namespace bubble_test;

namespace {

// A child process, killed and reaped however the test ends.
class Child {
 public:
  Child(std::vector<std::string> args, int stdout_fd = -1) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }
  // Pumps while waiting for the child to end; its exit status, or -1 when the bound passed.
  int WaitPumping(int bound_ms) {
    int status = -1;
    bool ended = PumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, bound_ms);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(BubbleOnX11, ShownOnTopTakesTheKeyboardAndHidesOnEscape) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  Child server({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "640x480x24",
                "-nolisten", "tcp"});
  close(ready[1]);
  ASSERT_TRUE(server.running());
  std::string number;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Sink();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");

  SHNOTIFICATIONDATA record =
      MakeRecord(30, 0xF8, LoadMenuW(nullptr, MAKEINTRESOURCEW(IDM_BUBBLE)));
  ASSERT_EQ(SHNotificationAdd(&record), ERROR_SUCCESS);
  QWidget* bubble = VisibleWindow("notificationBubble");
  ASSERT_NE(bubble, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    return bubble->windowHandle()->isExposed() &&
           QGuiApplication::focusWindow() == bubble->windowHandle();
  }));

  // What the server shows at the bubble's header is the header's colour.
  Settle();
  QPoint header = bubble->mapToGlobal(QPoint(bubble->width() / 2, 4));
  QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  if (const char* folder = getenv("ALVORA_SCREENSHOT_DIR")) {
    screen.save(QString::fromLocal8Bit(folder) + "/bubble-x11.png");
  }
  EXPECT_EQ(QColor(screen.pixel(header)).name(), "#2b4f7e");

  Child typist({"xdotool", "key", "Escape"});
  EXPECT_EQ(typist.WaitPumping(5000), 0);
  EXPECT_TRUE(PumpUntil([] { return Events().size() >= 2; }));
  EXPECT_EQ(Events(), (std::vector<std::string>{"show 30", "dismiss 30"}));
  EXPECT_FALSE(bubble->isVisible());
  ASSERT_EQ(SHNotificationRemove(&kTestClass, 30), ERROR_SUCCESS);
  Settle();
}

}  // namespace
