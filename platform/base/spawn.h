// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: starting a program that lives on its own (the program from the service, a
// browser from the program), with an argument vector and never through a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace alvora {

// Starts argv[0] (looked up on PATH when search_path, else taken as it stands) with stdin on
// /dev/null, only the standard descriptors (none of the starter's sockets, locks or devices go
// with it), an empty signal mask and default signal handling, in a session of its own (the
// starter's end or a stop from its terminal does not reach it). 0 with the child's pid, or the
// error number of the failure. The caller reaps the child (or ignores SIGCHLD).
int SpawnDetachedProcess(const std::vector<std::string>& argv, bool search_path, pid_t* child);

}  // namespace alvora
