// SPDX-License-Identifier: GPL-3.0-or-later
// `alvora-notifyd check` runs the health check, a program of its own (alvora-notifyd-check), in
// its place: the waiting service carries neither the check's code nor the audio, D-Bus and SQLite
// libraries it links. What only the service's own process can tell (the capabilities its file
// gives it) is found before the exec and handed over, since the check's file has none.
#pragma once

#include <string>

namespace alvora::notifyd {

// What the service's process may do, as the check reports it.
struct ServiceFacts {
  std::string service_path;  // the service's executable (the program `alvora` is beside it)
  std::string excess;        // capabilities beyond CAP_WAKE_ALARM (ExcessCapabilities)
  bool wakes = false;        // a CLOCK_REALTIME_ALARM timer can be made: the machine is woken
};

// The facts of this process, for the service at service_path.
ServiceFacts ThisProcessFacts(const std::string& service_path);

// The check program: beside the service (a build tree), else in the program's libexec folder as
// installed; empty when the service's own path is unknown.
std::string HealthCheckPath(const std::string& service_path);

// Runs the check in place of this process with this process's facts; returns only when it cannot
// (having said why on stderr), with the check's "will not ring" status.
int ExecHealthCheck();

// The check's side: the facts handed over in its arguments (--service PATH --wake yes|no
// --excess NAMES, as ExecHealthCheck passes them). False when the arguments are not those.
bool ReadServiceFacts(int argc, char** argv, ServiceFacts* facts);

}  // namespace alvora::notifyd
