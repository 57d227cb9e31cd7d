// SPDX-License-Identifier: GPL-3.0-or-later
// The About dialog (resource 105): the program's icon, the maker and product names with the
// maker's logo between them, the version, the author and a link to the product's web page.
#pragma once

#include "platform/base/types.h"

// The page the address of the dialog opens, and the short form it shows (the template's text).
#define ABOUT_WEB_ADDRESS u"https://alvora.app"

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// WM_INITDIALOG's work: the fonts of the header and the link, and the header centred.
void InitAboutDialog(HWND dialog);
// Centres the header row (maker, logo, product, keeping their distances) and the icon above it
// in the dialog's width; every other control keeps its place.
void CenterAboutHeader(HWND dialog);
