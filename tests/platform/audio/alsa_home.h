// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh per-user environment for ALSA tests: HOME and the XDG folders in a temporary folder, and
// a .asoundrc that routes the default device as the test asks. Set up once per test program,
// before ALSA first reads its configuration.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace alvora_test {

inline std::string MakeAlsaHome(const std::string& asoundrc) {
  char pattern[] = "/tmp/alvora-audio-XXXXXX";
  std::string home = mkdtemp(pattern);
  setenv("HOME", home.c_str(), 1);
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(name, home.c_str(), 1);
  }
  std::ofstream(home + "/.asoundrc") << asoundrc;
  return home;
}

// The default device writes every byte played, raw, into `out`.
inline std::string FilePluginConfig(const std::string& out) {
  return "pcm.!default { type file; slave.pcm \"null\"; file \"" + out + "\"; format \"raw\" }\n";
}

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace alvora_test
