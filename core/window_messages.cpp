// SPDX-License-Identifier: GPL-3.0-or-later
// The senders by which one instance of the program reaches the windows of another.
#include "core/window_messages.h"

#include "platform/window/window.h"

const WCHAR MainWindowClass[] = u"Dialog";
const WCHAR MainWindowTitle[] = u"VUQ:: Alvora";
const WCHAR AlertWindowClass[] = u"CSAlvoraBubble";
const WCHAR AlertWindowTitle[] = u"VUQ:: Alvora Alert";

namespace {

// A hung peer counts as no window: a stuck old alert must not hold up every later alarm.
constexpr UINT kAnswerBoundMs = 10000;

}  // namespace

LONG SendToWindowWithin(UINT message, LPCWSTR class_name, LPCWSTR title, UINT bound_ms,
                        BOOL* answered) {
  if (answered) *answered = TRUE;
  // The lookup is bounded as the send is: a frozen process answers neither, and its window may
  // be the one looked for.
  bool unanswered = false;
  HWND window =
      alvora::FindWindowWithin(class_name, title, static_cast<int>(bound_ms), &unanswered);
  if (!window) {
    if (answered && unanswered) *answered = FALSE;
    return -1;
  }
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, bound_ms, &result)) {
    if (answered) *answered = FALSE;
    return -1;
  }
  return static_cast<LONG>(result);
}

LONG SendToWindow(UINT message, LPCWSTR class_name, LPCWSTR title) {
  return SendToWindowWithin(message, class_name, title, kAnswerBoundMs, nullptr);
}

LONG SendToMainWindow(UINT message) {
  return SendToWindow(message, MainWindowClass, MainWindowTitle);
}

LONG SendToAlertWindow(UINT message) {
  return SendToWindow(message, AlertWindowClass, AlertWindowTitle);
}
