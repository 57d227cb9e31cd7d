// SPDX-License-Identifier: GPL-3.0-or-later
// The soft-key menu bar: a window of the class "MenuBar" whose widget lies over the bottom edge of
// its parent's screen frame.
//
// Widgets carry object names for tests and tools: "menuBar" (the bar), "softKeyLeft" and
// "softKeyRight" (a key that drops a menu has it as its QPushButton::menu()).
#include "platform/shell/menu_bar.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <mutex>

#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/base/resource_formats.h"
#include "platform/shell/key_button.h"
#include "platform/shell/menu_anchor.h"
#include "platform/shell/screen_frame.h"
#include "platform/window/gui_application.h"
#include "platform/window/menu.h"
#include "platform/window/menu_model.h"
#include "platform/window/menu_qt.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

constexpr WCHAR kMenuBarClass[] = u"MenuBar";
// The size of the record on the handheld, which the program writes into cbSize.
constexpr DWORD kHandheldMenuBarInfoSize = 36;
constexpr DWORD kOfferedFlags =
    SHCMBF_EMPTYBAR | SHCMBF_HIDDEN | SHCMBF_HIDESIPBUTTON | SHCMBF_COLORBK | SHCMBF_HMENU;
constexpr int kTextUnits = 128;

const char kKeysStyle[] = "#softKeyLeft, #softKeyRight { min-width: 72px; padding: 3px 10px; }";

// The bar's own light blue-grey on a light desktop; on a dark or high-contrast one the palette's
// colours, so that the keys' text (the palette's) reads on it.
QString BarStyle(const QPalette& palette, const QColor& background) {
  QColor fill = background;
  QColor border(0xb8, 0xc2, 0xd0);
  const QColor window = palette.color(QPalette::Window);
  if (!fill.isValid()) {
    fill = window.lightness() < 128 ? window.lighter(125) : QColor(0xe4, 0xe8, 0xee);
  }
  if (window.lightness() < 128) border = palette.color(QPalette::Mid);
  return QStringLiteral("#menuBar { background: %1; border-top: 1px solid %2; }")
             .arg(fill.name(), border.name()) +
         kKeysStyle;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

LRESULT CALLBACK MenuBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// One soft key as the bar needs it.
struct Key {
  bool present = false;
  std::u16string text;
  UINT command = 0;
  bool enabled = true;
  HMENU popup = nullptr;  // a drop-down's pop-up, part of the bar's menu
  int popup_index = -1;
};

// The bar's widget. It owns the bar's menu, so the pop-ups live exactly as long as the keys
// that drop them.
class MenuBarWidget : public QWidget {
 public:
  MenuBarWidget(QWidget* frame, HWND parent, HMENU menu, const std::array<Key, 2>& keys,
                const QColor& background)
      : QWidget(frame), parent_(parent), menu_(menu), background_(background) {
    setObjectName("menuBar");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(BarStyle(QApplication::palette(), background_));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    QPushButton* left = MakeKey(keys[0], "softKeyLeft");
    QPushButton* right = MakeKey(keys[1], "softKeyRight");
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(right);
    // The same height with or without keys, so MenuBarHeight does not depend on the resource.
    ensurePolished();
    left->ensurePolished();
    setFixedHeight(left->sizeHint().height() + row->contentsMargins().top() +
                   row->contentsMargins().bottom());
  }
  ~MenuBarWidget() override {
    if (menu_) DestroyMenu(menu_);
  }

 protected:
  // The desktop switched between light and dark while the bar is up.
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ApplicationPaletteChange) {
      setStyleSheet(BarStyle(QApplication::palette(), background_));
    }
    QWidget::changeEvent(e);
  }

 private:
  QPushButton* MakeKey(const Key& key, const char* name) {
    auto* button = new KeyButton(this);
    button->setObjectName(name);
    if (!key.present) {
      // Keeps its place and height, as an empty soft key does.
      QSizePolicy keep = button->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      button->setSizePolicy(keep);
      button->setVisible(false);
      return button;
    }
    button->setText(MenuText(key.text));
    button->setEnabled(key.enabled);
    if (key.popup) {
      auto* dropped = new QMenu(button);
      HMENU popup = key.popup;
      int index = key.popup_index;
      Fill(dropped, popup);
      // Built again each time it opens, so what the program changed in the menu shows.
      connect(dropped, &QMenu::aboutToShow, this, [this, dropped, popup, index] {
        SendMessageW(parent_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), index);
        Fill(dropped, popup);
      });
      button->setMenu(dropped);
      AnchorDropDownToKey(button, dropped);
    } else {
      UINT command = key.command;
      connect(button, &QPushButton::clicked, this, [this, command] { Post(command); });
    }
    return button;
  }

  void Fill(QMenu* target, HMENU popup) {
    for (QMenu* sub : target->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    target->clear();
    MenuSnapshot snapshot;
    if (!SnapshotMenu(popup, &snapshot)) return;
    FillQMenu(snapshot, target);
    Connect(target);
  }

  void Connect(QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->menu()) {
        Connect(action->menu());
      } else if (!action->isSeparator()) {
        UINT command = CommandOfAction(action);
        connect(action, &QAction::triggered, this, [this, command] { Post(command); });
      }
    }
  }

  // Posted, so the command arrives in the dialog's loop once the key or the menu is done.
  void Post(UINT command) { PostMessageW(parent_, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

  HWND parent_;
  HMENU menu_;
  QColor background_;  // the program's SHCMBF_COLORBK colour, or none
};

// The keys of a menu-bar resource: the buttons' texts from the string table, the drop-downs'
// pop-ups from the bar's menu.
DWORD ReadBarResource(HINSTANCE module, UINT id, HMENU* menu, std::array<Key, 2>* keys) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
  if (!found) return GetLastError();
  const void* bytes = LockResource(LoadResource(module, found));
  MenuBarTemplate bar;
  if (!bytes || !ParseMenuBarTemplate(bytes, SizeofResource(module, found), &bar)) {
    return ERROR_INVALID_DATA;
  }
  if (bar.buttons.size() > keys->size()) return ERROR_NOT_SUPPORTED;  // two soft keys at most
  for (const MenuBarButton& button : bar.buttons) {
    if (button.image != I_IMAGENONE) return ERROR_INVALID_PARAMETER;
  }
  *menu = LoadMenuW(module, MAKEINTRESOURCEW(bar.menu_id));
  if (!*menu) return GetLastError();
  for (size_t i = 0; i < bar.buttons.size(); ++i) {
    const MenuBarButton& button = bar.buttons[i];
    Key& key = (*keys)[i];
    WCHAR text[kTextUnits] = {};
    if (LoadStringW(module, button.string_id, text, kTextUnits) == 0) return GetLastError();
    key.present = true;
    key.text = text;
    key.command = button.command;
    key.enabled = (button.state & TBSTATE_ENABLED) != 0;
    if ((button.style & TBSTYLE_DROPDOWN) && button.popup_index != NOMENU) {
      key.popup = GetSubMenu(*menu, button.popup_index);
      key.popup_index = button.popup_index;
      if (!key.popup) return ERROR_INVALID_DATA;
    }
  }
  return ERROR_SUCCESS;
}

