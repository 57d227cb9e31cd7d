// SPDX-License-Identifier: GPL-3.0-or-later
// AppState: the per-process runtime record. Each subsystem owns the fields of its block.
#pragma once

#include "platform/base/thread.h"
#include "platform/base/types.h"

struct SHNOTIFICATIONDATA;

struct AppState {
  // Process and day data.
  HINSTANCE Instance;
  HWND MainWindow;
  LONG FirstDayOfWeek;      // DayIndex shown in grid row 0
  LONG Today;               // DayIndex of the current local day
  WCHAR DayInitials[7][3];  // by display row: one or two letters and a terminator

  // Wave player (its WaveSource SoundSource is in alert/alert_state.h).
  HWAVEOUT WaveDevice;
  CRITICAL_SECTION WaveLock;
  BYTE* WaveBlock;
  volatile LONG FreeBuffers;
  volatile LONG NextBuffer;
  volatile LONG WaveStopping;

  // Alert.
  SHNOTIFICATIONDATA* Bubble;
  LONG BubbleHidden;
  LONG ReshowPending;
  LONG NotificationId;
  DWORD CurrentVolume;
  LONG Ascending;
  LONG RingsLeft;
  WCHAR* BubbleHtml;

  // Main dialog.
  LONG MenuBarHeight;
  HFONT HeadingFont;
  LONG Dpi;

  // Grid editor.
  HWND EditButton;
  LONG EditColumn;
  LONG EditRow;
  LONG EditDay;

  // Grid layout and painting.
  HBRUSH RowBrushes[7];
  RECT LayoutCache;

  // Sound dialog and its list.
  RECT SoundLayoutRect;
  HICON WaveIcon;
  HICON FolderIcon;
};

extern AppState App;

// The roles "clear AppState to zero bytes" at their start; every field is reset to zero by value.
// The wave source and the worker thread of the record are the alert's (ClearAlertState).
void ClearAppState();
