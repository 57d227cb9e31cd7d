// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts described by a LOGFONTW, as the program builds them for its headings and day letters.
#pragma once

#include "platform/base/types.h"

#define LF_FACESIZE 32

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

struct LOGFONTW {
  LONG lfHeight;  // < 0: the characters' height in pixels; > 0: the cell's; 0: a default size
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;  // FW_*; 0 is normal
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];  // empty, or "MS Shell Dlg": the desktop's user-interface font
};
typedef LOGFONTW* LPLOGFONTW;
typedef const LOGFONTW* LPCLOGFONTW;

// A font as described; GetObjectW gives the same LOGFONTW back. Null with ERROR_INVALID_PARAMETER
// for a null description. Deleted with DeleteObject.
HFONT CreateFontIndirectW(const LOGFONTW* description);
