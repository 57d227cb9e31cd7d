// SPDX-License-Identifier: GPL-3.0-or-later
// The one privilege the service may hold: CAP_WAKE_ALARM, given to its file at install
// (setcap cap_wake_alarm=ep), so that its timer wakes the machine from suspend. Any other
// capability in the permitted set of a service not run by root comes from a mistaken setcap, and
// the service refuses to run with it. The capability stays for the service's life (the kernel
// asks for it at every arming of the timer, not only when the timer is made); the programs the
// service starts never get it, as it is neither inheritable nor ambient.
#pragma once

#include <string>

namespace alvora::notifyd {

// The capabilities beyond CAP_WAKE_ALARM that this process may raise, by their setcap names
// ("cap_sys_time,cap_net_admin"); empty when there are none or the process runs as root, whose
// capabilities are its own and not a file's.
std::string ExcessCapabilities();

// The one line the service says when it refuses, naming the excess and the command that narrows
// the file to what it needs.
std::string RefusalLine(const std::string& excess);
std::string RefusalLine(const std::string& excess, const std::string& service_path);

// The command that gives the service's file its capability ("sudo setcap cap_wake_alarm=ep
// /usr/bin/alvora-notifyd").
std::string GrantCommand(const std::string& service_path);

}  // namespace alvora::notifyd
