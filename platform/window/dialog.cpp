// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs from templates: the class "Dialog", its default procedure, and the modal loop.
#include "platform/window/dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/device_pixels.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

// Turns a parsed template into a dialog window with its controls and runs a nested message loop
// until the dialog ends. DialogBoxIndirectParamW parses the template, has MakeDialog create the
// windows, records the dialog in modal_dialogs, sends WM_INITDIALOG and then pumps messages. Each
// message dispatched to a window of the class "Dialog" arrives in DialogWindowProc, which asks the
// program's procedure before applying the defaults. EndDialog does not leave the loop itself: it
// marks the dialog's entry, and the loop tests that mark after each message. Both maps are per
// thread, so a dialog is known only to the thread that made it.
constexpr WCHAR kDialogClass[] = u"Dialog";
constexpr WPARAM kEscapeKey = 0x1B;
constexpr WPARAM kReturnKey = 0x0D;
// The platform's caller passes no size; a template of the resources is far smaller than this.
constexpr size_t kTemplateBound = 0x10000;

// The entry exists from just before WM_INITDIALOG until the loop is left; EndDialog outside that
// span finds nothing and fails.
struct ModalState {
  bool ended = false;
  INT_PTR result = 0;
  uint64_t order = 0;  // when it started, among this thread's modal dialogs
};

// Pixel width and height of an average character. The defaults stand when the font cannot be
// measured because the caller is off the GUI thread.
struct DialogUnits {
  int base_x = 6;
  int base_y = 13;
};

// The dialogs of this thread: their base units, and the loop state of the modal ones.
thread_local std::unordered_map<HWND, DialogUnits> dialog_units;
thread_local std::unordered_map<HWND, ModalState> modal_dialogs;
thread_local uint64_t modal_dialogs_started = 0;

