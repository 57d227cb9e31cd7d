// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/sound_list.h"

#include "app/registration.h"
#include "core/app_state.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/device/storage_card.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/image.h"
#include "platform/shell/file_info.h"
#include "platform/shell/folders.h"
#include "platform/window/accessibility.h"
#include "platform/window/dialog.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "res/resource.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Fills the sound list from several folders and the storage cards, and reads the chosen path back
// from it. An item's text is a sort key, the folder and, for a file, its name; its item data is
// the offset of that name, or 0 for a folder header. Drawing, screen reader names and selection
// all take the text apart by these two values, so the format built in AddSoundFolder must stay in
// step with ShownPartOf and GetSelectedSoundFile. The key is one letter and four digits, five
// units in all.
constexpr int kKeyUnits = 5;
constexpr WCHAR kPattern[] = u"*.wav";

// The attributes flag makes the shell go by the name's extension and the given attributes, so no
// such file has to exist. The caller owns the icon and destroys it.
HICON SmallIconFor(LPCWSTR name, DWORD attributes) {
  SHFILEINFO info{};
  SHGetFileInfo(name, attributes, &info, sizeof info,
                SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
  return info.hIcon;
}

// The special folder with a backslash and then more (null: nothing) into folder (MAX_PATH units);
// false when the device has no such folder or the path would not fit.
bool SpecialFolder(HWND dialog, int csidl, LPCWSTR more, LPWSTR folder) {
  if (!SHGetSpecialFolderPath(dialog, folder, csidl, FALSE)) return false;
  // Leaves room for the backslash and the terminator: 258 units still pass, 259 do not.
  if (lstrlenW(folder) + 1 >= MAX_PATH) return false;
  AddTrailingBackslash(folder);
  if (more) {
    if (lstrlenW(folder) + lstrlenW(more) >= MAX_PATH) return false;
    lstrcatW(folder, more);
  }
  return true;
}

void AddSpecialFolder(HWND dialog, int csidl, LPCWSTR more, UINT* counter) {
  WCHAR folder[MAX_PATH];
  if (SpecialFolder(dialog, csidl, more, folder))
    AddSoundFolder(dialog, IDC_SOUND_LIST, folder, counter);
}

void AddStorageCards(HWND dialog, UINT* counter) {
  WIN32_FIND_DATAW card{};
  HANDLE search = FindFirstStorageCard(&card);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const int length = lstrlenW(card.cFileName);
    // The name, two backslashes and the terminator must fit. In this loop, continue still runs the
    // condition below and so moves on to the next card.
    if (length == 0 || length + 2 >= MAX_PATH) continue;
    WCHAR folder[MAX_PATH];
    wsprintfW(folder, u"\\%s\\", card.cFileName);
    AddSoundFolder(dialog, IDC_SOUND_LIST, folder, counter);
  } while (FindNextStorageCard(search, &card));
  FindClose(search);
}

// The system's sound folder keeps its wave files in folders of their own (the sound packages'
// "alsa", say), not in itself: each folder right below it is scanned too, in name order, after
// everything else so that the other folders keep their numbers. Rings was scanned already.
void AddSystemSoundFolders(HWND dialog, LPCWSTR system, UINT* counter) {
  const int length = lstrlenW(system);
  if (length + 2 >= MAX_PATH) return;
  WCHAR pattern[MAX_PATH];
  wsprintfW(pattern, u"%s*", system);
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        std::u16string(found.cFileName) != u"Rings") {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  for (const std::u16string& name : names) {
    if (length + static_cast<int>(name.size()) + 2 >= MAX_PATH) continue;
    WCHAR folder[MAX_PATH];
    wsprintfW(folder, u"%s%s\\", system, name.c_str());
    AddSoundFolder(dialog, IDC_SOUND_LIST, folder, counter);
  }
}

// What an item shows of its text (which the list box gives with its length): a file its name
// without ".wav", a folder header its folder's own name. The text may be cut.
struct ShownPart {
  enum { kNone, kFile, kFolder } Kind;
  LPCWSTR Text;
  int Count;
};

