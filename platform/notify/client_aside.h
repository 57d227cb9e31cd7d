// SPDX-License-Identifier: GPL-3.0-or-later
// Run-at-event registrations sent by a thread of their own, so that a window's start waits for no
// exchange with alvora-notifyd (nor for its start, on a first login): the registration is renewed
// at every interactive start and nothing waits for its answer.
#pragma once

#include "platform/notify/protocol.h"

namespace alvora::notify {

// From now on CeRunAppAtEvent hands its checked request to the process's sender and answers TRUE
// with ERROR_IO_PENDING at once. The sender sends the requests in their order, one exchange each;
// the process's exit waits until every handed request has had its exchange.
void SendRunAtEventsAside();

// True when the request was handed to the sender (SendRunAtEventsAside was called).
bool HandAside(const Request& request);

// Waits until every request handed so far has had its exchange.
void FinishRequestsAside();

}  // namespace alvora::notify