// For these messages the procedure's return value is itself the result (a brush, or the focus
// answer), so DWLP_MSGRESULT is not consulted.
bool ResultIsTheAnswer(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

// Posted rather than sent, so the command runs from the loop after the present message is
// finished, just as a click on that button would be reported.
void PostCommand(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The procedure's word is filled only after CreateWindowExW returns, so messages sent while the
// dialog window itself is being created get the defaults.
LRESULT CALLBACK DialogWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (procedure) {
    INT_PTR answer = procedure(dialog, message, wParam, lParam);
    if (ResultIsTheAnswer(message)) {
      // Zero to WM_INITDIALOG is an answer too (leave the focus alone) and is returned as it is;
      // zero to a colour message means no brush was chosen, and the default has to supply one.
      if (answer || message == WM_INITDIALOG) return answer;
    } else if (answer) {
      return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    }
  }
  switch (message) {
    case WM_CLOSE:
      PostCommand(dialog, IDCANCEL);
      return 0;
    case WM_KEYDOWN:
      if (wParam == kEscapeKey) PostCommand(dialog, IDCANCEL);
      if (wParam == kReturnKey) PostCommand(dialog, IDOK);
      return 0;
    case WM_NCDESTROY:
      // Dropped with the window, so that a later window with the same handle value does not
      // inherit these units.
      dialog_units.erase(dialog);
      return DefWindowProcW(dialog, message, wParam, lParam);
    default:
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

// A named class is returned as a pointer into the template's own string, valid only while the
// parsed template lives. Null makes MakeDialog give up the whole dialog.
LPCWSTR ControlClass(const NameOrOrdinal& window_class) {
  if (!window_class.is_ordinal) return window_class.text.c_str();
  switch (window_class.ordinal) {
    case kDialogAtomButton:
      return WC_BUTTONW;
    case kDialogAtomEdit:
      return WC_EDITW;
    case kDialogAtomStatic:
      return WC_STATICW;
    case kDialogAtomListBox:
      return WC_LISTBOXW;
    case kDialogAtomComboBox:
      return WC_COMBOBOXW;
    default:
      return nullptr;  // no scroll bar is provided
  }
}

DialogUnits UnitsOf(const DialogTemplate& parsed) {
  DialogUnits units;
  if (!OnGuiThread()) return units;
  // The same family and size that MakeDialog sets on the widget; if the two differed, the controls
  // would not fit their text.
  QFont font;
  if (parsed.style & DS_SETFONT) {
    if (!parsed.typeface.empty()) font.setFamily(QString::fromStdU16String(parsed.typeface));
    if (parsed.point_size > 0) font.setPointSize(parsed.point_size);
  }
  QFontMetrics metrics(font);
  int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // In device pixels, as every size the program sees.
  qreal ratio = PixelRatio(nullptr);
  // Dividing by 26 gives twice the average width of the 52 letters; adding 1 and halving rounds to
  // the nearest pixel. A width of 390 gives 15, then 16 / 2 = 8, and a ratio of 2 makes that 16.
  // The lower bound of 1 keeps sizes from collapsing to zero.
  units.base_x = std::max(1, ToDevice((letters / 26 + 1) / 2, ratio));
  units.base_y = std::max(1, ToDevice(metrics.height(), ratio));
  return units;
}

// Four horizontal units make one base width, eight vertical units one base height. With a base of
// 7 x 15, x = 10 gives 70 / 4 = 17 and cx = 50 gives 350 / 4 = 87, so right is 104. Converting the
// size apart from the position gives equal controls equal pixel sizes wherever they stand.
RECT ToPixels(const DialogUnits& units, int x, int y, int cx, int cy) {
  int left = x * units.base_x / 4;
  int top = y * units.base_y / 8;
  return RECT{left, top, left + cx * units.base_x / 4, top + cy * units.base_y / 8};
}

// Makes the dialog window and its controls; null when one cannot be made.
HWND MakeDialog(HINSTANCE instance, const DialogTemplate& parsed, HWND owner, DLGPROC procedure) {
  DialogUnits units = UnitsOf(parsed);
  RECT frame = ToPixels(units, parsed.x, parsed.y, parsed.cx, parsed.cy);
  POINT origin{0, 0};
  // A template's position counts from the owner's client area. A popup needs it in screen
  // coordinates, while a child is already placed relative to its parent and gets no offset.
  if (owner) ClientToScreen(owner, &origin);
  if (parsed.style & WS_CHILD) origin = POINT{0, 0};
  LPCWSTR class_name = (!parsed.window_class.is_ordinal && !parsed.window_class.text.empty())
                           ? parsed.window_class.text.c_str()
                           : kDialogClass;
  // WS_VISIBLE is held back so that the dialog does not appear before WM_INITDIALOG has filled it;
  // the modal loop's caller shows it.
  HWND dialog = CreateWindowExW(parsed.ex_style, class_name, parsed.caption.c_str(),
                                parsed.style & ~WS_VISIBLE, origin.x + frame.left,
                                origin.y + frame.top, frame.right - frame.left,
                                frame.bottom - frame.top, owner, nullptr, instance, nullptr);
  if (!dialog) return nullptr;
  dialog_units[dialog] = units;
  // Stored before the controls are made, so that what they send to the dialog during their
  // creation already reaches the procedure.
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
  // The dialog's widget first, so that each control gets its own as it is made.
  if (QWidget* widget = WidgetOf(dialog)) {
    if (parsed.style & DS_SETFONT) {
      QFont font = widget->font();
      if (!parsed.typeface.empty()) font.setFamily(QString::fromStdU16String(parsed.typeface));
      if (parsed.point_size > 0) font.setPointSize(parsed.point_size);
      widget->setFont(font);
    }
  }
  for (const DialogItem& item : parsed.items) {
    LPCWSTR control_class = ControlClass(item.window_class);
    if (!control_class) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      DestroyWindow(dialog);
      return nullptr;
    }
    RECT at = ToPixels(units, item.x, item.y, item.cx, item.cy);
    // A numbered title (a picture's resource) reaches the control as the platform writes it: the
    // unit 0xFFFF and the number.
    std::u16string text = item.text.is_ordinal
                              ? std::u16string{u'\xFFFF', static_cast<char16_t>(item.text.ordinal)}
                              : item.text.text;
    // For a child window the menu parameter carries the control's id, which is what GetDlgItem
    // later searches for.
    HWND control =
        CreateWindowExW(item.ex_style, control_class, text.c_str(), item.style | WS_CHILD, at.left,
                        at.top, at.right - at.left, at.bottom - at.top, dialog,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
    if (!control) {
      // Kept across DestroyWindow, which may set an error of its own, so the caller learns why the
      // control failed.
      DWORD error = GetLastError();
      DestroyWindow(dialog);
      SetLastError(error);
      return nullptr;
    }
  }
  return dialog;
}

// Gives the focus back to a widget once its window is the active one again: the window manager
// activates the owner only after the dialog's window has gone, and Qt then gives the focus to the
// first control it finds unless the one it should have is already known.
class FocusReturn : public QObject {
 public:
  // Owned by nobody: it deletes itself after the activation it waits for, or when the target is
  // destroyed first.
  explicit FocusReturn(QWidget* target) : target_(target) {
    target->window()->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && target_ && watched == target_->window()) {
      // After Qt's own choice, made as it delivers the activation.
      QMetaObject::invokeMethod(target_, "setFocus", Qt::QueuedConnection);
      // Removed at once because deleteLater acts only later; a second activation in between would
      // otherwise queue the focus again.
      watched->removeEventFilter(this);
      deleteLater();
    }
    // The event is only observed; the window must still receive its activation.
    return false;
  }

 private:
  QPointer<QWidget> target_;
};

// Takes direct children only and skips disabled ones, which could not accept the keyboard. Null
// when none qualifies, and the focus is then not moved.
HWND FirstTabStop(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
    if ((style & WS_TABSTOP) && !(style & WS_DISABLED)) return child;
  }
  return nullptr;
}

}  // namespace

