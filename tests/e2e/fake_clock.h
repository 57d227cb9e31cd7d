// SPDX-License-Identifier: GPL-3.0-or-later
// A wall clock of the test's own for the processes it starts: libfaketime shifts their reading of
// the real clock by whole seconds, through a file each of them reads anew at every reading, so that
// a test moves to the instant it needs (a second early in a minute) instead of waiting for the
// wall clock to reach it. The test reads the same clock through Seconds() and AlarmTimeNow().
// Monotonic clocks are left alone; the clock only ever moves forward, so a process that runs sees
// time go on, never back. The environment is set while the clock lives, so every process started
// meanwhile (the service, and what it starts; the program; the tools) reads it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace e2e {

class FakeClock {
 public:
  explicit FakeClock(const std::string& file);  // the offset's file, made here
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  // Forward to the next instant at this second of a minute, outside a day's last minute (where a
  // minute later is another day).
  void MoveToSecond(int second);

  double Seconds() const;  // the real-time clock as the processes read it
  time_t Time() const;
  uint64_t AlarmTimeNow() const;  // in whole seconds, local, as the program counts it
  int64_t offset() const { return offset_; }

 private:
  void Write() const;

  std::string file_;
  int64_t offset_ = 0;
  bool had_asan_ = false;
  std::string asan_;
};

}  // namespace e2e
