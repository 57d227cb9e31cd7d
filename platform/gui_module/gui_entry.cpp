// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed module's entry points. The loader runs the module's start-up before LoadLibraryW
// answers: its static objects (the program's records) are built, and it takes the process's
// arguments as the executable's main() does, for GetCommandLineW and for Qt.
#include "platform/base/module.h"
#include "platform/base/startup.h"
#include "platform/gui_module/gui_module.h"
#include "platform/notify/client_aside.h"
#include "platform/shell/desktop_notice.h"
#include "platform/window/message_box.h"

namespace {

// The loader calls an image's initialisers with the process's argc, argv and environment.
void TakeArguments(int argc, char** argv, char**) {
  alvora::SetProcessArguments(argc, argv);
}

__attribute__((section(".init_array"), used)) void (*take_arguments)(int, char**,
                                                                     char**) = TakeArguments;

}  // namespace

extern "C" __attribute__((visibility("default"))) int AlvoraGuiWinMain() {
  constexpr int kShowNormal = 1;
  // The roles that show something answer their user before anything else: the service hears of
  // their run-at-event registrations meanwhile.
  alvora::notify::SendRunAtEventsAside();
  return WinMain(GetModuleHandleW(nullptr), nullptr, alvora::ProgramArguments(), kShowNormal);
}

extern "C" __attribute__((visibility("default"))) int AlvoraGuiMessageBoxW(HWND owner, LPCWSTR text,
                                                                           LPCWSTR caption,
                                                                           UINT type) {
  return MessageBoxW(owner, text, caption, type);
}

extern "C" __attribute__((visibility("default"))) BOOL AlvoraGuiShowDesktopNotice(LPCWSTR title,
                                                                                  LPCWSTR text) {
  return ShowDesktopNotice(title, text);
}
