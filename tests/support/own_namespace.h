// SPDX-License-Identifier: GPL-3.0-or-later
// Namespaces of a test's own, so that a test may mount a small file system or put another
// user's file in a path without needing root: a user namespace in which only the caller's own
// uid and gid are mapped, and a mount namespace whose mounts no other process sees.
#pragma once

#include <string>

namespace test_support {

// Puts the calling process in a mount namespace of its own, which it may mount in: as root a
// mount namespace alone, as any other user a user namespace first (its uid and gid unchanged,
// every other owner shown as the overflow uid). Mounts made afterwards are private and end with
// the process. The kernel lets only a process of one thread change its user namespace, so a test
// binary calls this before it starts one; a second call changes nothing. False, with the reason
// in why, where it cannot be done.
bool EnterOwnMountNamespace(std::string* why);

// The same for a child between its fork and its exec, where from is then bound over to; as a
// normal user this is the one way to put another user's folder or file in the child's path. Ends
// the child with 99 and a line on stderr where it fails.
void BindInOwnNamespace(const std::string& from, const std::string& to);

}  // namespace test_support
