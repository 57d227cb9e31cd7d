// SPDX-License-Identifier: GPL-3.0-or-later
// The owner-drawn list box as a screen reader sees it: a list whose items are list items, named
// by the program's annotation (what the owner draws for them) or else by their text, selectable,
// with the current one selected and, while the list has the keyboard, focused. Everything is read
// through the list's own messages, so the interface holds no copy of the items.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <map>

#include "platform/window/accessibility.h"
#include "platform/window/accessible_internal.h"
#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/device_pixels.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

// Answers a screen reader's questions about a list box and tells it when the current item changes.
// ListAccessible stands for the list and makes an ItemAccessible for an index the first time
// child() is asked for it, remembering only the id under which Qt registered it. An item holds its
// list and its index, checks that the index still exists, and then asks the list box for text,
// place and selection. Changes go the other way through AccessibleListCurrentChanged, which drops
// items past the end before it raises events for the current one.
int CountOf(HWND list) {
  return static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
}
// LB_GETCURSEL gives LB_ERR (-1) when nothing is selected, so callers test for a negative value
// before using it as an index.
int CurrentOf(HWND list) {
  return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
}

class ListAccessible;

// Stands for a position, not for a particular entry: after an insertion above it, the interface
// for index 2 speaks of whatever is now at 2.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ItemAccessible(ListAccessible* list, int index) : list_(list), index_(index) {}

  bool isValid() const override;
  // An item has no QObject of its own, so Qt can reach it only through the id it is registered
  // under.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override;
  // The cast matters because the result is a void pointer: the action base lies at another address
  // in the object than the first base.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
  void doAction(const QString& action) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  ListAccessible* list_;
  int index_;
};

class ListAccessible : public QAccessibleWidget {
 public:
  explicit ListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
  // Items point back to this list without owning it, so they must go before it does.
  ~ListAccessible() override { Forget(0); }

  // Looked up at each question: Qt may ask about the list while it is being made.
  HWND Window() const { return WindowOf(widget()); }
  QWidget* Widget() const { return widget(); }

  int childCount() const override { return Window() ? CountOf(Window()) : 0; }
  QAccessibleInterface* child(int index) const override {
    // With three items, 0 to 2 pass and 3 gives null; items therefore never hold a negative index.
    if (index < 0 || index >= childCount()) return nullptr;
    auto found = items_.find(index);
    if (found != items_.end()) return QAccessible::accessibleInterface(found->second);
    // Qt's registry owns the item from here and deletes it with its id.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(
        new ItemAccessible(const_cast<ListAccessible*>(this), index));
    items_[index] = id;
    return QAccessible::accessibleInterface(id);
  }
  // Searches only the items already made; one that child() was never asked for is not found.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : items_) {
      if (QAccessible::accessibleInterface(id) == child) return index;
    }
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    const int current = Window() ? CurrentOf(Window()) : -1;
    return widget()->hasFocus() && current >= 0 ? child(current) : nullptr;
  }
  // Takes screen coordinates, as rect() gives them. An item scrolled out of view has an empty
  // rectangle and cannot match.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* item = child(i);
      if (item && item->rect().contains(x, y)) return item;
    }
    return nullptr;
  }

  // Items past the end are gone; their interfaces with them.
  void Forget(int from) {
    // Relies on the map's order: with keys 0, 2, 3 and 5, Forget(3) removes 3 and 5. erase()
    // returns the next entry, which keeps the loop valid.
    for (auto it = items_.lower_bound(from); it != items_.end();) {
      QAccessible::deleteAccessibleInterface(it->second);
      it = items_.erase(it);
    }
  }
  // Without a window the count is 0, so every item is dropped.
  void Trim() { Forget(childCount()); }

 private:
  // Item index to Qt's id; mutable because the const child() fills it on demand.
  mutable std::map<int, QAccessible::Id> items_;
};

bool ItemAccessible::isValid() const {
  HWND list = list_->Window();
  return list && index_ < CountOf(list);
}

QWindow* ItemAccessible::window() const {
  return list_->window();
}

