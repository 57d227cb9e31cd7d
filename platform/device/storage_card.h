// SPDX-License-Identifier: GPL-3.0-or-later
// The storage cards of the handheld are the user's removable and user-mounted volumes here:
// whatever is mounted directly below /media/$USER or /run/media/$USER (where desktops mount USB
// sticks and memory cards).
#pragma once

#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/types.h"

// The first card: its folder below the root of the program's notation in cFileName
// ("media\ann\USB STICK", so that "\" + the name + "\" is its root folder),
// FILE_ATTRIBUTE_DIRECTORY in dwFileAttributes, and a search handle for FindNextStorageCard, ended
// by FindClose. INVALID_HANDLE_VALUE with ERROR_NO_MORE_FILES when no card is mounted. The cards
// come in the order of their paths (bytewise), the same at every search while the same cards are
// mounted; a mount point whose path holds a backslash (the program's separator) or does not fit is
// left out.
HANDLE FindFirstStorageCard(LPWIN32_FIND_DATAW data);
// TRUE and the next card; FALSE with ERROR_NO_MORE_FILES after the last one.
BOOL FindNextStorageCard(HANDLE search, LPWIN32_FIND_DATAW data);

namespace alvora {
// For tests: read mounts from mount_table (the format of /proc/self/mountinfo) and look for them
// below folders instead of the defaults; empty arguments bring the defaults back.
void SetStorageCardSources(const std::string& mount_table, const std::vector<std::string>& folders);
}  // namespace alvora
