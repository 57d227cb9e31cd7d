// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: what the built-in controls share.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "platform/base/types.h"

namespace alvora {

// Registers the classes "Dialog", "BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX" once.
void EnsureBuiltInClasses();
void RegisterBasicControls();  // control_basic.cpp
void RegisterListControls();   // control_lists.cpp
void RegisterDialogClass();    // dialog.cpp

// The keyboard back to a widget after a modal window closed: now, and again once its window is
// active if it is not yet (dialog.cpp).
void ReturnFocus(QWidget* widget);
// The focus given from the keyboard, as the dialog manager gives it (the dialog's first control,
// an arrow key): a field's whole text is selected, so what is typed replaces it.
void FocusFromKeyboard(HWND control);
// The modal dialogs this thread runs, outermost first (dialog.cpp).
std::vector<HWND> RunningModalDialogs();

// A control whose program draws it (BS_OWNERDRAW): a repaint the program asks for draws it entire,
// while Qt's own repaints reuse what it drew.
class OwnerDrawn {
 public:
  virtual ~OwnerDrawn() = default;
  virtual void DrawAnew() = 0;
};

// The control's widget, or null; as a kind of widget, or null.
QWidget* ControlWidgetOf(HWND control);
template <class T>
T* ControlWidget(HWND control) {
  return qobject_cast<T*>(ControlWidgetOf(control));
}

// WM_COMMAND to the control's parent with the control's id and the code.
void NotifyParent(HWND control, int code);
DWORD StyleOf(HWND control);
QString TitleOf(HWND control);
// Copies text into the WM_GETTEXT buffer (wParam units, lParam address); the units copied.
LRESULT CopyText(const QString& text, WPARAM size, LPARAM buffer);
QString TextParameter(LPARAM text);

// Before each paint the control asks its parent for its colours with the message
// (WM_CTLCOLORSTATIC, WM_CTLCOLORBTN, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX), as on the platform:
// the answer's brush becomes the background, the context's text colour the text.
void AskParentForColours(QWidget* widget, HWND control, UINT message);

}  // namespace alvora
