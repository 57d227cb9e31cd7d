// SPDX-License-Identifier: GPL-3.0-or-later
// The wait cursor a dialog shows while it fills itself, and the cursor it puts back.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "platform/base/error.h"
#include "platform/window/cursor.h"
#include "platform/window/gui_application.h"
#include "tests/platform/window/window_test_support.h"

namespace {

// The shape that stands over every widget, or none when the widgets show their own.
int Override() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? static_cast<int>(cursor->shape()) : -1;
}

TEST(Cursor, TheWaitCursorStandsOverEverythingUntilThePreviousOneIsBack) {
  window_test::IsolateUserFolders();
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(wait, nullptr);
  EXPECT_NE(arrow, wait);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);  // shared: the same handle every time

  // As a dialog's initialisation does it, nested once as a dialog opened from one would.
  EXPECT_EQ(GetCursor(), arrow);
  HCURSOR before = GetCursor();
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(Override(), static_cast<int>(Qt::WaitCursor));
  HCURSOR inner = GetCursor();
  EXPECT_EQ(SetCursor(wait), wait);
  EXPECT_EQ(SetCursor(inner), wait);
  EXPECT_EQ(Override(), static_cast<int>(Qt::WaitCursor));
  EXPECT_EQ(SetCursor(before), wait);
  EXPECT_EQ(Override(), -1);  // nothing of ours left on Qt's stack
  EXPECT_EQ(GetCursor(), arrow);

  // No cursor at all, and back.
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_EQ(GetCursor(), nullptr);
  EXPECT_EQ(Override(), static_cast<int>(Qt::BlankCursor));
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(Override(), -1);
}

TEST(Cursor, RefusalsChangeNothing) {
  window_test::IsolateUserFolders();
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  SetCursor(wait);
  const struct {
    HINSTANCE instance;
    LPCWSTR name;
  } unknown[] = {
      {nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(32513))},  // not one we have
      {nullptr, u"WAIT"},
      {reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000)), IDC_WAIT},  // no resources
  };
  for (const auto& u : unknown) {
    SetLastError(0);
    EXPECT_EQ(LoadCursorW(u.instance, u.name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  }
  int stranger = 0;
  SetLastError(0);
  EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(&stranger)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(Override(), static_cast<int>(Qt::WaitCursor));
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(Override(), -1);
}

}  // namespace