// The keys of a menu's top level: a pop-up drops down, a command is sent.
DWORD ReadMenuKeys(HINSTANCE module, UINT id, HMENU* menu, std::array<Key, 2>* keys) {
  *menu = LoadMenuW(module, MAKEINTRESOURCEW(id));
  if (!*menu) return GetLastError();
  MenuSnapshot snapshot;
  SnapshotMenu(*menu, &snapshot);
  if (snapshot.items.size() > keys->size()) return ERROR_NOT_SUPPORTED;
  for (size_t i = 0; i < snapshot.items.size(); ++i) {
    const MenuSnapshot::Item& item = snapshot.items[i];
    Key& key = (*keys)[i];
    if (item.separator) continue;
    key.present = true;
    key.text = item.text;
    key.command = item.id;
    key.enabled = item.enabled;
    if (item.popup) {
      key.popup = GetSubMenu(*menu, static_cast<int>(i));
      key.popup_index = static_cast<int>(i);
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace alvora

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  using alvora::Fail;
  if (!info ||
      (info->cbSize != sizeof(SHMENUBARINFO) && info->cbSize != alvora::kHandheldMenuBarInfoSize)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if ((info->dwFlags & ~alvora::kOfferedFlags) || info->nBmpId != 0 || info->cBmpImages != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!alvora::EnsureGuiApplication() || !alvora::OnGuiThread()) return Fail(ERROR_NOT_SUPPORTED);
  alvora::ScreenFrame* frame = alvora::ScreenFrame::For(info->hwndParent, true);
  if (!frame) return Fail(ERROR_INVALID_WINDOW_HANDLE);

  HMENU menu = nullptr;
  std::array<alvora::Key, 2> keys;
  DWORD error = ERROR_SUCCESS;
  if (info->dwFlags & SHCMBF_HMENU) {
    error = alvora::ReadMenuKeys(info->hInstRes, info->nToolBarId, &menu, &keys);
  } else if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
    error = alvora::ReadBarResource(info->hInstRes, info->nToolBarId, &menu, &keys);
  }
  if (error != ERROR_SUCCESS) {
    if (menu) DestroyMenu(menu);
    return Fail(error);
  }

  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSW bar_class{};
    bar_class.lpfnWndProc = alvora::MenuBarProc;
    bar_class.lpszClassName = alvora::kMenuBarClass;
    alvora::RegisterSystemClass(bar_class, nullptr);
  });
  // Owned by the parent, not its child: the bar is no control of the dialog and goes with it.
  HWND bar = CreateWindowExW(0, alvora::kMenuBarClass, u"", WS_POPUP, 0, 0, 0, 0, info->hwndParent,
                             nullptr, info->hInstRes, nullptr);
  if (!bar) {
    DWORD failed = GetLastError();
    if (menu) DestroyMenu(menu);
    return Fail(failed);
  }
  QColor background;
  if (info->dwFlags & SHCMBF_COLORBK) {
    COLORREF c = info->clrBk;
    background = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  auto* widget = new alvora::MenuBarWidget(frame, info->hwndParent, menu, keys, background);
  widget->setVisible(false);  // shown by ShowWindow, as any window
  widget->resize(frame->width(), widget->height());
  alvora::AttachWidget(bar, widget);

  HWND previous = frame->MenuBar();
  // A keyboard user who pressed a soft key (Deactivate, say) finds the focus on the key in its
  // place on the new bar.
  QString focused_key;
  if (QWidget* old_bar = previous ? alvora::WidgetOf(previous) : nullptr) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->parentWidget() == old_bar) focused_key = focus->objectName();
  }
  frame->SetMenuBar(bar, widget);
  if (!(info->dwFlags & SHCMBF_HIDDEN)) ShowWindow(bar, SW_SHOWNA);
  if (!focused_key.isEmpty()) {
    auto* key = widget->findChild<QPushButton*>(focused_key);
    if (key && key->isVisible()) key->setFocus(Qt::TabFocusReason);
  }
  if (previous && previous != bar && IsWindow(previous)) DestroyWindow(previous);
  info->hwndMB = bar;
  return TRUE;
}
