// SPDX-License-Identifier: GPL-3.0-or-later
// The cursor as Qt's override cursor, of which this file keeps at most one on Qt's stack: the
// arrow is no override at all, so that the widgets' own cursors show again.
#include "platform/window/cursor.h"

#include <QCursor>
#include <QGuiApplication>

#include "platform/base/error.h"

namespace {

// The handles are the addresses of these; nothing else in the program has them.
char arrow_cursor;
char wait_cursor;
char blank_cursor;  // what null shows

HCURSOR AsHandle(char* cursor) {
  return reinterpret_cast<HCURSOR>(cursor);
}

HCURSOR shown = AsHandle(&arrow_cursor);
bool overriding = false;

bool IsCursor(HCURSOR cursor) {
  return cursor == AsHandle(&arrow_cursor) || cursor == AsHandle(&wait_cursor) || !cursor;
}

void Show(HCURSOR cursor) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (cursor == AsHandle(&arrow_cursor)) {
    if (overriding) QGuiApplication::restoreOverrideCursor();
    overriding = false;
  } else {
    QCursor shape(cursor ? Qt::WaitCursor : Qt::BlankCursor);
    if (overriding) {
      QGuiApplication::changeOverrideCursor(shape);
    } else {
      QGuiApplication::setOverrideCursor(shape);
    }
    overriding = true;
  }
  // The program sets the wait cursor before long work on this thread, when no event loop runs to
  // hand the change to the window system.
  QGuiApplication::sync();
}

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) {
    if (name == IDC_ARROW) return AsHandle(&arrow_cursor);
    if (name == IDC_WAIT) return AsHandle(&wait_cursor);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  if (!IsCursor(cursor)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HCURSOR before = shown == AsHandle(&blank_cursor) ? nullptr : shown;
  shown = cursor ? cursor : AsHandle(&blank_cursor);
  Show(cursor);
  return before;
}

HCURSOR GetCursor() {
  return shown == AsHandle(&blank_cursor) ? nullptr : shown;
}
