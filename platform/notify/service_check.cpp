// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_check.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/notify/client_start.h"
#include "platform/notify/health_check.h"
#include "platform/notify/service_capability.h"

// The check's folder as installed, from the service's (both set by the build).
#ifndef ALVORA_CHECK_FROM_BINDIR
#define ALVORA_CHECK_FROM_BINDIR "../libexec/alvora"
#endif

namespace alvora::notifyd {
namespace {

constexpr const char* kCheckName = "alvora-notifyd-check";

bool Runs(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Must run in the service's own process: capabilities given to its file do not pass to the check
// through execv, so the check could not find them out by itself.
ServiceFacts ThisProcessFacts(const std::string& service_path) {
  ServiceFacts facts;
  facts.service_path = service_path;
  facts.excess = ExcessCapabilities();
  // The kernel refuses this clock without CAP_WAKE_ALARM, so creating the timer is the test. It is
  // never armed, and any other failure counts as no wake too.
  const int probe = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
  facts.wakes = probe >= 0;
  if (probe >= 0) close(probe);
  return facts;
}

// For "/usr/bin/alvora-notifyd" this tries "/usr/bin/alvora-notifyd-check" first, then by default
// "/usr/bin/../libexec/alvora/alvora-notifyd-check". The second is returned untested; execv
// reports it if it cannot run. Empty when the path has no slash.
std::string HealthCheckPath(const std::string& service_path) {
  const size_t slash = service_path.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = service_path.substr(0, slash + 1);
  std::string beside = folder + kCheckName;
  if (Runs(beside)) return beside;
  return folder + ALVORA_CHECK_FROM_BINDIR + "/" + kCheckName;
}

int ExecHealthCheck() {
  const ServiceFacts facts = ThisProcessFacts(notify::ServiceExecutablePath());
  const std::string check = HealthCheckPath(facts.service_path);
  if (check.empty()) {
    std::fprintf(stderr,
                 "alvora-notifyd: the check cannot be found: this executable's path is "
                 "unknown\n");
    return kCheckWillNotRing;
  }
  // execv takes pointers to non-const char, hence these local strings, which must outlive the
  // call. An empty excess is still passed as an argument of its own, keeping the count
  // ReadServiceFacts expects.
  std::string wake = facts.wakes ? "yes" : "no";
  std::string service = facts.service_path;
  std::string excess = facts.excess;
  std::string name = kCheckName;
  std::string service_flag = "--service";
  std::string wake_flag = "--wake";
  std::string excess_flag = "--excess";
  char* argv[] = {name.data(), service_flag.data(), service.data(), wake_flag.data(),
                  wake.data(), excess_flag.data(),  excess.data(),  nullptr};
  // execv discards unwritten stdio buffers along with the old program.
  std::fflush(nullptr);
  // Comes back only on failure; otherwise the check's exit status becomes this process's.
  execv(check.c_str(), argv);
  std::fprintf(stderr, "alvora-notifyd: the check %s cannot be run: %s\n", check.c_str(),
               std::strerror(errno));
  return kCheckWillNotRing;
}

bool ReadServiceFacts(int argc, char** argv, ServiceFacts* facts) {
  // The program name and three flag-value pairs, in the order ExecHealthCheck writes them. The
  // count is tested first so that the indexing stays in range.
  if (argc != 7 || std::strcmp(argv[1], "--service") != 0 || std::strcmp(argv[3], "--wake") != 0 ||
      std::strcmp(argv[5], "--excess") != 0 || argv[2][0] != '/') {
    return false;
  }
  const std::string wake = argv[4];
  if (wake != "yes" && wake != "no") return false;
  // Written only once everything has passed, so a false answer leaves facts untouched.
  facts->service_path = argv[2];
  facts->wakes = wake == "yes";
  facts->excess = argv[6];
  return true;
}

}  // namespace alvora::notifyd
