// SPDX-License-Identifier: GPL-3.0-or-later
// A Linux phone of a test's own: Phosh on phoc, with phoc on wlroots' X11 backend inside a private
// Xvfb of 720 x 1440 at scale 2 (360 x 720 logical, as a phone held upright), a private session
// bus, and squeekboard as the on-screen keyboard where it is installed. The X server gives phoc a
// seat, so xdotool on it is a finger on the screen; grim takes the screen's picture.
//
// Every process of the session carries a marker in its environment, and all of them go when the
// session does, those the bus started on demand included.
#pragma once

#include <QImage>
#include <QPoint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace alvora_test {

class PhoneSession {
 public:
  // The programs a session needs, absent ones first: empty when all are installed.
  static std::string Missing();

  // programs: a folder the session's PATH names first, where an app installed for the test is
  // (Phosh takes a desktop entry only when its program is on the PATH). Files the test puts under
  // folder/data (XDG_DATA_HOME: desktop entries, icons) before the session starts are Phosh's own.
  explicit PhoneSession(const std::string& folder, const std::string& programs = std::string());
  ~PhoneSession();
  PhoneSession(const PhoneSession&) = delete;
  PhoneSession& operator=(const PhoneSession&) = delete;

  // Phosh is up and drawing; with the reason otherwise.
  bool Started() const { return started_; }
  const std::string& Failure() const { return failure_; }

  // For the programs run in the session: WAYLAND_DISPLAY (an absolute path, so their own
  // XDG_RUNTIME_DIR may differ) and DBUS_SESSION_BUS_ADDRESS.
  const std::string& WaylandDisplay() const { return wayland_; }
  const std::string& BusAddress() const { return bus_; }

  // The screen in device pixels (720 x 1440); a null image when grim failed.
  QImage Shot(const std::string& name) const;
  // Waits, at most 2 minutes (phosh is slow on a loaded machine), for the shell with no app in
  // front, settled.
  bool WaitForHome() const;
  // A tap at a point in device pixels of the screen as it is drawn now (as Shot shows it, turned
  // or not).
  bool Tap(QPoint device) const;
  // Turns the screen, as a phone held on its side does (wlr-randr's transform: 0 upright, 90 on
  // its side), or changes its scale; true once phoc took it.
  bool Turn(int degrees);
  bool SetScale(double scale) const;
  bool Turned() const { return degrees_ % 180 != 0; }
  // A key by its keysym name ("Escape"), to the window that has the keyboard.
  bool Key(const std::string& name) const;
  // Whether squeekboard runs in the session, and whether it says it is up.
  bool HasKeyboard() const { return keyboard_ != nullptr; }
  bool KeyboardShown() const;
  // Whether a name is owned on the session bus.
  bool BusNameOwned(const std::string& name) const;
  // Runs a program with the session's environment to its end: its exit code (-1: killed).
  int Run(const std::vector<std::string>& argv, std::string* out = nullptr,
          int bound_ms = 10000) const;

 private:
  std::vector<std::string> Env(bool with_x) const;
  void KillMarked();

  std::string root_;
  std::string programs_;
  std::string marker_;
  std::string x_display_;
  std::string wayland_;
  std::string bus_;
  std::string failure_;
  bool started_ = false;
  int degrees_ = 0;
  std::unique_ptr<ChildProcess> xvfb_, bus_daemon_, phoc_, phosh_, keyboard_;
};

}  // namespace alvora_test
