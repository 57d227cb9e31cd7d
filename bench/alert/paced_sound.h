// SPDX-License-Identifier: GPL-3.0-or-later
// A sound server of the benchmark's own that plays in real time: PipeWire with its session
// manager on the session bus of this process, and a null sink as its only output, driven by the
// system clock as a sound card is by its own. The world's default ALSA device becomes ALSA's file
// plugin in front of PipeWire's plugin, so that the file still shows when the first sample was
// handed on while the writer is held to the pace of playback.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace bench {

class PacedSound {
 public:
  // Below folder, with the session bus, HOME and XDG_RUNTIME_DIR this process has now. Ready()
  // is false, with Missing() saying why, when a part is not installed or did not come up.
  PacedSound(const std::string& folder, const std::string& out_path);
  ~PacedSound();
  PacedSound(const PacedSound&) = delete;
  PacedSound& operator=(const PacedSound&) = delete;
  bool Ready() const { return missing_.empty(); }
  const std::string& Missing() const { return missing_; }

 private:
  std::string folder_;
  std::string missing_;
  std::unique_ptr<alvora_test::ChildProcess> server_;
  std::unique_ptr<alvora_test::ChildProcess> session_manager_;
};

}  // namespace bench
