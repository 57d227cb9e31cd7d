// SPDX-License-Identifier: GPL-3.0-or-later
// Window classes and windows.
//
// An HWND names a window of any process of the user: windows of this process are handled here,
// windows of other processes are reached through their process's socket in the private runtime
// folder (FindWindowW, SendMessageW, GetWindowTextW, IsWindow, SetForegroundWindow). A window
// that is shown is a Qt widget; one that is never shown (such as a WS_DISABLED sink window)
// stays a plain record with a procedure and a queue.
#pragma once

#include "platform/base/types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
typedef WNDCLASSW* LPWNDCLASSW;

// WM_CREATE's and WM_NCCREATE's lParam.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCTW* LPCREATESTRUCTW;

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_NOCLOSE 0x0200u
#define CS_GLOBALCLASS 0x4000u

#define WS_OVERLAPPED 0x00000000u
#define WS_TABSTOP 0x00010000u
#define WS_GROUP 0x00020000u
#define WS_THICKFRAME 0x00040000u
#define WS_SYSMENU 0x00080000u
#define WS_HSCROLL 0x00100000u
#define WS_VSCROLL 0x00200000u
#define WS_DLGFRAME 0x00400000u
#define WS_BORDER 0x00800000u
#define WS_CAPTION 0x00C00000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_DISABLED 0x08000000u
#define WS_VISIBLE 0x10000000u
#define WS_CHILD 0x40000000u
#define WS_POPUP 0x80000000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_NOACTIVATE 0x08000000u
#define WS_EX_CAPTIONOKBTN 0x80000000u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWNA 8
#define SW_RESTORE 9

#define GW_HWNDFIRST 0u
#define GW_HWNDLAST 1u
#define GW_HWNDNEXT 2u
#define GW_HWNDPREV 3u
#define GW_OWNER 4u
#define GW_CHILD 5u

#define GWL_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_HINSTANCE GWL_HINSTANCE
#define GWLP_HWNDPARENT GWL_HWNDPARENT
#define GWLP_ID GWL_ID
#define GWLP_USERDATA GWL_USERDATA

#define HWND_TOP (reinterpret_cast<HWND>(static_cast<intptr_t>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<intptr_t>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<intptr_t>(-2)))

// GetDlgItem's error for an id that no child has.
#define ERROR_CONTROL_ID_NOT_FOUND 1421L

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

// The atom of the new class; 0 with ERROR_CLASS_ALREADY_EXISTS for a name already registered in
// this process (names compare without regard to ASCII letter case), ERROR_INVALID_PARAMETER for a
// missing name or procedure.
ATOM RegisterClassW(const WNDCLASSW* window_class);
// FALSE with ERROR_CLASS_DOES_NOT_EXIST for an unknown name; refused while windows of it exist.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
int GetClassNameW(HWND window, LPWSTR buffer, int size);

// Sends WM_NCCREATE and WM_CREATE (a -1 result of WM_CREATE, or FALSE of WM_NCCREATE, destroys
// the window again and gives null). Positions of CW_USEDEFAULT take 0, 0 and a size of 240 x 320.
// Null with ERROR_CLASS_DOES_NOT_EXIST for an unknown class, ERROR_INVALID_WINDOW_HANDLE for a
// parent that is not a window of this thread.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);
// Sends WM_DESTROY to the window and then to each child (deepest last), then WM_NCDESTROY; kills
// its timers and drops its queued messages. Only the owner thread may destroy a window.
BOOL DestroyWindow(HWND window);
// WM_CLOSE destroys the window; WM_GETTEXT/WM_SETTEXT/WM_GETTEXTLENGTH work on the title;
// WM_SETFONT gives the widget that font (WM_GETFONT answers it); WM_NCCREATE gives TRUE;
// everything else 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A window of this process that has not been destroyed, or a window of another process of the user
// whose process still answers.
BOOL IsWindow(HWND window);
// Siblings in creation order, the first child, the owner (the parent of a top-level window).
HWND GetWindow(HWND window, UINT relation);
HWND GetParent(HWND window);
BOOL IsChild(HWND parent, HWND window);
// The thread that owns the window; *process_id (if given) its process. 0 for no window.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id);

BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Copies at most size - 1 units and a terminating zero; the count copied. Works for windows of
// other processes too.
int GetWindowTextW(HWND window, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND window);

LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
// Index 0 and up address the window's cbWndExtra bytes (pointer-sized slots at multiples of 4 are
// allowed as long as they fit). Gives the previous value; 0 with ERROR_INVALID_PARAMETER for an
// index that does not fit.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

// The previous visibility. Shows or hides the window's widget when it has one (top-level windows
// and children of windows with widgets get one on the thread of the Qt application).
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
// The previous disabled state (nonzero when it was disabled); sends WM_ENABLE on a change.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// A top-level window of any of the user's processes whose class (when given) and title (when
// given) match without regard to ASCII letter case. This process's windows come first, then other
// processes' in no set order. Null when none matches; a process that is dead or does not answer
// within 2 s has no windows.
HWND FindWindowW(LPCWSTR class_name, LPCWSTR title);
namespace alvora {
// Not a platform call: FindWindowW waiting at most bound_ms (and never longer than FindWindowW)
// for each process's answer, for a caller that must not wait longer - a process that is stopped
// or frozen answers nothing. *unanswered (when given) tells whether a process did not answer in
// time, so that a null result may still hide a window of that process.
HWND FindWindowWithin(LPCWSTR class_name, LPCWSTR title, int bound_ms, bool* unanswered);
}  // namespace alvora
// Raises and activates the window, also one of another process (through its process). FALSE with
// ERROR_INVALID_WINDOW_HANDLE when there is no such window.
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();

// The child with the given control id (the HMENU of CreateWindowExW), and a child's id.
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);

// Geometry: window rectangles in screen coordinates (the widget's frame for a top-level window),
// client rectangles from 0, 0. Windows without a widget keep what they were given.
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
// Moves points (a RECT is two) from the client coordinates of one window to those of another;
// null (HWND_DESKTOP) is the screen. The shift as MAKELONG(dx, dy); 0 with
// ERROR_INVALID_WINDOW_HANDLE for a window that is not this process's (0 with no error set when
// the shift is 0, 0).
#define HWND_DESKTOP (static_cast<HWND>(nullptr))
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

// Asks the widget to repaint (rect null: all of it); the paint arrives as WM_PAINT.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Paints what is invalid now, before it returns.
BOOL UpdateWindow(HWND window);
