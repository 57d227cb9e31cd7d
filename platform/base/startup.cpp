// SPDX-License-Identifier: GPL-3.0-or-later
// main() of build/alvora. The program's entry point is WinMain, as on the platform it was written
// for; this is the start-up code that calls it. Static objects (the program's records) are built
// before main runs and destroyed after it returns, in the C++ way.
#include "platform/base/startup.h"

#include <cstdio>
#include <string>

#include "platform/base/file.h"
#include "platform/base/module.h"
#include "platform/base/text.h"

namespace {

// The sysexits code for a setup that cannot work (the roles answer 0 or 1).
constexpr int kCannotRunHere = 78;

}  // namespace

int main(int argc, char** argv) {
  alvora::SetProcessArguments(argc, argv);
  WCHAR self[MAX_PATH] = {};
  const DWORD self_length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (self_length == 0 || self_length >= MAX_PATH) {
    // Every role hands its own path to the system (the pending alarm, the time-change events, the
    // autostart entry). A path the program cannot hold whole would have the system start another
    // file or none at all, silently, when the alarm is due: better to refuse now, where it is
    // seen, than to ring never.
    const std::string path = alvora::ExecutablePosixPath();
    const char* why = path.empty()                     ? "its own path cannot be read"
                      : !alvora::NotationCarries(path) ? "the path holds a backslash or bytes "
                                                         "that are not UTF-8"
                                                       : "the path is too long";
    std::fprintf(stderr,
                 "alvora: cannot run from \"%s\": %s. Move it to a path without backslashes, "
                 "in UTF-8 and shorter than %d characters.\n",
                 path.c_str(), why, MAX_PATH);
    return kCannotRunHere;
  }
  constexpr int kShowNormal = 1;
  return WinMain(GetModuleHandleW(nullptr), nullptr, alvora::ProgramArguments(), kShowNormal);
}
