// SPDX-License-Identifier: GPL-3.0-or-later
// The executable's path with another extension: the help file beside it ("html#").
#pragma once

#include "platform/base/types.h"

// Writes the executable's full path into buffer with the extension of its file name replaced by
// extension; a file name without one ("\home\ann\bin\alvora") gets "." and extension appended.
// Full stops in folder names ("\home\ann\.local\bin\alvora") are not extensions. The buffer holds
// MAX_PATH + 1 + the extension's length units; it is left empty when the path is unknown.
void GetModuleFileWithExtension(WCHAR* buffer, const WCHAR* extension);
