// SPDX-License-Identifier: GPL-3.0-or-later
// Messages and the per-thread message queue.
//
// Each thread that owns windows has its own queue. GetMessageW keeps Qt's event loop running
// while it waits, so Qt windows stay alive; PostMessageW may be called from any thread and wakes
// the owner's loop. A message sent to a window of another thread or process is handled on that
// window's thread while it waits in any message loop, and the sender waits for the result (across
// processes with a bound of 10 s, after which the send fails as if the window were gone).
#pragma once

#include "platform/base/types.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // GetTickCount-style milliseconds when the message was queued
  POINT pt;    // always 0, 0: no cursor position is tracked
};
typedef MSG* LPMSG;
typedef MSG* PMSG;

// The header of every WM_NOTIFY parameter block.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
typedef NMHDR* LPNMHDR;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_INITMENUPOPUP 0x0117
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_MOUSEWHEEL 0x020A
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_MOUSEWHEEL's turn, in the high word of wParam: one notch of a wheel.
#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(w) (static_cast<short>(HIWORD(w)))

// Virtual keys of WM_KEYDOWN beyond the letters and digits (their ASCII codes).
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_UP 0x26
#define VK_DOWN 0x28

// WM_ACTIVATE's low word.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_SIZE's wParam.
#define SIZE_RESTORED 0

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u

// Waits for a message of the thread's windows (window null: any window of the thread and the
// thread's own messages) within [first, last] (0, 0: all). Sent messages from other threads and
// processes are handled while it waits; due timers are turned into WM_TIMER when nothing else is
// queued. 0 for WM_QUIT, -1 with ERROR_INVALID_WINDOW_HANDLE for a filter window that is not one
// of this thread's, otherwise nonzero.
BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last);
// As GetMessageW without waiting: FALSE when nothing matches.
BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT remove);
// No character messages are generated (keys reach controls through Qt): always FALSE.
BOOL TranslateMessage(const MSG* message);
// Calls the window procedure of message->hwnd (or the timer procedure of a WM_TIMER whose lParam
// holds one). 0 for a message with no window or a window that is gone.
LRESULT DispatchMessageW(const MSG* message);
// Queues the message for the window's thread and wakes its loop; safe from any thread. A null
// window posts to the calling thread itself. A window of another process is refused
// (ERROR_NOT_SUPPORTED): only sends cross.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts to the queue of a thread that has one (ERROR_INVALID_PARAMETER otherwise).
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure directly on the window's own thread; from another thread the message
// is handed to the owner and the caller waits. To another process only messages without pointer
// parameters go (WM_NULL, WM_CLOSE, WM_COMMAND and WM_APP to 0xBFFF), and the result comes back
// as 32 bits; others fail with ERROR_NOT_SUPPORTED. 0 with GetLastError set when the window is
// gone, dies or does not answer within 10 s (ERROR_INVALID_WINDOW_HANDLE, ERROR_TIMEOUT).
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessageW with the caller's bound in milliseconds (flags are accepted and ignored: every
// send across threads is bounded anyway). Nonzero on success with the handler's result in
// *result; 0 when the window is gone or the bound ran out.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR* result);
// Posts WM_QUIT with the exit code as wParam to the calling thread's queue.
void PostQuitMessage(int exit_code);
