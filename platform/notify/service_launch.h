// SPDX-License-Identifier: GPL-3.0-or-later
// Starting an application for a notification or an event: an argument vector, never a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace alvora::notifyd {

// Starts argv[0] with argv in a session of its own, stdin from /dev/null, the service's other
// standard streams and environment and no other descriptor, default signal handling. False with a
// reason when it could not be started (a missing or non-executable file among them). The child is
// the service's to reap; its pid goes to *pid when given.
bool LaunchProcess(const std::vector<std::string>& argv, std::string* reason, pid_t* pid = nullptr);

// Closes every descriptor above 2 but keep (-1 for none): what a detached service inherited from
// whoever started it.
void CloseInheritedDescriptors(int keep);

}  // namespace alvora::notifyd
