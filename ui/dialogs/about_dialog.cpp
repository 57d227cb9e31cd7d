// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/about_dialog.h"

#include "core/app_state.h"
#include "platform/base/resource.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"
#include "platform/shell/screen.h"
#include "platform/window/accessibility.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "res/resource.h"
#include "ui/dialogs/control_rect.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/help.h"

namespace {

// Runs the About dialog: gives the header and the address their fonts, keeps the header centred
// and opens the web page. AboutDialogProc hands WM_INITDIALOG to InitAboutDialog, and messages it
// has no case for to the shared dialog frame. The link font and the large logo are file-level
// handles, created on opening and deleted at WM_DESTROY.
constexpr COLORREF kLinkColour = 0x00FF0000;

// The underlined font of the address, made at WM_INITDIALOG and deleted with the dialog. One
// About dialog is open at a time.
HFONT link_font = nullptr;
// Above 96 DPI the logo drawn for twice its size, scaled to the DPI, in place of the template's
// 9-pixel one; deleted with the dialog.
HBITMAP large_logo = nullptr;
constexpr int kLogoSize = 9;
// On a dark desktop the address sits on the dialog's own ground, not on a white bar; deleted with
// the dialog.
HBRUSH dark_ground = nullptr;
COLORREF dark_ground_colour = 0;

// The link's colours: blue on white on a light desktop; on a dark one the dialog's ground and the
// lightest shade of that blue that reads on it.
INT_PTR LinkColours(HDC dc) {
  const COLORREF ground = GetSysColor(COLOR_BTNFACE);
  if (!IsDarkColour(ground)) {
    SetTextColor(dc, kLinkColour);
    return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
  }
  if (dark_ground && dark_ground_colour != ground) {  // the desktop's palette changed meanwhile
    DeleteObject(dark_ground);
    dark_ground = nullptr;
  }
  if (!dark_ground) {
    dark_ground = CreateSolidBrush(ground);
    dark_ground_colour = ground;
  }
  SetTextColor(dc, ReadableShadeOn(kLinkColour, ground));
  return reinterpret_cast<INT_PTR>(dark_ground);
}

// x and now are in the dialog's client coordinates, as GetControlRect gives them. The flags make
// SetWindowPos ignore the zero size and the null insert-after window.
void MoveControlTo(HWND control, int x, const RECT& now) {
  SetWindowPos(control, nullptr, x, now.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

INT_PTR OnCommand(WPARAM wParam, HWND dialog) {
  switch (LOWORD(wParam)) {
    case IDOK:
      EndDialog(dialog, IDOK);
      return TRUE;
    case IDC_ABOUT_WEB:
      OpenWebAddress(ABOUT_WEB_ADDRESS);
      return TRUE;
    default:
      return FALSE;  // IDCANCEL too: Escape does not close the dialog
  }
}

}  // namespace

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const DialogFrame& frame = *DialogFrameOf(IDD_ABOUT);
  INT_PTR answer = FALSE;
  switch (message) {
    case WM_INITDIALOG:
      InitAboutDialog(dialog);
      return TRUE;
    case WM_SETTINGCHANGE:
      if (wParam == SETTINGCHANGE_RESET) CenterAboutHeader(dialog);
      return FALSE;
    case WM_CTLCOLORSTATIC:
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != IDC_ABOUT_WEB) return FALSE;
      return LinkColours(reinterpret_cast<HDC>(wParam));
    case WM_COMMAND:
      return OnCommand(wParam, dialog);
    case WM_DESTROY:
      if (link_font) DeleteObject(link_font);
      link_font = nullptr;
      if (large_logo) DeleteObject(large_logo);
      large_logo = nullptr;
      if (dark_ground) DeleteObject(dark_ground);
      dark_ground = nullptr;
      return FALSE;
    default:
      return HandleDialogFrameMessage(dialog, frame, message, &answer) ? answer : FALSE;
  }
}

void InitAboutDialog(HWND dialog) {
  // Comes first: it asks for the full-screen size, and the centring at the end needs the final
  // client width.
  InitDialogFrame(dialog, *DialogFrameOf(IDD_ABOUT));
  auto font = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_ABOUT_WEB, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  // WM_GETFONT gives null for the system font; the description then stays zeroed and yields a
  // default font, underlined.
  if (font) GetObjectW(font, sizeof description, &description);
  description.lfUnderline = 1;
  if (link_font) DeleteObject(link_font);
  link_font = CreateFontIndirectW(&description);
  SendDlgItemMessageW(dialog, IDC_ABOUT_MAKER, WM_SETFONT,
                      reinterpret_cast<WPARAM>(App.HeadingFont), FALSE);
  SendDlgItemMessageW(dialog, IDC_ABOUT_PRODUCT, WM_SETFONT,
                      reinterpret_cast<WPARAM>(App.HeadingFont), FALSE);
  SendDlgItemMessageW(dialog, IDC_ABOUT_WEB, WM_SETFONT, reinterpret_cast<WPARAM>(link_font),
                      FALSE);
  // Only its looks made the address a link; a screen reader is told so, and can follow it.
  SetHwndProp(GetDlgItem(dialog, IDC_ABOUT_WEB), OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_ROLE,
              ROLE_SYSTEM_LINK);
  if (App.Dpi > 96) {
    if (large_logo) DeleteObject(large_logo);
    // Rounded down: 13 pixels at 144 DPI, 18 at 192.
    const int side = kLogoSize * App.Dpi / 96;
    large_logo = static_cast<HBITMAP>(
        LoadImageW(App.Instance, MAKEINTRESOURCEW(IDB_LOGO_2X), IMAGE_BITMAP, side, side, 0));
    if (large_logo) {
      SendDlgItemMessageW(dialog, IDC_ABOUT_LOGO, STM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(large_logo));
    }
  }
  CenterAboutHeader(dialog);
}

void CenterAboutHeader(HWND dialog) {
  RECT client{};
  GetClientRect(dialog, &client);
  const int centre = (client.left + client.right) / 2;
  RECT maker{}, logo{}, product{}, icon{};
  HWND maker_control = GetControlRect(dialog, IDC_ABOUT_MAKER, &maker);
  HWND logo_control = GetControlRect(dialog, IDC_ABOUT_LOGO, &logo);
  HWND product_control = GetControlRect(dialog, IDC_ABOUT_PRODUCT, &product);
  // The row spans maker.left to product.right. In a client area 240 wide, a row from 20 to 140
  // gets x = 120 - 60 = 60, and a logo at 70 goes to 60 + 50 = 110. A second run gives the same
  // places.
  const int x = centre - (product.right - maker.left) / 2;
  MoveControlTo(maker_control, x, maker);
  MoveControlTo(logo_control, x + (logo.left - maker.left), logo);
  MoveControlTo(product_control, x + (product.left - maker.left), product);
  HWND icon_control = GetControlRect(dialog, IDC_ABOUT_ICON, &icon);
  MoveControlTo(icon_control, centre - (icon.right - icon.left) / 2, icon);
}
