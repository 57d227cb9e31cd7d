// AppState: the per-process runtime record. Each subsystem owns the fields of its block.
#pragma once

#include "alert/wave_source.h"
#include "alert/worker_thread.h"
#include "platform/base/thread.h"
#include "platform/base/types.h"

struct SHNOTIFICATIONDATA;

struct AppState {
  // Process and day data.
  HINSTANCE Instance;
  HWND MainWindow;
  LONG FirstDayOfWeek;      // DayIndex shown in grid row 0
  LONG Today;               // DayIndex of the current local day
  WCHAR DayInitials[7][2];  // by display row

  // Wave player.
  WaveSource SoundSource;
  HWAVEOUT WaveDevice;
  CRITICAL_SECTION WaveLock;
  BYTE* WaveBlock;
  volatile LONG FreeBuffers;
  volatile LONG NextBuffer;
  volatile LONG WaveStopping;

  // Worker thread.
  WorkerThread Worker;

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

// The roles "clear AppState to zero bytes" at their start. A byte-wise clear would also wipe the
// hidden parts of the two objects it holds, so every field is reset to zero by value instead:
// the same state, and the objects stay valid for their destruction at exit.
void ClearAppState();
