// SPDX-License-Identifier: GPL-3.0-or-later
// The crash-safe file of the service's state: written whole to a temporary file, flushed to the
// disk, then renamed over the old one, so a reader finds either the old or the new state.
#pragma once

#include <string>

#include "platform/notify/service_state.h"

namespace alvora::notifyd {

// $XDG_STATE_HOME/alvora/notifyd.state
std::string StateFilePath();
// $XDG_STATE_HOME/alvora/notifyd.log: the log of a service that detached itself.
std::string LogFilePath();

std::string SerializeState(const State& state);
// False when the text is not a state file at all; a bad line of a good file is logged to stderr
// and skipped, so one damaged entry cannot cost the others.
bool ParseState(const std::string& text, State* state);

// False when the folder cannot be made or the file not written, flushed or renamed; the old file
// is then unchanged.
bool SaveState(const std::string& path, const State& state);
// The state file is read only when it is a regular file of at most this size: a link, a folder,
// a device or a pipe in its place could otherwise be read without end or never answer.
inline constexpr size_t kMaxStateBytes = 16 * 1024 * 1024;

// The state file's text, read without following a link, without blocking and within
// kMaxStateBytes. kMissing: no file. kRead: text holds it. kAside: something that is not a state
// file to read stands there (why says what); the service moves it aside. kError: it cannot be
// read (why says why).
enum class StateFile { kMissing, kRead, kAside, kError };
StateFile ReadStateFile(const std::string& path, std::string* text, std::string* why);

// Why the state folder of path (and the file, when one is there) must not be used, or empty when
// it may: they belong to another user or others may write into them, so that lines of theirs could
// have this user's service start a program. A folder that does not exist yet is fine: it is made
// private.
std::string StateRefusal(const std::string& path);
// The one line that says so, as the runtime folder's refusal does.
std::string StateRefusalLine(const std::string& path, const std::string& reason);

// A missing file is an empty state. A file that is not a state file, or not a regular file within
// kMaxStateBytes, is kept aside as "<path>.bad" and the state is empty; false only then.
bool LoadState(const std::string& path, State* state);

}  // namespace alvora::notifyd
