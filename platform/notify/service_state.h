// SPDX-License-Identifier: GPL-3.0-or-later
// What alvora-notifyd holds: the pending notifications and the run-at-event registrations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/notify/protocol.h"

namespace alvora::notifyd {

struct Notification {
  uint32_t handle = 0;
  uint32_t kind = 0;            // CNT_CLASSICTIME or CNT_TIME
  notify::LocalTime due_local;  // as the client asked
  int64_t requested = 0;        // the instant of the request: the due instant is the first after
  std::string application;      // absolute POSIX path
  std::string arguments;
  int64_t due = 0;  // derived from due_local and requested in the current zone
  // Its application was started and has not yet replaced it or ended normally: it is not due
  // again, but it stays (in the file too) until then, so that a start that dies early is retried
  // and a restart of the service starts it again. Not written to the state file.
  bool started = false;

  bool operator==(const Notification&) const = default;
};

struct Registration {
  int32_t event = 0;
  std::string application;

  bool operator==(const Registration&) const = default;
};

struct State {
  uint32_t next_handle = 1;
  std::vector<Notification> notifications;
  std::vector<Registration> registrations;

  bool operator==(const State&) const = default;
};

}  // namespace alvora::notifyd
