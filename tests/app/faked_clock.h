// SPDX-License-Identifier: GPL-3.0-or-later
// The next children a test starts live at a given wall-clock time (libfaketime, Debian faketime),
// while the test itself keeps the real clock. Timers keep real intervals. Under AddressSanitizer
// the preloaded library comes before the sanitizer's runtime, which the sanitizer is told to
// accept.
#pragma once

#include <glob.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace role_test {

class FakedClock {
 public:
  // seconds: since 1970 in the test's zone (a copy of UTC), as the children's clock starts.
  explicit FakedClock(time_t seconds) {
    glob_t found{};
    if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
      library_ = found.gl_pathv[0];
    globfree(&found);
    char stamp[32];
    struct tm parts {};
    gmtime_r(&seconds, &parts);
    strftime(stamp, sizeof stamp, "@%Y-%m-%d %H:%M:%S", &parts);
    const char* asan = std::getenv("ASAN_OPTIONS");
    had_asan_ = asan != nullptr;
    asan_before_ = asan ? asan : "";
    setenv("FAKETIME", stamp, 1);
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    setenv("LD_PRELOAD", library_.c_str(), 1);
    setenv("ASAN_OPTIONS",
           (asan_before_ + (asan_before_.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
           1);
  }
  ~FakedClock() {
    unsetenv("LD_PRELOAD");
    unsetenv("FAKETIME");
    unsetenv("FAKETIME_DONT_FAKE_MONOTONIC");
    if (had_asan_) {
      setenv("ASAN_OPTIONS", asan_before_.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
  }
  FakedClock(const FakedClock&) = delete;
  FakedClock& operator=(const FakedClock&) = delete;

  // False when libfaketime is not installed.
  bool Available() const { return !library_.empty(); }

 private:
  std::string library_;
  std::string asan_before_;
  bool had_asan_ = false;
};

}  // namespace role_test
