// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ and tools/: the per-user locations of DESIGN's table, from the XDG variables, as
// POSIX paths. A test isolates itself by pointing the variables at a temporary folder.
#pragma once

#include <string>

namespace alvora {

std::string HomeDir();        // $HOME, else the password database
std::string ConfigHomeDir();  // $XDG_CONFIG_HOME, else ~/.config
std::string StateHomeDir();   // $XDG_STATE_HOME, else ~/.local/state
std::string DataHomeDir();    // $XDG_DATA_HOME, else ~/.local/share

// The private runtime folder $XDG_RUNTIME_DIR/alvora (else /tmp/alvora-$UID), created on demand
// with mode 0700. Empty, with errno set and one line on stderr saying why, when it cannot be made
// or is not a folder (a symbolic link among them) owned by this user with no access for others:
// nothing of ours is then placed there, and nothing is changed in it.
std::string RuntimeDir();

// mkdir -p with the given mode for each folder it makes; true when the folder exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode = 0700);

}  // namespace alvora
