// Buttons, static texts and edit fields over their Qt widgets.
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

Qt::Alignment HorizontalAlignment(DWORD style, DWORD left, DWORD center, DWORD right, DWORD mask) {
  DWORD value = style & mask;
  if (value == center) return Qt::AlignHCenter;
  if (value == right) return Qt::AlignRight;
  (void)left;
  return Qt::AlignLeft;
}

// --- Buttons -------------------------------------------------------------------------------

QWidget* MakeButton(HWND control, QWidget* parent) {
  DWORD style = StyleOf(control);
  QString text = TitleOf(control);
  switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: {
      auto* box = new QCheckBox(text, parent);
      AskParentForColours(box, control, WM_CTLCOLORSTATIC);
      bool automatic = (style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
      QObject::connect(box, &QCheckBox::clicked, box, [control, box, automatic](bool checked) {
        // A plain check box leaves its mark to the program; Qt has flipped it already.
        if (!automatic) {
          QSignalBlocker quiet(box);
          box->setChecked(!checked);
        }
        NotifyParent(control, BN_CLICKED);
      });
      return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      auto* radio = new QRadioButton(text, parent);
      AskParentForColours(radio, control, WM_CTLCOLORSTATIC);
      bool automatic = (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
      radio->setAutoExclusive(automatic);
      QObject::connect(radio, &QRadioButton::clicked, radio,
                       [control, radio, automatic](bool checked) {
                         if (!automatic) {
                           QSignalBlocker quiet(radio);
                           radio->setChecked(!checked);
                         }
                         NotifyParent(control, BN_CLICKED);
                       });
      return radio;
    }
    case BS_GROUPBOX: {
      auto* group = new QGroupBox(text, parent);
      AskParentForColours(group, control, WM_CTLCOLORSTATIC);
      return group;
    }
    default: {
      auto* button = new QPushButton(text, parent);
      AskParentForColours(button, control, WM_CTLCOLORBTN);
      button->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      QObject::connect(button, &QPushButton::clicked, button,
                       [control] { NotifyParent(control, BN_CLICKED); });
      return button;
    }
  }
}

LRESULT CALLBACK ButtonProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* button = ControlWidget<QAbstractButton>(control);
  switch (message) {
    case BM_GETCHECK:
      return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      if (button && button->isCheckable()) {
        QSignalBlocker quiet(button);
        button->setChecked(wParam == BST_CHECKED);
      }
      return 0;
    case BM_GETSTATE:
      return (button && button->isChecked() ? BST_CHECKED : 0) |
             (button && button->isDown() ? 0x0004 : 0);
    case BM_SETSTATE:
      if (button) button->setDown(wParam != 0);
      return 0;
    case BM_CLICK:
      if (button) button->click();
      return 0;
    case WM_SETTEXT: {
      LRESULT done = DefWindowProcW(control, message, wParam, lParam);
      if (button) button->setText(TextParameter(lParam));
      if (auto* group = ControlWidget<QGroupBox>(control)) group->setTitle(TextParameter(lParam));
      return done;
    }
    default:
      return DefWindowProcW(control, message, wParam, lParam);
  }
}

// --- Static texts --------------------------------------------------------------------------

QWidget* MakeStatic(HWND control, QWidget* parent) {
  auto* label = new QLabel(TitleOf(control), parent);
  AskParentForColours(label, control, WM_CTLCOLORSTATIC);
  DWORD style = StyleOf(control);
  label->setAlignment(HorizontalAlignment(style, SS_LEFT, SS_CENTER, SS_RIGHT, 0x3u) |
                      Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

LRESULT CALLBACK StaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) {
    LRESULT done = DefWindowProcW(control, message, wParam, lParam);
    if (auto* label = ControlWidget<QLabel>(control)) label->setText(TextParameter(lParam));
    return done;
  }
  return DefWindowProcW(control, message, wParam, lParam);
}

// --- Edit fields ---------------------------------------------------------------------------

// Focus changes of the field become EN_SETFOCUS and EN_KILLFOCUS.
class FocusNotices : public QObject {
 public:
  FocusNotices(HWND control, QObject* parent) : QObject(parent), control_(control) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) NotifyParent(control_, EN_SETFOCUS);
    if (e->type() == QEvent::FocusOut) NotifyParent(control_, EN_KILLFOCUS);
    return QObject::eventFilter(watched, e);
  }

 private:
  HWND control_;
};

QWidget* MakeEdit(HWND control, QWidget* parent) {
  auto* edit = new QLineEdit(TitleOf(control), parent);
  AskParentForColours(edit, control, WM_CTLCOLOREDIT);
  DWORD style = StyleOf(control);
  edit->setAlignment(HorizontalAlignment(style, ES_LEFT, ES_CENTER, ES_RIGHT, 0x3u) |
                     Qt::AlignVCenter);
  if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  if (style & ES_READONLY) edit->setReadOnly(true);
  if (style & ES_NUMBER) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
  }
  edit->installEventFilter(new FocusNotices(control, edit));
  QObject::connect(edit, &QLineEdit::textEdited, edit,
                   [control] { NotifyParent(control, EN_CHANGE); });
  return edit;
}

LRESULT CALLBACK EditProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* edit = ControlWidget<QLineEdit>(control);
  switch (message) {
    case WM_SETTEXT: {
      LRESULT done = DefWindowProcW(control, message, wParam, lParam);
      if (edit) edit->setText(TextParameter(lParam));
      return done;
    }
    case WM_GETTEXT:
      // What the user typed is in the widget.
      return edit ? CopyText(edit->text(), wParam, lParam)
                  : DefWindowProcW(control, message, wParam, lParam);
    case WM_GETTEXTLENGTH:
      return edit ? edit->text().size() : DefWindowProcW(control, message, wParam, lParam);
    case EM_LIMITTEXT:
      if (edit)
        edit->setMaxLength(wParam ? static_cast<int>(std::min<WPARAM>(wParam, 32767)) : 32767);
      return 0;
    case EM_SETSEL:
      if (edit) {
        int length = static_cast<int>(edit->text().size());
        int start = static_cast<int>(static_cast<intptr_t>(wParam));
        int end = static_cast<int>(lParam);
        if (start < 0) {
          edit->deselect();
        } else {
          if (end < 0 || end > length) end = length;
          start = std::min(start, length);
          edit->setSelection(std::min(start, end), std::abs(end - start));
        }
      }
      return 0;
    case EM_GETSEL: {
      int start = 0, end = 0;
      if (edit) {
        start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        end = edit->hasSelectedText() ? edit->selectionEnd() : start;
      }
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      return MAKELONG(start, end);
    }
    case EM_SETREADONLY:
      if (edit) edit->setReadOnly(wParam != 0);
      return TRUE;
    default:
      return DefWindowProcW(control, message, wParam, lParam);
  }
}

}  // namespace

void RegisterBasicControls() {
  RegisterControlClass(WC_BUTTONW, ButtonProc, MakeButton);
  RegisterControlClass(WC_STATICW, StaticProc, MakeStatic);
  RegisterControlClass(WC_EDITW, EditProc, MakeEdit);
}

}  // namespace alvora