// For the file "M0002\Music\bell.wav" the data is 12, so the shown text starts at "bell.wav" and
// its count is 8 - 4 = 4, "bell". The header "M0002\Music\" has data 0; it loses its last
// backslash, and what follows the one before is "Music". A failed read gives a negative length and
// ends as kNone.
ShownPart ShownPartOf(WCHAR* text, LRESULT length, ULONG_PTR data) {
  if (length >= kKeyUnits && data != 0 && static_cast<LRESULT>(data) <= length) {
    LPCWSTR shown = text + data;
    const int count = lstrlenW(shown) - 4;  // without ".wav"
    return {ShownPart::kFile, shown, count < 0 ? 0 : count};
  }
  if (length >= kKeyUnits) {
    text[length - 1] = 0;  // the trailing backslash
    LPCWSTR shown = text + kKeyUnits;
    for (LPCWSTR at = shown; *at; ++at)
      if (*at == u'\\') shown = at + 1;
    return {ShownPart::kFolder, shown, lstrlenW(shown)};
  }
  return {ShownPart::kNone, text, 0};
}

// Runs after the last item is added, because the names are attached by position and a later
// insertion could shift the items.
void NameSoundListItems(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_SOUND_LIST);
  const auto items = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < items; ++i) {
    WCHAR text[SOUND_ITEM_UNITS] = {};
    const LRESULT length = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    const auto data = static_cast<ULONG_PTR>(SendMessageW(list, LB_GETITEMDATA, i, 0));
    const ShownPart part = ShownPartOf(text, length, data);
    WCHAR name[SOUND_ITEM_UNITS] = {};
    // The copy's limit counts the terminator, hence one more than the shown units.
    lstrcpynW(name, part.Text, part.Count + 1);
    // Child ids of list items start at 1; 0 is the list itself.
    SetHwndPropStr(list, OBJID_CLIENT, static_cast<DWORD>(i + 1), PROPID_ACC_NAME, name);
  }
}

}  // namespace

