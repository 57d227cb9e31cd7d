// SPDX-License-Identifier: GPL-3.0-or-later
// A private X server for a test: Xvfb on a display of its own whose screen is kept in a file, so
// that the test reads what the program painted without a screenshot tool.
#pragma once

#include <QImage>
#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace x_test {

class XScreen {
 public:
  // Starts Xvfb with a 1024 x 768 screen; Started() is false when it is not installed or did not
  // come up within 10 s.
  explicit XScreen(const std::string& folder);
  bool Started() const { return started_; }
  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }
  // What the screen shows now.
  QImage Grab() const;

 private:
  std::string frame_file_;
  std::string display_;
  bool started_ = false;
  std::unique_ptr<alvora_test::ChildProcess> server_;
};

}  // namespace x_test
