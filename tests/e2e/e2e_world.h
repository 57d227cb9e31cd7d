// SPDX-License-Identifier: GPL-3.0-or-later
// A private per-user world for the built executables: HOME and the XDG folders in a temporary
// folder, no display at all (the offscreen fallback), ALSA's file plugin as the default device,
// the real alvora-notifyd, and the registry prepared and read through alvora-reg. Every process
// it starts, and every alert process the service starts in it, is stopped when it goes.
// Free of any test framework, so that the benchmarks use it as well.
#pragma once

#include "tests/support/child_process.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// A child with stdin from /dev/null and its output in files; killed and reaped when it goes.
using Process = alvora_test::ChildProcess;

// The notifications of a service listing (its lines without the run-at-event registrations).
std::vector<std::string> PendingLines(const std::string& listing);

// Polls the condition every step_ms until it holds or the bound passes.
bool WaitFor(const std::function<bool()>& condition, int bound_ms, int step_ms = 5);
std::string ReadText(const std::string& path);
std::vector<unsigned char> ReadBytes(const std::string& path);

// The local wall clock as the program counts it: 100-ns units since 1601-01-01.
uint64_t AlarmTimeOf(int year, int month, int day, int hour, int minute, int second);
// Now, in whole seconds, in the same units.
uint64_t AlarmTimeNow();
// "YYYY-MM-DD HH:MM:SS" as the service lists a time; with 'T' in the middle, as it announces one
// to the alert role.
std::string TimeText(uint64_t time, char middle = ' ');
// A 64-bit value kept as two REG_DWORD halves of HiveDwords(); 0 when either is missing.
uint64_t Halves(const std::map<std::string, uint32_t>& hive, const std::string& high,
                const std::string& low);

// What the alert role finds in the registry for one firing.
struct Firing {
  uint64_t fired = 0;         // the Quick values
  int this_week_minute = -1;  // -1: inactive; on the fired day
  int weekly_minute = -1;     // -1: inactive; on the fired day
  uint64_t do_not = 0;
  int times = 1;
  int every = 60;
  int volume = 2;
};

class World {
 public:
  World();  // see ok() for whether the folders and the environment could be made
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  bool ok() const { return ok_; }

  // prefix: a wrapper the service runs under (faketime), which then also wraps what it starts.
  bool StartService(const std::vector<std::string>& prefix = {});
  // Stops the service this world started, or one a program started on demand.
  void StopService();
  // Runs an executable of the build folder to its end; its exit code (-1: it had to be killed).
  int Run(const std::vector<std::string>& argv, std::string* out = nullptr, int bound_ms = 10000);
  // Starts an executable of the build folder and leaves it running.
  std::unique_ptr<Process> Start(const std::vector<std::string>& argv);

  bool PrepareHive(const Firing& firing);
  // How many bytes the default device has taken so far (0 before the first sample).
  uint64_t SoundedBytes() const;
  // Whether the alert's window is up (it rings, snoozes or waits for Dismiss).
  bool AlertListed();
  // Sends the message to the alert's window through alvora-wnd: its exit status (0 when the
  // window answered), the answer in *answer.
  int SendToAlert(unsigned message, unsigned wparam, std::string* answer = nullptr);
  // Every REG_DWORD below Software\VUQ\Alvora, by "Name" or "Subkey\Name".
  std::map<std::string, uint32_t> HiveDwords();
  // A notification due at the local time that starts the built program in the alert role (or
  // application, a full path, in its place); it replaces the notification replace when that is
  // pending. Its handle goes to *handle.
  bool NotifyAt(int year, int month, int day, int hour, int minute, int second,
                uint32_t replace = 0, uint32_t* handle = nullptr,
                const std::string& application = {});
  // The service's listing without its first line.
  std::string ServiceList();

  // The program's processes of this world (found by their environment), and a hard stop of all.
  std::vector<pid_t> ProgramProcesses();
  void KillProgramProcesses();

  std::string root;
  std::string out_path;  // where the file plugin writes what the default device plays
  std::string service_log;

 private:
  bool ok_ = false;
  std::unique_ptr<Process> service_;
};

// The built-in sound's samples (from the resource script's wave file) scaled by a volume word,
// as a ring at that volume hands them to the device.
std::vector<unsigned char> BuiltInRing(uint32_t volume);

}  // namespace e2e
