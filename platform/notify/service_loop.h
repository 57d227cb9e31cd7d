// SPDX-License-Identifier: GPL-3.0-or-later
// The service process: one thread waiting in poll() on its socket, a wall-clock timerfd, the
// zone file's inotify watch and a signalfd. Nothing wakes it while nothing is due.
#pragma once

namespace alvora::notifyd {

inline constexpr int kExitStopped = 0;
inline constexpr int kExitAlreadyRunning = 0;  // another instance serves this user: fine
inline constexpr int kExitFailed = 1;

// Serves until "stop", SIGTERM or SIGINT. When ready_fd is not -1, one byte is written to it and
// it is closed once the socket listens (or another instance was found), so a starter can wait.
// handover_fd, when not -1, is what the previous instance handed over when it ran this
// executable in its place (its state, lock and socket).
int RunService(int ready_fd, int handover_fd = -1);

}  // namespace alvora::notifyd
