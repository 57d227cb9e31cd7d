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
// A missing file is an empty state. A file that is not a state file is kept aside as
// "<path>.bad" and the state is empty; false only then.
bool LoadState(const std::string& path, State* state);

}  // namespace alvora::notifyd
