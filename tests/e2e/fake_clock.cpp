// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/fake_clock.h"

#include <cstdlib>
#include <fstream>

#include "tests/e2e/e2e_world.h"

namespace e2e {
namespace {

// Keeps one offset in two places: a file that libfaketime reads in child processes, and a member
// added to the real clock for the test's own readings. Moving the clock raises the member and then
// rewrites the file. The destructor undoes the environment but leaves the file.
constexpr const char* kLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

double RealSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

}  // namespace

FakeClock::FakeClock(const std::string& file) : file_(file) {
  Write();
  // A sanitizer's runtime wants to come first; the preloaded clock does, harmlessly.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Kept apart from the text, so that the destructor can tell an unset variable from an empty one.
  had_asan_ = asan != nullptr;
  asan_ = asan ? asan : "";
  setenv("ASAN_OPTIONS", (asan_ + (asan_.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(),
         1);
  setenv("FAKETIME_TIMESTAMP_FILE", file_.c_str(), 1);
  setenv("FAKETIME_NO_CACHE", "1", 1);
  setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  setenv("LD_PRELOAD", kLibrary, 1);
}

FakeClock::~FakeClock() {
  for (const char* name : {"LD_PRELOAD", "FAKETIME_TIMESTAMP_FILE", "FAKETIME_NO_CACHE",
                           "FAKETIME_DONT_FAKE_MONOTONIC"}) {
    unsetenv(name);
  }
  if (had_asan_) {
    setenv("ASAN_OPTIONS", asan_.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

void FakeClock::Write() const {
  // Written whole in a file beside it and renamed, so that no reader sees half an offset.
  const std::string next = file_ + ".next";
  // The temporary stream closes at the end of this statement, so the text is flushed before the
  // rename.
  std::ofstream(next) << (offset_ >= 0 ? "+" : "") << offset_ << "\n";
  std::rename(next.c_str(), file_.c_str());
}

void FakeClock::MoveToSecond(int second) {
  // At second 50, a target of 10 gives (10 - 50 + 60) % 60 = 20; a target already reached gives 0.
  int64_t ahead = (second - Time() % 60 + 60) % 60;
  tm local{};
  const time_t then = Time() + ahead;
  localtime_r(&then, &local);
  if (local.tm_hour == 23 && local.tm_min == 59) ahead += 60;
  offset_ += ahead;
  Write();
}

double FakeClock::Seconds() const {
  // The preload takes effect only at exec, so this process adds the offset itself.
  return RealSeconds() + static_cast<double>(offset_);
}

time_t FakeClock::Time() const {
  return static_cast<time_t>(Seconds());
}

uint64_t FakeClock::AlarmTimeNow() const {
  const time_t now = Time();
  tm local{};
  localtime_r(&now, &local);
  return AlarmTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

}  // namespace e2e
