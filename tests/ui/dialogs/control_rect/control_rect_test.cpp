// SPDX-License-Identifier: GPL-3.0-or-later
// A control's rectangle in its dialog's client coordinates, whatever the dialog's place on the
// screen and its caption; no control, no rectangle.
#include "ui/dialogs/control_rect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/window/gui_application.h"
#include "platform/window/window.h"

namespace {

TEST(ControlRect, IsInTheDialogsClientCoordinates) {
  char pattern[] = "/tmp/alvora-rect-XXXXXX";
  const std::string root = mkdtemp(pattern);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt reads the platform name when the application object is created, so both variables must be
  // set before EnsureGuiApplication.
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"RectDialog";
  RegisterClassW(&wc);

  // The caption pushes the client area down inside the window. Expecting the same numbers for both
  // styles shows that neither the caption nor the place at 120, 90 gets into the result.
  for (DWORD style : {WS_POPUP | WS_VISIBLE, WS_POPUP | WS_CAPTION | WS_VISIBLE}) {
    HWND dialog = CreateWindowExW(0, u"RectDialog", u"Dialog", style, 120, 90, 300, 240, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND control = CreateWindowExW(0, u"STATIC", u"x", WS_CHILD | WS_VISIBLE, 30, 40, 50, 20,
                                   dialog, reinterpret_cast<HMENU>(1065), nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    RECT rect{};
    EXPECT_EQ(GetControlRect(dialog, 1065, &rect), control);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 40);
    // Edges, not sizes: 30 plus the width 50 is 80, and 40 plus the height 20 is 60.
    EXPECT_EQ(rect.right, 80);
    EXPECT_EQ(rect.bottom, 60);

    // Filled with non-zero values first, so the zeros below can only come from the call clearing
    // the rectangle for an id the dialog lacks.
    rect = RECT{1, 2, 3, 4};
    EXPECT_EQ(GetControlRect(dialog, 1071, &rect), nullptr);
    EXPECT_EQ(rect.left | rect.top | rect.right | rect.bottom, 0);
    DestroyWindow(dialog);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
