// SPDX-License-Identifier: GPL-3.0-or-later
// Starting alvora-notifyd on demand: the executable beside the calling one, detached from the
// caller, at most one per user.
#pragma once

#include <cstdint>
#include <string>

#include "platform/notify/protocol.h"

namespace alvora::notify {

// "<folder of the running executable>/alvora-notifyd" (its installed folder, also after an upgrade
// replaced it); empty when the executable is unknown or was removed.
std::string ServiceExecutablePath();

// Starts the service in the background and waits (bounded by the service's own start-up bound)
// until it listens or another instance was found running. False when it could not be started.
bool StartService();

// One exchange with the service, starting it when none listens, bounded in time. Answers 0 and
// the reply, the reply's error code, ERROR_SERVICE_REQUEST_TIMEOUT when a service holds its place
// (the socket, or the one-instance lock) but did not answer within the bound, or
// ERROR_SERVICE_NOT_ACTIVE when none could be reached or started. Only a failure to connect is
// retried: a request the service may have acted on is never sent twice.
uint32_t CallService(const Request& request, Reply* reply);

}  // namespace alvora::notify
