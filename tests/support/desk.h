// SPDX-License-Identifier: GPL-3.0-or-later
// A person's desk for a test: a private X server (Xvfb) with a window manager (openbox) and a
// session bus of its own, and the real keyboard and pointer through XTest (xdotool). What a test
// does here reaches the program as a user's keys and clicks do: through the X server, the window
// manager's focus and Qt's event delivery, not as messages sent to a window.
#pragma once

#include <QImage>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/x_screen.h"

namespace x_test {

// Waits until the window manager on display manages new windows; folder takes its probe's output.
bool WindowManagerReady(const std::string& display, const std::string& folder, int bound_ms);

class Desk {
 public:
  // Everything below folder. Started() is false when Xvfb, openbox, xdotool or dbus-daemon is
  // missing or did not come up within its bound; Missing() names what.
  explicit Desk(const std::string& folder);
  ~Desk();
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;
  bool Started() const { return missing_.empty(); }
  const std::string& Missing() const { return missing_; }
  const std::string& Display() const { return screen_->Display(); }
  const std::string& Bus() const { return bus_; }
  // Points DISPLAY and the session bus of this process (and so of what it starts) at the desk.
  void Enter() const;

  QImage Grab() const { return screen_->Grab(); }
  // The rectangle, on the screen, of the newest shown top-level window whose whole title matches
  // the pattern (an extended regular expression; ".*" for a letter beyond ASCII, which the window
  // name may carry in another encoding); waits up to bound_ms for it. Empty when there is none.
  QRect WaitForWindow(const std::string& title, int bound_ms) const;
  bool WindowShown(const std::string& title) const;
  // How many shown top-level windows have a title matching the pattern.
  int WindowCount(const std::string& title) const;

  // xdotool's own commands, with their arguments; true when it ended with 0 within 10 s.
  bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) const;
  bool Key(const std::string& keys) const;  // "Return", "shift+Tab", "F10 Down Return"
  bool Type(const std::string& text) const;
  bool Click(int x, int y) const;  // screen coordinates

 private:
  std::string folder_;
  std::string bus_;
  std::string missing_;
  std::unique_ptr<XScreen> screen_;
  std::unique_ptr<alvora_test::ChildProcess> bus_daemon_;
  std::unique_ptr<alvora_test::ChildProcess> window_manager_;
};

}  // namespace x_test
