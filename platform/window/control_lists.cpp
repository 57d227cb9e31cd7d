// List boxes and combo boxes over QListWidget and QComboBox. Items carry their text and a data
// word; sorted lists insert in the order of the texts without regard to letter case.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

constexpr int kDataRole = Qt::UserRole;

// The item model both kinds of list share: an ordered list of texts, each with a data word.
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
};

class ListItems : public Items {
 public:
  explicit ListItems(QListWidget* list) : list_(list) {}
  int Count() const override { return list_->count(); }
  QString Text(int index) const override { return list_->item(index)->text(); }
  void Insert(int index, const QString& text) override { list_->insertItem(index, text); }
  void Remove(int index) override { delete list_->takeItem(index); }
  void Clear() override { list_->clear(); }
  LPARAM Data(int index) const override {
    return static_cast<LPARAM>(list_->item(index)->data(kDataRole).toLongLong());
  }
  void SetData(int index, LPARAM data) override {
    list_->item(index)->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
  }
  int Current() const override { return list_->currentRow(); }
  void SetCurrent(int index) override {
    list_->setCurrentRow(index);
    if (index < 0) list_->clearSelection();
  }

 private:
  QListWidget* list_;
};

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

int SortedPosition(const Items& items, const QString& text) {
  int index = 0;
  while (index < items.Count() &&
         QString::compare(items.Text(index), text, Qt::CaseInsensitive) <= 0) {
    ++index;
  }
  return index;
}

// The messages both kinds answer alike, by their list-box or combo-box number. Answers false
// for a message that is not one of them.
struct ListMessages {
  UINT add, insert, remove, reset, set_current, get_current, get_text, get_text_length, count,
      find_exact, get_data, set_data;
};
constexpr ListMessages kListBox{LB_ADDSTRING, LB_INSERTSTRING,    LB_DELETESTRING, LB_RESETCONTENT,
                                LB_SETCURSEL, LB_GETCURSEL,       LB_GETTEXT,      LB_GETTEXTLEN,
                                LB_GETCOUNT,  LB_FINDSTRINGEXACT, LB_GETITEMDATA,  LB_SETITEMDATA};
constexpr ListMessages kComboBox{CB_ADDSTRING, CB_INSERTSTRING,    CB_DELETESTRING, CB_RESETCONTENT,
                                 CB_SETCURSEL, CB_GETCURSEL,       CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                                 CB_GETCOUNT,  CB_FINDSTRINGEXACT, CB_GETITEMDATA,  CB_SETITEMDATA};

bool ListMessage(Items& items, const ListMessages& m, bool sorted, UINT message, WPARAM wParam,
                 LPARAM lParam, LRESULT* result) {
  const int kError = -1;  // LB_ERR and CB_ERR
  int index = static_cast<int>(static_cast<intptr_t>(wParam));
  bool in_range = index >= 0 && index < items.Count();
  if (message == m.add) {
    QString text = TextParameter(lParam);
    int at = sorted ? SortedPosition(items, text) : items.Count();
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

// --- List boxes ----------------------------------------------------------------------------

QWidget* MakeListBox(HWND control, QWidget* parent) {
  auto* list = new QListWidget(parent);
  AskParentForColours(list, control, WM_CTLCOLORLISTBOX);
  bool notify = (StyleOf(control) & LBS_NOTIFY) != 0;
  if (notify) {
    // Only what the user does is told: the messages run with the signals blocked.
    QObject::connect(list, &QListWidget::currentRowChanged, list,
                     [control] { NotifyParent(control, LBN_SELCHANGE); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                     [control] { NotifyParent(control, LBN_DBLCLK); });
  }
  return list;
}

LRESULT CALLBACK ListBoxProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = ControlWidget<QListWidget>(control);
  if (list) {
    QSignalBlocker quiet(list);
    ListItems items(list);
    LRESULT result = 0;
    if (ListMessage(items, kListBox, (StyleOf(control) & LBS_SORT) != 0, message, wParam, lParam,
                    &result)) {
      return result;
    }
  } else if (message >= LB_ADDSTRING && message <= 0x01AF) {
    return LB_ERR;
  }
  return DefWindowProcW(control, message, wParam, lParam);
}

// --- Combo boxes ---------------------------------------------------------------------------

bool IsEditable(DWORD style) {
  return (style & 0x3u) != CBS_DROPDOWNLIST;
}

// The combo box with its edit field and its list, whose pop-up window is a child of the combo box
// in Qt's tree though a window of its own.
bool IsPartOf(const QWidget* widget, const QComboBox* combo) {
  for (; widget; widget = widget->parentWidget()) {
    if (widget == combo) return true;
  }
  return false;
}

// A combo box whose closing list gives the activation back to its window. A window manager keeps
// the window active by itself, but not every platform has one: the offscreen one leaves no window
// active once the list's pop-up has gone, and a window that is not active has no focus.
class ComboBox : public QComboBox {
 public:
  explicit ComboBox(QWidget* parent) : QComboBox(parent) {
    revive_timer_.setSingleShot(true);
    revive_timer_.setInterval(kReviveMs);
    connect(&revive_timer_, &QTimer::timeout, this, [this] { reviving_ = false; });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
      if (now) {
        reviving_ = false;
      } else if (reviving_ && window()->isVisible()) {
        window()->activateWindow();
      }
    });
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    reviving_ = true;
    revive_timer_.start();
  }
  // True while the list has just closed and the window may be getting its activation back.
  bool Reviving() const { return reviving_; }

 private:
  static constexpr int kReviveMs = 500;
  QTimer revive_timer_;
  bool reviving_ = false;
};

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
                     } else if (auto* box = dynamic_cast<ComboBox*>(combo);
                                !box || !box->Reviving()) {
                       later->start();
                     }
                   });
}

QWidget* MakeComboBox(HWND control, QWidget* parent) {
  auto* combo = new ComboBox(parent);
  DWORD style = StyleOf(control);
  if (IsEditable(style)) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setEditText(TitleOf(control));
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [control] { NotifyParent(control, CBN_EDITCHANGE); });
  }
  QObject::connect(combo, &QComboBox::activated, combo,
                   [control] { NotifyParent(control, CBN_SELCHANGE); });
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
  // Qt puts the first item added into the edit field and chooses it; here changing the list leaves
  // the field and the (absent) choice as they were. CB_RESETCONTENT empties the field too.
  const bool keeps_field =
      combo->isEditable() &&
      (message == CB_ADDSTRING || message == CB_INSERTSTRING || message == CB_DELETESTRING);
  const QString field = keeps_field ? combo->currentText() : QString();
  const int chosen = combo->currentIndex();
  if (ListMessage(items, kComboBox, (StyleOf(control) & CBS_SORT) != 0, message, wParam, lParam,
                  &result)) {
    if (keeps_field) {
      if (chosen < 0) combo->setCurrentIndex(-1);
      combo->setEditText(field);
    }
    return result;
  }
  switch (message) {
    case WM_GETTEXT:
      return CopyText(combo->currentText(), wParam, lParam);
    case WM_GETTEXTLENGTH:
      return combo->currentText().size();
    case WM_SETTEXT: {
      DefWindowProcW(control, message, wParam, lParam);
      QString text = TextParameter(lParam);
      if (combo->isEditable()) {
        combo->setEditText(text);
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
    case CB_SHOWDROPDOWN:
      if (wParam) {
        combo->showPopup();
      } else {
        combo->hidePopup();
      }
      return TRUE;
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
