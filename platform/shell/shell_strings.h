// SPDX-License-Identifier: GPL-3.0-or-later
// Strings of the executable's table that the shell's own keys show. The device's shell draws
// its keys in the user's language; here the program's string table carries the words, so they
// are translated with the program's other texts. The resource script includes this file, and
// the resource compiler reads its #define lines only: keep it to those.
#pragma once

// The navigation bar's Done key: "OK", or "Cancel" where the dialog asks for that instead.
#define IDS_DONE_KEY 190
#define IDS_DONE_KEY_CANCEL 191