// Selects the whole text as tabbing into a field does, so that typing replaces it. A combo box
// without an editable line, or a control without a widget, just gets the focus.
void FocusFromKeyboard(HWND control) {
  SetFocus(control);
  QWidget* widget = ControlWidgetOf(control);
  if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    field->selectAll();
  } else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
    combo->lineEdit()->selectAll();
  }
}

// The widget may have been destroyed, hidden or disabled while the dialog ran; the focus is then
// left where it is. A widget that belongs to a window goes through SetFocus, any other through Qt
// directly.
void ReturnFocus(QWidget* widget) {
  if (!widget || !widget->isVisible() || !widget->isEnabled()) return;
  if (HWND window = WindowOf(widget)) {
    SetFocus(window);
  } else {
    widget->setFocus(Qt::OtherFocusReason);
  }
  if (!widget->isActiveWindow()) new FocusReturn(widget);
}

// The map has no order of its own, so the start numbers give one: outermost first, innermost last.
// Dialogs that have ended but whose loop has not yet returned are left out.
std::vector<HWND> RunningModalDialogs() {
  std::vector<std::pair<uint64_t, HWND>> running;
  for (const auto& [dialog, state] : modal_dialogs) {
    if (!state.ended) running.emplace_back(state.order, dialog);
  }
  std::sort(running.begin(), running.end());
  std::vector<HWND> dialogs;
  dialogs.reserve(running.size());
  for (const auto& entry : running) dialogs.push_back(entry.second);
  return dialogs;
}

