// SPDX-License-Identifier: GPL-3.0-or-later
// What the screen tests share: a private per-user environment on the offscreen Qt platform, a
// dialog procedure that writes down what the screen tells the dialog, and a way to run steps
// inside the real modal loop of a dialog from the program's resources.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/base/types.h"

namespace screen_test {

// "size 480x536", "reset 480x536" (the client size the dialog saw), "intl", "activate 0",
// "help 1000", "command 1", "close", in the order they arrived. WM_SIZE before the dialog was
// first shown is left out.
std::vector<std::string>& Events();

// Runs dialog resource `id` modally with the owner. In WM_INITDIALOG it calls SHInitDialog with
// the flags and, when bar is not 0, SHCreateMenuBar with that menu-bar resource; then `steps`
// runs inside the dialog's loop once the dialog is shown. The dialog ends with 0 after the steps
// unless they ended it. Answers DialogBoxIndirectParamW's result. WM_CLOSE ends it with 16.
INT_PTR RunDialog(WORD id, HWND owner, DWORD flags, UINT bar,
                  const std::function<void(HWND dialog)>& steps);

// The template of a dialog resource of the executable.
const void* DialogTemplate(WORD id);

// Pumps the thread's queue and Qt until done() holds or the bound passes; true if it held.
bool PumpUntil(const std::function<bool()>& done, int bound_ms = 5000);
// Pumps until everything queued so far has been delivered.
void Settle();

// The screen frame of a dialog (its widget's window), the bar's widget in it.
QWidget* FrameOf(HWND dialog);
QWidget* MenuBarOf(HWND dialog);

}  // namespace screen_test
