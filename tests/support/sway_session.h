// SPDX-License-Identifier: GPL-3.0-or-later
// A sway of the test's own on wlroots' headless backend (one 1280x800 output, no input devices),
// its Wayland socket in the XDG_RUNTIME_DIR the process has. sway refuses to run as root: as
// root it runs in a user namespace of its own, where it is an unprivileged user. Windows are
// read back from its tree (swaymsg -t get_tree).
#pragma once

#include <QJsonObject>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace sway_test {

struct SwayWindow {
  bool found = false;
  bool focused = false;
  bool visible = false;
  int fullscreen_mode = 0;
  QRect rect;
};

class SwaySession {
 public:
  // folder holds its configuration and log. Started() is false when sway is missing or did not
  // come up within its bound; Missing() says what.
  explicit SwaySession(const std::string& folder);
  ~SwaySession();
  SwaySession(const SwaySession&) = delete;
  SwaySession& operator=(const SwaySession&) = delete;
  bool Started() const { return missing_.empty(); }
  const std::string& Missing() const { return missing_; }
  std::string Log() const;

  // Points WAYLAND_DISPLAY and the IPC socket of this process (and what it starts) at the session
  // and lets Qt choose Wayland.
  void Enter() const;

  // swaymsg with the arguments; true when it ended with 0 within 10 s.
  bool Msg(const std::vector<std::string>& args, std::string* out = nullptr) const;
  // The window whose title is exactly title, as the tree has it now.
  SwayWindow Window(const std::string& title) const;
  // The title of the focused window, or "".
  std::string Focused() const;
  // A token of the compositor's, as a notification server asks it for the application whose
  // notification was clicked; "" when none came.
  std::string ActivationToken() const;

 private:
  QJsonObject Tree() const;

  std::string folder_;
  std::string runtime_;
  std::string wayland_;
  std::string ipc_;
  std::string missing_;
  std::unique_ptr<alvora_test::ChildProcess> sway_;
};

}  // namespace sway_test
