// SPDX-License-Identifier: GPL-3.0-or-later
// The program's annotations of what a screen reader says: a control's name and description live
// on its widget (where Qt's interfaces and ours read them, and Qt announces a change), an item's
// name and a window's role in a table of their own.
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <map>
#include <utility>

#include "platform/window/accessibility.h"
#include "platform/window/accessible_internal.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

// Application thread only, as the widgets are.
std::map<std::pair<HWND, int>, QString>& ItemNames() {
  static std::map<std::pair<HWND, int>, QString> names;
  return names;
}
std::map<HWND, LONG>& Roles() {
  static std::map<HWND, LONG> roles;
  return roles;
}

QWidget* LocalWidget(HWND window) {
  if (!IsLocalHandle(window) || !IsWindow(window)) return nullptr;
  return WidgetOf(window);
}

}  // namespace

QString ItemAnnotation(HWND list, int index) {
  auto found = ItemNames().find({list, index});
  return found == ItemNames().end() ? QString() : found->second;
}

LONG RoleAnnotation(HWND window) {
  auto found = Roles().find(window);
  return found == Roles().end() ? 0 : found->second;
}

}  // namespace alvora

HRESULT SetHwndPropStr(HWND window, DWORD object_id, DWORD child_id, MSAAPROPID property,
                       LPCWSTR text) {
  if (object_id != OBJID_CLIENT || !IsWindow(window)) return E_INVALIDARG;
  if (property != PROPID_ACC_NAME && property != PROPID_ACC_DESCRIPTION) return E_INVALIDARG;
  const QString value = text ? QString::fromUtf16(text) : QString();
  if (child_id != CHILDID_SELF) {
    if (property != PROPID_ACC_NAME) return E_INVALIDARG;
    const int index = static_cast<int>(child_id) - 1;
    if (value.isEmpty()) {
      alvora::ItemNames().erase({window, index});
    } else {
      alvora::ItemNames()[{window, index}] = value;
    }
    return S_OK;
  }
  QWidget* widget = alvora::LocalWidget(window);
  if (!widget) return E_FAIL;
  // Qt announces the change to a listening screen reader itself.
  if (property == PROPID_ACC_NAME) {
    if (widget->accessibleName() != value) widget->setAccessibleName(value);
    // A combo box's edit field is what has the keyboard: it says the same.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
      combo->lineEdit()->setAccessibleName(value);
  } else if (widget->accessibleDescription() != value) {
    widget->setAccessibleDescription(value);
  }
  return S_OK;
}

HRESULT SetHwndProp(HWND window, DWORD object_id, DWORD child_id, MSAAPROPID property, LONG value) {
  if (object_id != OBJID_CLIENT || child_id != CHILDID_SELF || property != PROPID_ACC_ROLE ||
      value != ROLE_SYSTEM_LINK || !IsWindow(window)) {
    return E_INVALIDARG;
  }
  alvora::Roles()[window] = value;
  return S_OK;
}
