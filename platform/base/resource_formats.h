// SPDX-License-Identifier: GPL-3.0-or-later
// The binary layouts of the resources in the executable, as the resource compiler
// (tools/rescomp) writes them and as the dialog, menu, menu-bar, string, bitmap and icon calls
// read them. They are the customary layouts of these resource types; every number is
// little-endian and every text is UTF-16 without a byte-order mark.
//
// RT_DIALOG: a DLGTEMPLATE (18 bytes), then three "name or ordinal" fields: the menu, the window
//   class, the caption. A field is either the single unit 0x0000 (none), or 0xFFFF followed by one
//   ordinal unit, or a terminated text. If the style has DS_SETFONT, a point-size WORD and the
//   terminated typeface follow. Then cdit items, each starting on a 4-byte boundary (counted from
//   the start of the template): a DLGITEMTEMPLATE (18 bytes), the class (0xFFFF + atom: 0x0080
//   button, 0x0081 edit, 0x0082 static, 0x0083 list box, 0x0084 scroll bar, 0x0085 combo box; or a
//   terminated class name such as "SIPPREF"), the text (0xFFFF + a resource number for an icon or
//   bitmap static, else a terminated text), then a WORD count of creation-data bytes (always 0
//   here). Positions and sizes are dialog units.
//
// RT_MENU: a header of two WORDs (version 0, header size 0), then the items of the top level.
//   Each item is a WORD of flags, then, unless the flags have kMenuPopup, a WORD command number,
//   then its terminated text. A pop-up's items follow it directly. kMenuEnd marks the last item of
//   each level. A separator has kMenuSeparator, command 0 and an empty text.
//
// Menu bar (RT_RCDATA of the bar's number): WORDs: the pop-up menu resource number, the number of
//   buttons, then seven WORDs per button: image (0xFFFE none), command, state (4 enabled), style
//   (0x10 auto-sized button, 0x18 drop-down auto-sized), string number of its text, 0, and the
//   index of its pop-up in the menu (0xFFFF none).
//
// RT_STRING: string id lives in the resource named id / 16 + 1, a block of 16 strings in id
//   order, each a WORD length and that many units, not terminated (length 0: no such string).
//
// RT_BITMAP: a device-independent bitmap without its file header: BITMAPINFOHEADER (40 bytes),
//   the colour table (RGBQUAD, biClrUsed entries, or 2^bits when 0), then the rows bottom-up, each
//   padded to 4 bytes.
//
// RT_GROUP_ICON: a directory of WORDs reserved 0, type 1, count, then per image 14 bytes: width,
//   height, colour count (0 for 256 or more), reserved 0 (bytes), planes, bits per pixel (WORDs),
//   size of the image (DWORD) and the RT_ICON number of the image (WORD). RT_ICON: a
//   BITMAPINFOHEADER whose height is twice the image's, the colour table, the colour rows, then the
//   1-bit mask rows (1 = transparent), both bottom-up and padded to 4 bytes.
//
// "WAVE" and "CEUX": the bytes of the source, a wave file and the single WORD 1.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

#pragma pack(push, 2)
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
};
#pragma pack(pop)
typedef DLGTEMPLATE DLGTEMPLATEW;
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef LPCDLGTEMPLATEW LPCDLGTEMPLATE;

namespace alvora {

constexpr WORD kMenuGrayed = 0x0001;
constexpr WORD kMenuChecked = 0x0008;
constexpr WORD kMenuPopup = 0x0010;
constexpr WORD kMenuEnd = 0x0080;
constexpr WORD kMenuSeparator = 0x0800;

constexpr WORD kDialogAtomButton = 0x0080;
constexpr WORD kDialogAtomEdit = 0x0081;
constexpr WORD kDialogAtomStatic = 0x0082;
constexpr WORD kDialogAtomListBox = 0x0083;
constexpr WORD kDialogAtomScrollBar = 0x0084;
constexpr WORD kDialogAtomComboBox = 0x0085;

constexpr DWORD kDialogStyleSetFont = 0x00000040;

// A "name or ordinal" field: the ordinal when is_ordinal, else the text (empty for none).
struct NameOrOrdinal {
  bool is_ordinal = false;
  WORD ordinal = 0;
  std::u16string text;
};

struct DialogItem {
  DWORD style = 0;
  DWORD ex_style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  NameOrOrdinal window_class;  // an atom (kDialogAtom*) or a class name
  NameOrOrdinal text;          // an ordinal for an icon or bitmap static
  std::vector<BYTE> creation_data;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD ex_style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal window_class;
  std::u16string caption;
  WORD point_size = 0;  // with DS_SETFONT only
  std::u16string typeface;
  std::vector<DialogItem> items;
};

struct MenuTemplateItem {
  WORD flags = 0;  // kMenu* bits, kMenuEnd included as stored
  WORD id = 0;     // 0 for pop-ups and separators
  std::u16string text;
  std::vector<MenuTemplateItem> items;  // a pop-up's items
};

struct MenuBarButton {
  WORD image, command, state, style, string_id, reserved, popup_index;
};

struct MenuBarTemplate {
  WORD menu_id = 0;
  std::vector<MenuBarButton> buttons;
};

// Readers of the layouts above. Each answers false, leaving a partial result, when the bytes end
// early, a text is not terminated within them, or a count does not fit; nothing is read beyond
// size bytes.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out);
bool ParseMenuTemplate(const void* data, size_t size, std::vector<MenuTemplateItem>* out);
bool ParseMenuBarTemplate(const void* data, size_t size, MenuBarTemplate* out);

}  // namespace alvora
