// SPDX-License-Identifier: GPL-3.0-or-later
// Combo boxes over QComboBox, and what they share with list boxes (control_listbox.cpp): items
// carry their text and a data word; sorted lists insert in the order of CompareItemTexts.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "platform/window/combo_widget.h"
#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/list_items.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

constexpr int kDataRole = Qt::UserRole;

class ComboItems : public Items {
 public:
  explicit ComboItems(QComboBox* combo) : combo_(combo) {}
  int Count() const override { return combo_->count(); }
  QString Text(int index) const override { return combo_->itemText(index); }
  void Insert(int index, const QString& text) override { combo_->insertItem(index, text); }
  void Remove(int index) override { combo_->removeItem(index); }
  void Clear() override { combo_->clear(); }
  LPARAM Data(int index) const override {
    return static_cast<LPARAM>(combo_->itemData(index, kDataRole).toLongLong());
  }
  void SetData(int index, LPARAM data) override {
    combo_->setItemData(index, QVariant::fromValue<qlonglong>(data), kDataRole);
  }
  int Current() const override { return combo_->currentIndex(); }
  void SetCurrent(int index) override { combo_->setCurrentIndex(index); }

 private:
  QComboBox* combo_;
};

constexpr ListMessages kComboBox{CB_ADDSTRING, CB_INSERTSTRING,    CB_DELETESTRING, CB_RESETCONTENT,
                                 CB_SETCURSEL, CB_GETCURSEL,       CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                                 CB_GETCOUNT,  CB_FINDSTRINGEXACT, CB_GETITEMDATA,  CB_SETITEMDATA};

}  // namespace

const ListMessages kListBoxMessages{LB_ADDSTRING,       LB_INSERTSTRING, LB_DELETESTRING,
                                    LB_RESETCONTENT,    LB_SETCURSEL,    LB_GETCURSEL,
                                    LB_GETTEXT,         LB_GETTEXTLEN,   LB_GETCOUNT,
                                    LB_FINDSTRINGEXACT, LB_GETITEMDATA,  LB_SETITEMDATA};

// The texts of a long sorted list share long beginnings (a folder's path), which are equal
// without regard to case as they are unit by unit: only what follows the first differing unit is
// compared by Qt's folding rule, from the start of its character where it is the second half of
// a surrogate pair.
int CompareItemTexts(const QString& a, const QString& b) {
  const qsizetype shorter = std::min(a.size(), b.size());
  const QChar* left = a.constData();
  const QChar* right = b.constData();
  qsizetype same = std::mismatch(left, left + shorter, right).first - left;
  if (same > 0 && left[same - 1].isHighSurrogate()) --same;
  return QStringView(a).mid(same).compare(QStringView(b).mid(same), Qt::CaseInsensitive);
}

