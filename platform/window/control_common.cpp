// What the built-in controls share: registration, notifications, text.
#include <algorithm>
#include <mutex>

#include "platform/window/controls_internal.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace alvora {

void EnsureBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDialogClass();
    RegisterBasicControls();
    RegisterListControls();
  });
}

void NotifyParent(HWND control, int code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  int id = GetDlgCtrlID(control);
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

DWORD StyleOf(HWND control) {
  return static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
}

QString TitleOf(HWND control) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(control);
  return w ? QString::fromStdU16String(w->title) : QString();
}

LRESULT CopyText(const QString& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<char16_t*>(buffer);
  if (!out || size == 0) return 0;
  size_t count = std::min<size_t>(static_cast<size_t>(text.size()), size - 1);
  std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), count, out);
  out[count] = 0;
  return static_cast<LRESULT>(count);
}

QString TextParameter(LPARAM text) {
  const auto* units = reinterpret_cast<const char16_t*>(text);
  return units ? QString::fromUtf16(units) : QString();
}

QWidget* ControlWidgetOf(HWND control) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(control);
  return w ? w->widget : nullptr;
}

}  // namespace alvora