QAccessibleInterface* ItemAccessible::parent() const {
  return list_;
}

QString ItemAccessible::text(QAccessible::Text t) const {
  if (t != QAccessible::Name || !isValid()) return {};
  QString named = ItemAnnotation(list_->Window(), index_);
  if (!named.isEmpty()) return named;
  const auto length = SendMessageW(list_->Window(), LB_GETTEXTLEN, index_, 0);
  if (length <= 0) return {};
  // LB_GETTEXT also writes a terminating null, which the length leaves out: a text of 4 units
  // needs 5, and is cut back to 4 afterwards.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(list_->Window(), LB_GETTEXT, index_, reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return QString::fromStdU16String(text);
}

QRect ItemAccessible::rect() const {
  RECT r{};
  if (!isValid() || SendMessageW(list_->Window(), LB_GETITEMRECT, index_,
                                 reinterpret_cast<LPARAM>(&r)) == LB_ERR) {
    return {};
  }
  auto* area = qobject_cast<QAbstractScrollArea*>(list_->Widget());
  QWidget* surface = area ? area->viewport() : list_->Widget();
  // The list box answers in device pixels and Qt wants logical ones: at ratio 2, top 40 and bottom
  // 80 become y 20 and height 20.
  const qreal ratio = PixelRatio(surface);
  const QRect logical(static_cast<int>(r.left / ratio), static_cast<int>(r.top / ratio),
                      static_cast<int>((r.right - r.left) / ratio),
                      static_cast<int>((r.bottom - r.top) / ratio));
  // The empty result is what makes state() report the item as offscreen.
  if (!logical.intersects(surface->rect())) return {};
  return QRect(surface->mapToGlobal(logical.topLeft()), logical.size());
}

QAccessible::State ItemAccessible::state() const {
  QAccessible::State s;
  if (!isValid()) {
    s.invalid = true;
    return s;
  }
  s.selectable = true;
  s.focusable = true;
  // With no selection this compares -1 with an index of 0 or more, so no item counts as current.
  const bool current = CurrentOf(list_->Window()) == index_;
  s.selected = current;
  s.focused = current && list_->Widget()->hasFocus();
  s.active = s.focused;
  if (!list_->Widget()->isEnabled()) s.disabled = true;
  if (rect().isEmpty()) s.offscreen = true;
  return s;
}

// Choosing an item is the user's choice: the list's parent hears of it as of a click.
void ItemAccessible::doAction(const QString& action) {
  if (!isValid()) return;
  if (action == setFocusAction()) list_->Widget()->setFocus(Qt::OtherFocusReason);
  // Either action selects the item; one that is already current causes no notice and no event.
  if (CurrentOf(list_->Window()) != index_) {
    SendMessageW(list_->Window(), LB_SETCURSEL, index_, 0);
    // LB_SETCURSEL itself sends no LBN_SELCHANGE, so it is sent here, after the selection is set,
    // and a parent that asks for it finds the new item.
    if (StyleOf(list_->Window()) & LBS_NOTIFY) NotifyParent(list_->Window(), LBN_SELCHANGE);
    AccessibleListCurrentChanged(list_->Widget());
  }
}

}  // namespace

QAccessibleInterface* MakeListAccessible(QWidget* list) {
  return new ListAccessible(list);
}

void AccessibleListCurrentChanged(QWidget* list) {
  if (!QAccessible::isActive() || !list) return;
  auto* iface = dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(list));
  if (!iface) return;
  // The list may have shrunk since the last event; stale items go before a current one is looked
  // up.
  iface->Trim();
  if (!iface->Window()) return;
  const int current = CurrentOf(iface->Window());
  if (current < 0) return;
  QAccessibleInterface* item = iface->child(current);
  if (!item) return;
  QAccessibleEvent selected(item, QAccessible::Selection);
  QAccessible::updateAccessibility(&selected);
  // Selection is announced in any case, focus only while the list has the keyboard, in agreement
  // with state() and focusChild().
  if (list->hasFocus()) {
    QAccessibleEvent focus(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
  }
}

}  // namespace alvora