int SortedPosition(const Items& items, const QString& text) {
  int low = 0;
  int high = items.Count();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (CompareItemTexts(items.Text(middle), text) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

int Items::SortedPlace(const QString& text) const {
  return SortedPosition(*this, text);
}

bool ListMessage(Items& items, const ListMessages& m, bool sorted, UINT message, WPARAM wParam,
                 LPARAM lParam, LRESULT* result) {
  const int kError = -1;  // LB_ERR and CB_ERR
  int index = static_cast<int>(static_cast<intptr_t>(wParam));
  bool in_range = index >= 0 && index < items.Count();
  if (message == m.add) {
    QString text = TextParameter(lParam);
    int at = sorted ? items.SortedPlace(text) : items.Count();
    items.Insert(at, text);
    *result = at;
  } else if (message == m.insert) {
    if (index > items.Count()) {
      *result = kError;
      return true;
    }
    int at = index < 0 ? items.Count() : index;
    items.Insert(at, TextParameter(lParam));
    *result = at;
  } else if (message == m.remove) {
    if (!in_range) {
      *result = kError;
      return true;
    }
    items.Remove(index);
    *result = items.Count();
  } else if (message == m.reset) {
    items.Clear();
    *result = 0;
  } else if (message == m.set_current) {
    // -1 clears the choice and, as on the platform, answers LB_ERR/CB_ERR too.
    items.SetCurrent(in_range ? index : -1);
    *result = in_range ? index : kError;
  } else if (message == m.get_current) {
    *result = items.Current();
  } else if (message == m.get_text) {
    if (!in_range || !lParam) {
      *result = kError;
      return true;
    }
    // The platform's call has no buffer size: the caller sized it with the length message.
    QString text = items.Text(index);
    *result = CopyText(text, static_cast<WPARAM>(text.size()) + 1, lParam);
  } else if (message == m.get_text_length) {
    *result = in_range ? items.Text(index).size() : kError;
  } else if (message == m.count) {
    *result = items.Count();
  } else if (message == m.find_exact) {
    QString wanted = TextParameter(lParam);
    int count = items.Count();
    int start = (index < -1 || index >= count) ? -1 : index;
    *result = kError;
    for (int step = 1; step <= count; ++step) {
      int at = (start + step) % count;
      if (QString::compare(items.Text(at), wanted, Qt::CaseInsensitive) == 0) {
        *result = at;
        break;
      }
    }
  } else if (message == m.get_data) {
    *result = in_range ? items.Data(index) : kError;
  } else if (message == m.set_data) {
    if (in_range) items.SetData(index, lParam);
    *result = in_range ? 0 : kError;
  } else {
    return false;
  }
  return true;
}

namespace {

// --- Combo boxes ---------------------------------------------------------------------------

bool IsEditable(DWORD style) {
  return (style & 0x3u) != CBS_DROPDOWNLIST;
}

// The combo box with its edit field and its list (Qt's pop-up list is a child of the combo box in
// Qt's tree though a window of its own).
bool IsPartOf(const QWidget* widget, const QComboBox* combo) {
  for (; widget; widget = widget->parentWidget()) {
    if (widget == combo) return true;
  }
  return false;
}

// The focus moving in or out of the combo box as a whole becomes CBN_SETFOCUS and CBN_KILLFOCUS.
// While the list opens or closes the focus may pass through no widget at all (the activation moves
// between the window and the list's pop-up): whether it left is decided once Qt has settled.
void NotifyFocusChanges(HWND control, QComboBox* combo) {
  auto inside = std::make_shared<bool>(false);
  auto settle = [control, combo, inside] {
    const bool now_in = IsPartOf(QApplication::focusWidget(), combo);
    if (now_in == *inside) return;
    *inside = now_in;
    NotifyParent(control, now_in ? CBN_SETFOCUS : CBN_KILLFOCUS);
  };
  // A change seen while the focus is nowhere is settled once the event loop has moved it on.
  auto* later = new QTimer(combo);
  later->setSingleShot(true);
  later->setInterval(0);
  QObject::connect(later, &QTimer::timeout, combo, settle);
  QObject::connect(qApp, &QApplication::focusChanged, combo,
                   [combo, settle, inside, later](QWidget* old, QWidget* now) {
                     // A box that had the focus when its window lost the activation may find it
                     // elsewhere when the window comes back (the program moved it meanwhile): that
                     // is a change too.
                     if (!*inside && !IsPartOf(old, combo) && !IsPartOf(now, combo)) return;
                     if (now) {
                       settle();
                     } else if (auto* box = dynamic_cast<ComboWidget*>(combo);
                                !box || !box->Reviving()) {
                       later->start();
                     }
                   });
}

QWidget* MakeComboBox(HWND control, QWidget* parent) {
  auto* combo = new ComboWidget(parent, IsEditable(StyleOf(control)));
  if (combo->isEditable()) {
    combo->setEditText(TitleOf(control));
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [control] { NotifyParent(control, CBN_EDITCHANGE); });
  }
  // Qt's pop-up tells a choice by its signal, the window's own list by the handler. (With an edit
  // field Qt also sends that signal when the field loses the focus holding an entry's text: no
  // choice of the user's.)
  if (combo->isEditable()) {
    combo->SetChoiceHandler([control] { NotifyParent(control, CBN_SELCHANGE); });
  } else {
    QObject::connect(combo, &QComboBox::activated, combo,
                     [control] { NotifyParent(control, CBN_SELCHANGE); });
  }
  NotifyFocusChanges(control, combo);
  return combo;
}

LRESULT CALLBACK ComboBoxProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* combo = ControlWidget<QComboBox>(control);
  if (!combo) {
    if (message >= CB_GETEDITSEL && message <= 0x015F) return CB_ERR;
    return DefWindowProcW(control, message, wParam, lParam);
  }
  QSignalBlocker quiet(combo);
  ComboItems items(combo);
  LRESULT result = 0;
  // Qt chooses the first item added (and puts it into the edit field); here changing the list
  // leaves the field and an absent choice as they were, with or without a field, so that a list
  // filled but never set answers CB_GETCURSEL with CB_ERR. CB_RESETCONTENT empties the field too.
  const bool changes_list =
      message == CB_ADDSTRING || message == CB_INSERTSTRING || message == CB_DELETESTRING;
  const bool keeps_field = combo->isEditable() && changes_list;
  const QString field = keeps_field ? combo->currentText() : QString();
  const int chosen = combo->currentIndex();
  if (ListMessage(items, kComboBox, (StyleOf(control) & CBS_SORT) != 0, message, wParam, lParam,
                  &result)) {
    if (changes_list && chosen < 0) combo->setCurrentIndex(-1);
    if (keeps_field) combo->setEditText(field);
    if (message == CB_SETCURSEL) {
      if (auto* box = dynamic_cast<ComboWidget*>(combo)) box->HighlightChoice();
    }
    return result;
  }
  switch (message) {
    // The stepping keys and the wheel of a box with an edit field (ComboWidget passes them here
    // first, so a program's own procedure may step instead).
    case WM_KEYDOWN: {
      auto* box = dynamic_cast<ComboWidget*>(combo);
      const int key = wParam == VK_UP      ? Qt::Key_Up
                      : wParam == VK_DOWN  ? Qt::Key_Down
                      : wParam == VK_PRIOR ? Qt::Key_PageUp
                      : wParam == VK_NEXT  ? Qt::Key_PageDown
                                           : 0;
      if (box && combo->isEditable() && key) box->StepChoice(key);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      auto* box = dynamic_cast<ComboWidget*>(combo);
      const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      if (box && combo->isEditable()) {
        for (int step = 0; step < std::abs(notches); ++step) {
          box->StepChoice(notches > 0 ? Qt::Key_Up : Qt::Key_Down);
        }
      }
      return 0;
    }
    case WM_GETTEXT:
      return CopyText(combo->currentText(), wParam, lParam);
    case WM_GETTEXTLENGTH:
      return combo->currentText().size();
    case WM_SETTEXT: {
      DefWindowProcW(control, message, wParam, lParam);
      QString text = TextParameter(lParam);
      if (combo->isEditable()) {
        // The field's whole text is selected, so what the user types next replaces it.
        combo->setEditText(text);
        combo->lineEdit()->selectAll();
        return TRUE;
      }
      int found = combo->findText(text, Qt::MatchFixedString);
      if (found < 0) return CB_ERR;
      combo->setCurrentIndex(found);
      return TRUE;
    }
    case CB_LIMITTEXT:
      if (combo->lineEdit()) {
        combo->lineEdit()->setMaxLength(wParam ? static_cast<int>(std::min<WPARAM>(wParam, 32767))
                                               : 32767);
      }
      return TRUE;
    case CB_SHOWDROPDOWN: {
      auto* box = dynamic_cast<ComboWidget*>(combo);
      const bool shown = box ? box->ListShown() : combo->view()->isVisible();
      if (wParam && !shown) combo->showPopup();
      if (!wParam && shown) combo->hidePopup();
      return TRUE;
    }
    case CB_GETEDITSEL: {
      QLineEdit* edit = combo->lineEdit();
      int start = edit && edit->hasSelectedText() ? edit->selectionStart() : 0;
      int end = edit && edit->hasSelectedText() ? edit->selectionEnd() : 0;
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      return MAKELONG(start, end);
    }
    case CB_SETEDITSEL: {
      QLineEdit* edit = combo->lineEdit();
      if (!edit) return CB_ERR;
      int start = static_cast<SHORT>(LOWORD(lParam));
      int end = static_cast<SHORT>(HIWORD(lParam));
      int length = static_cast<int>(edit->text().size());
      if (start < 0) {
        edit->deselect();
      } else {
        if (end < 0 || end > length) end = length;
        start = std::min(start, length);
        edit->setSelection(std::min(start, end), std::abs(end - start));
      }
      return TRUE;
    }
    default:
      return DefWindowProcW(control, message, wParam, lParam);
  }
}

}  // namespace

void RegisterListControls() {
  RegisterControlClass(WC_LISTBOXW, ListBoxProc, MakeListBox);
  RegisterControlClass(WC_COMBOBOXW, ComboBoxProc, MakeComboBox);
}

}  // namespace alvora
