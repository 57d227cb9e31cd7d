// SPDX-License-Identifier: GPL-3.0-or-later
// Renaming files and making symbolic links, in the program's path notation (see file.h).
#pragma once

#include "platform/base/types.h"

#define MOVEFILE_REPLACE_EXISTING 0x00000001u

// rename(2): one step, so a reader sees the old file or the new one and never neither. With
// MOVEFILE_REPLACE_EXISTING an existing target file (or symbolic link, itself and not what it
// points to) is replaced; without it an existing target gives ERROR_ALREADY_EXISTS. Where we
// differ: both paths must be on one file system (ERROR_NOT_SAME_DEVICE otherwise), and flags
// but MOVEFILE_REPLACE_EXISTING are refused with ERROR_INVALID_PARAMETER.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif

// A symbolic link at link to target (flags 0: a link to a file). The target is stored as given,
// translated; it need not exist. FALSE with ERROR_ALREADY_EXISTS when something is at link.
BOOL CreateSymbolicLinkW(LPCWSTR link, LPCWSTR target, DWORD flags);
