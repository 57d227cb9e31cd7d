// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: handing a file or an address to the program the desktop opens it with, as
// the user set it up (the XDG default applications), without a shell and without waiting.
#pragma once

#include <string>
#include <vector>

namespace alvora {

// Opens url (fully encoded, with its scheme) in the default application for mime_type
// ("text/html", "x-scheme-handler/https"): the first entry of the [Default Applications] lists
// (mimeapps.list in the XDG config and data folders, the current desktop's own list first) whose
// desktop entry is installed and not hidden. Its Exec line gets the URL for %u or %U (so a file
// URL keeps its fragment), the local path for %f or %F, the URL appended when it has no field
// code. Without such a default, xdg-open gets the URL and its answer is awaited for at most a few
// seconds (the window thread serves its queue meanwhile, the user's input waits): one that found
// nothing, or no xdg-open at all, leaves an installed entry whose MimeType names the type. True
// when a program was started (or xdg-open still runs at the bound, as it does with the browser it
// started); errno tells why not (ENOENT: nothing took the URL).
bool OpenWithDefaultApplication(const std::string& url, const std::string& mime_type);

// The words of a desktop entry's Exec value after the entry's string escapes and the quoting
// rules of the desktop-entry format; field codes are left as they stand. Empty for a value that
// does not parse (an unclosed quote, a reserved character outside quotes).
std::vector<std::string> SplitExecLine(const std::string& exec);

// Starts argv[0] (looked up on PATH when it has no '/') with argv, its own session, standard
// input from /dev/null and only the standard descriptors; a thread of ours reaps it, so nothing
// waits for it and no zombie stays. False with errno when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace alvora
