// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: what the list box (control_listbox.cpp) and the combo box
// (control_lists.cpp) share: an ordered list of texts with a data word each, and the messages
// both answer alike by their own numbers.
#pragma once

#include <QString>
#include <QWidget>

#include "platform/base/types.h"

namespace alvora {

class Items {
 public:
  virtual ~Items() = default;
  virtual int Count() const = 0;
  virtual QString Text(int index) const = 0;
  virtual void Insert(int index, const QString& text) = 0;
  virtual void Remove(int index) = 0;
  virtual void Clear() = 0;
  virtual LPARAM Data(int index) const = 0;
  virtual void SetData(int index, LPARAM data) = 0;
  virtual int Current() const = 0;
  virtual void SetCurrent(int index) = 0;
  // Where a sorted list puts the text (SortedPosition's answer); a list that can find it quicker
  // than by asking for its items one by one says so.
  virtual int SortedPlace(const QString& text) const;
};

// The order of a sorted list: unit by unit without regard to letter case, so that a text comes
// before every longer text that begins with it.
int CompareItemTexts(const QString& a, const QString& b);
// Where a sorted list puts the text: after every item that does not sort after it. Halves the
// list, so filling a long list stays quick.
int SortedPosition(const Items& items, const QString& text);

struct ListMessages {
  UINT add, insert, remove, reset, set_current, get_current, get_text, get_text_length, count,
      find_exact, get_data, set_data;
};
extern const ListMessages kListBoxMessages;

// Answers one of the shared messages into result; false for a message that is not one of them.
bool ListMessage(Items& items, const ListMessages& m, bool sorted, UINT message, WPARAM wParam,
                 LPARAM lParam, LRESULT* result);

QWidget* MakeListBox(HWND control, QWidget* parent);  // listbox
LRESULT CALLBACK ListBoxProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace alvora