void FillSoundList(HWND dialog) {
  // An earlier opening that never reached its WM_DESTROY must not leave its icons behind.
  if (App.WaveIcon) DestroyIcon(App.WaveIcon);
  if (App.FolderIcon) DestroyIcon(App.FolderIcon);
  App.WaveIcon = SmallIconFor(u"a.wav", FILE_ATTRIBUTE_NORMAL);
  App.FolderIcon = SmallIconFor(u"a", FILE_ATTRIBUTE_DIRECTORY);

  SendDlgItemMessageW(dialog, IDC_SOUND_LIST, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessageW(dialog, IDC_SOUND_LIST, LB_INITSTORAGE, 32, 32 * 32);

  UINT counter = 0;
  AddSpecialFolder(dialog, CSIDL_APPDATA, u"Sounds\\", &counter);
  AddSpecialFolder(dialog, CSIDL_PERSONAL, nullptr, &counter);
  AddSpecialFolder(dialog, CSIDL_MYMUSIC, nullptr, &counter);
  WCHAR windows[MAX_PATH];
  const bool system = SpecialFolder(dialog, CSIDL_WINDOWS, nullptr, windows);
  if (system) {
    AddSoundFolder(dialog, IDC_SOUND_LIST, windows, &counter);
    AddSpecialFolder(dialog, CSIDL_WINDOWS, u"Rings\\", &counter);
  }
  AddStorageCards(dialog, &counter);
  if (system) AddSystemSoundFolders(dialog, windows, &counter);
  // A screen reader says what each item shows, not its sort key and path.
  NameSoundListItems(dialog);
}

void AddSoundFolder(HWND dialog, int list, LPCWSTR folder, UINT* counter) {
  const int n = lstrlenW(folder);
  WCHAR letter = u' ';
  // Starts before the trailing backslash to find the last folder's first letter: "\Windows\Rings\"
  // has 15 units, the search goes down from 13 to the backslash at 8, and the letter is R.
  for (int at = n - 2; at >= 0; --at) {
    if (folder[at] == u'\\') {
      letter = folder[at + 1];
      break;
    }
  }
  WCHAR text[SOUND_ITEM_UNITS];
  // The number is used up even when the folder adds nothing; gaps do no harm, since the keys need
  // only differ.
  const UINT number = (*counter)++;
  // A folder whose pattern would not fit holds no file the program could name.
  if (n + lstrlenW(kPattern) >= MAX_PATH) return;
  wsprintfW(text, u"%c%04u%s", letter, number, folder);
  WCHAR pattern[MAX_PATH];
  lstrcpyW(pattern, folder);
  lstrcatW(pattern, kPattern);

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  HWND box = GetDlgItem(dialog, list);
  // The key and folder stay in text for the whole loop, and each file name overwrites the one
  // before it from this offset on.
  const int name_at = kKeyUnits + n;
  do {
    // Only a full path of at most MAX_PATH units can be played or copied.
    if (n + lstrlenW(found.cFileName) >= MAX_PATH) continue;
    lstrcpyW(text + name_at, found.cFileName);
    const LRESULT index = SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The offset is set at once because the index holds only until the next insertion. A negative
    // index means that the item was not added.
    if (index >= 0) SendMessageW(box, LB_SETITEMDATA, static_cast<WPARAM>(index), name_at);
  } while (FindNextFileW(search, &found));
  // The header is the bare prefix of its files' texts, so it sorts ahead of them although it is
  // added last. Its item data stays 0. A folder without a match has returned earlier and gets no
  // header.
  text[name_at] = 0;
  SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  FindClose(search);
}

BOOL GetSelectedSoundFile(HWND dialog, LPWSTR path) {
  HWND box = GetDlgItem(dialog, IDC_SOUND_LIST);
  const LRESULT index = SendMessageW(box, LB_GETCURSEL, 0, 0);
  if (index < 0) return FALSE;
  const LRESULT data = SendMessageW(box, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  // Zero marks a folder header, which is no sound to choose.
  if (data == 0 || data == LB_ERR) return FALSE;
  WCHAR text[SOUND_ITEM_UNITS];
  if (SendMessageW(box, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) <
      kKeyUnits) {
    return FALSE;
  }
  // Skipping the key leaves the full path, which AddSoundFolder kept short enough for MAX_PATH
  // units.
  lstrcpynW(path, text + kKeyUnits, MAX_PATH);
  return TRUE;
}

void DrawSoundListItem(const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  RECT area = item->rcItem;
  // The focus rectangle is drawn by inversion, so drawing it a second time removes it and the row
  // itself needs no repainting.
  if (item->itemAction == ODA_FOCUS) {
    DrawFocusRect(dc, &area);
    return;
  }
  const LONG dpi = App.Dpi;
  const ULONG_PTR data = item->itemData;
  // A folder header is no choice: it never looks selected.
  const bool highlighted = (item->itemState & ODS_SELECTED) && data != 0;
  COLORREF old_back = 0;
  COLORREF old_text = 0;
  if (highlighted) {
    old_back = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    old_text = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }

  WCHAR text[SOUND_ITEM_UNITS] = {};
  const LRESULT length =
      SendMessageW(item->hwndItem, LB_GETTEXT, item->itemID, reinterpret_cast<LPARAM>(text));
  const ShownPart part = ShownPartOf(text, length, data);
  LPCWSTR shown = part.Text;
  const int count = part.Count;
  int indent = 0;
  HICON icon = nullptr;
  if (part.Kind == ShownPart::kFile) {
    // At 96 DPI a file's icon starts at 10 and its text at 30; a header's start at 2 and 22.
    indent = static_cast<int>(8 * dpi / 96);
    icon = App.WaveIcon;
  } else if (part.Kind == ShownPart::kFolder) {
    icon = App.FolderIcon;
  }

  // The opaque flag fills the whole row with the background colour, so an item with no text is
  // cleared as well.
  ExtTextOutW(dc, area.left + static_cast<int>(22 * dpi / 96) + indent,
              area.top + static_cast<int>(dpi / 96), ETO_OPAQUE | ETO_CLIPPED, &area, shown,
              static_cast<UINT>(count), nullptr);
  if (icon) {
    DrawIconEx(dc, area.left + static_cast<int>(2 * dpi / 96) + indent, area.top, icon, 0, 0, 0,
               nullptr, DI_NORMAL);
  }
  // Comes after the text, whose opaque fill would wipe it out.
  if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &area);
  if (highlighted) {
    SetBkColor(dc, old_back);
    SetTextColor(dc, old_text);
  }
}
