// SPDX-License-Identifier: GPL-3.0-or-later
// Socket plumbing shared by the notification calls, the service and its command line. Internal
// to platform/notify: POSIX descriptors, deadlines on the monotonic clock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/notify/protocol.h"

namespace alvora::notify {

int64_t MonotonicMs();

// True when the process at the other end of a Unix socket runs as this process's user.
bool PeerIsSameUser(int fd);

// A connected, close-on-exec stream socket to the service at path whose peer is this user; -1
// with errno otherwise (ENOENT or ECONNREFUSED when no service listens, EPERM for a stranger or
// an empty path: the runtime folder was refused).
int ConnectToService(const std::string& path);

// Writes all of data, or reads one frame's payload of at most limit bytes, before the deadline
// (MonotonicMs). False on a timeout, an error, an early end or a malformed header.
bool SendAll(int fd, const std::string& data, int64_t deadline_ms);
bool ReadFrame(int fd, uint32_t limit, std::string* payload, int64_t deadline_ms);

// One request and its reply on a fresh connection to the running service, without starting one.
// False when no service answers properly before the deadline.
bool Exchange(const Request& request, Reply* reply, int64_t deadline_ms);

}  // namespace alvora::notify