void RegisterDialogClass() {
  WNDCLASSW info{};
  info.lpfnWndProc = DialogWindowProc;
  // Reserves the bytes that the DWLP_ offsets address; without them the procedure and its message
  // result would have no place.
  info.cbWndExtra = DLGWINDOWEXTRA;
  info.lpszClassName = kDialogClass;
  RegisterSystemClass(info, nullptr);
}

}  // namespace alvora

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialog_template, HWND owner,
                                DLGPROC procedure, LPARAM init_parameter) {
  alvora::EnsureBuiltInClasses();
  alvora::DialogTemplate parsed;
  if (!dialog_template ||
      !alvora::ParseDialogTemplate(dialog_template, alvora::kTemplateBound, &parsed)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Must come before the focus is read and before MakeDialog, which measures fonts and looks for
  // widgets.
  alvora::EnsureGuiApplication();
  // Where the keyboard was when the dialog opened (a soft key, a box of the owner): it goes back
  // there when the dialog ends, not to whatever Qt finds first in the owner's window.
  QPointer<QWidget> focus_before = QApplication::focusWidget();
  HWND dialog = alvora::MakeDialog(instance, parsed, owner, procedure);
  if (!dialog) return -1;
  // Entered before WM_INITDIALOG so that EndDialog works from within it.
  alvora::modal_dialogs[dialog] = alvora::ModalState{false, 0, ++alvora::modal_dialogs_started};
  HWND first = alvora::FirstTabStop(dialog);
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init_parameter) &&
      first) {
    alvora::FocusFromKeyboard(first);
  }
  // Remembered so that an owner already disabled, by an outer dialog for instance, is not enabled
  // when this one ends.
  bool owner_was_enabled = owner && IsWindowEnabled(owner);
  MSG msg;
  bool quit = false;
  int quit_code = 0;
  // A dialog ended or destroyed during WM_INITDIALOG is never shown, and its owner stays
  // untouched.
  if (!alvora::modal_dialogs[dialog].ended && IsWindow(dialog)) {
    if (owner_was_enabled) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    while (IsWindow(dialog) && !alvora::modal_dialogs[dialog].ended) {
      // No window filter: the thread's other windows keep getting their messages. An outer dialog
      // ended meanwhile returns only once this inner loop has.
      BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        // Zero is WM_QUIT, a negative value a failure; only the former is passed on to the loop
        // outside.
        quit = got == 0;
        quit_code = static_cast<int>(msg.wParam);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The owner first, so that it is the window that becomes active again.
    if (owner_was_enabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  }
  // A dialog destroyed without EndDialog also yields 0, the entry's initial result.
  INT_PTR result = quit ? 0 : alvora::modal_dialogs[dialog].result;
  alvora::modal_dialogs.erase(dialog);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  alvora::ReturnFocus(focus_before);
  // GetMessageW has taken the quit out of the queue, so it is posted anew, after the dialog's
  // clean-up, for the outer loop to end as well.
  if (quit) PostQuitMessage(quit_code);
  return result;
}

// The window is hidden but not destroyed, so the procedure can still read its controls after this
// call. A second call before the loop notices replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto found = alvora::modal_dialogs.find(dialog);
  if (found == alvora::modal_dialogs.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  found->second.ended = true;
  found->second.result = result;
  ShowWindow(dialog, SW_HIDE);
  PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the loop to see that it ended
  return TRUE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  // Emptied first, so that a missing control leaves an empty string rather than old contents.
  if (buffer && size > 0) buffer[0] = 0;
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(GetWindowTextW(item, buffer, size)) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

// Zero for a missing control looks the same as a control's own answer of 0.
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

// TRUE says only that the control exists, not that it took the state.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Converts the four edges, not position and size as ToPixels does, so results can differ by a
// pixel: with a base width of 7, left 10 and right 60 become 17 and 105, where ToPixels gives 104
// for the same span.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  auto found = alvora::dialog_units.find(dialog);
  if (!rect || found == alvora::dialog_units.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const alvora::DialogUnits& units = found->second;
  rect->left = rect->left * units.base_x / 4;
  rect->right = rect->right * units.base_x / 4;
  rect->top = rect->top * units.base_y / 8;
  rect->bottom = rect->bottom * units.base_y / 8;
  return TRUE;
}
