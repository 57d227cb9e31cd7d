// What the bubble tests share: a private per-user environment, the offscreen Qt platform, a sink
// window that writes down every notice and command it gets, and a bounded pump.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "platform/base/types.h"
#include "platform/shell/notification.h"

namespace bubble_test {

extern const CLSID kTestClass;
constexpr LPARAM kTestLParam = 0x5EED;

// "show 3", "dismiss 3", "dismiss 3 timeout", "command 32795", in the order they arrived.
std::vector<std::string>& Events();
// Called for each WM_COMMAND and WM_NOTIFY the sink gets, after it is written down.
extern std::function<void(UINT command)> OnSinkCommand;
extern std::function<void(int code)> OnSinkNotice;

// The sink window of this thread (made on first use).
HWND Sink();

// Runs the thread's message loop and Qt until done() holds or the bound passes; true if it held.
bool PumpUntil(const std::function<bool()>& done, int bound_ms = 5000);
// Pumps until everything queued so far (notices included) has been delivered.
void Settle();

// A record as the program fills it, with cbStruct its full size; SHNF_HASMENU follows menu.
SHNOTIFICATIONDATA MakeRecord(DWORD id, DWORD flags, HMENU menu);

// The visible top-level widget with that object name, or null.
QWidget* VisibleWindow(const char* object_name);

}  // namespace bubble_test
