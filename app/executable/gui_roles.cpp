// SPDX-License-Identifier: GPL-3.0-or-later
// The two roles that show something, as the executable runs them: in the program's windowed
// module, which holds the whole program with the window system, drawing, shell, audio and D-Bus
// parts. The executable itself holds only what the background roles run, so that a login or a
// clock change loads none of those libraries. Built into the executable only; the module has the
// roles' own code (alert/alert_instance.cpp, ui/main/interactive_role.cpp).
#include "app/roles.h"
#include "platform/base/module.h"
#include "platform/gui_module/gui_module.h"

namespace {

int RunInGuiModule() {
  HMODULE gui = LoadLibraryW(ALVORA_GUI_MODULE);
  auto run =
      gui ? reinterpret_cast<GuiWinMainProc>(GetProcAddress(gui, "AlvoraGuiWinMain")) : nullptr;
  // LoadLibraryW has said on stderr what is missing; the role could not run.
  if (!run) return 0;
  return run();
}

}  // namespace

int RunAlertRole(HINSTANCE, const WCHAR*) {
  return RunInGuiModule();
}

int RunInteractiveRole(HINSTANCE) {
  return RunInGuiModule();
}
