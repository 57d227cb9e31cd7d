// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons, static texts and edit fields over their Qt widgets.
#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QValidator>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"
#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/device_pixels.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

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

// No modifier but the keypad's (its Enter and, without Num Lock, its arrows carry it).
bool Plain(const QKeyEvent* e) {
  return (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool IsArrow(int key) {
  return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

// An arrow key on a button moves the focus to the nearest control of its dialog that Tab reaches,
// in the arrow's direction: in a grid of boxes and cells Up and Down go to the same column of the
// row above or below, Left and Right along the row. Where there is none the focus stays (Qt would
// take the arrows as Tab and Shift+Tab, out of the grid at its edges).
void MoveFocusByArrow(QWidget* from, int key) {
  QWidget* dialog = from->parentWidget();
  if (!dialog) return;
  const QRect here = from->geometry();
  const bool across = key == Qt::Key_Left || key == Qt::Key_Right;
  const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
  QWidget* best = nullptr;
  long long best_score = 0;
  for (QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == from || !other->isVisible() || !other->isEnabled() ||
        !(other->focusPolicy() & Qt::TabFocus))
      continue;
    HWND window = WindowOf(other);
    if (!window || !(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_TABSTOP)) continue;
    const QRect there = other->geometry();
    const int rows_overlap =
        std::min(here.bottom(), there.bottom()) - std::max(here.top(), there.top());
    const int columns_overlap =
        std::min(here.right(), there.right()) - std::max(here.left(), there.left());
    long long along = 0;  // how far in the arrow's direction
    long long aside = 0;  // how far off its line
    if (across) {
      if (rows_overlap < 0) continue;
      along = forward ? there.left() - here.right() : here.left() - there.right();
      if ((forward ? there.center().x() <= here.center().x()
                   : there.center().x() >= here.center().x()))
        continue;
    } else {
      if (rows_overlap >= 0) continue;
      along = forward ? there.top() - here.bottom() : here.top() - there.bottom();
      if ((forward ? there.center().y() <= here.center().y()
                   : there.center().y() >= here.center().y()))
        continue;
      aside = columns_overlap >= 0 ? 0 : std::abs(there.center().x() - here.center().x());
    }
    // A control in line comes before one beside it, then the nearest.
    const long long score = aside * 100000 + std::max(0LL, along);
    if (!best || score < best_score) {
      best = other;
      best_score = score;
    }
  }
  if (!best) return;
  if (HWND window = WindowOf(best)) {
    FocusFromKeyboard(window);
  } else {
    best->setFocus(Qt::TabFocusReason);
  }
}

// A check box, push or radio button: Enter presses it as Space does (a check box toggles; the
// dialog's default command is not given), and the arrows move in the dialog's plane.
template <class Base>
class KeyedButton : public Base {
 public:
  using Base::Base;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const int key = e->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Plain(e)) {
      if (!e->isAutoRepeat()) this->click();
      return;
    }
    if (IsArrow(key) && Plain(e)) {
      MoveFocusByArrow(this, key);
      return;
    }
    Base::keyPressEvent(e);
  }
};

// An owner-drawn button keeps what its parent drew in an image of its own, in device pixels, so
// that a focus or press notice can draw over the earlier drawing as the platform's would (a
// focus rectangle drawn with DrawFocusRect toggles). Qt's paints only copy the image, except
// when the program or a resize made it stale: then it is drawn entire.
class OwnerDrawnButton : public QAbstractButton, public OwnerDrawn {
 public:
  OwnerDrawnButton(HWND control, QWidget* parent) : QAbstractButton(parent), control_(control) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QAbstractButton::pressed, this, [this] { Notice(ODA_SELECT); });
    connect(this, &QAbstractButton::released, this, [this] { Notice(ODA_SELECT); });
    connect(this, &QAbstractButton::clicked, this,
            [control] { NotifyParent(control, BN_CLICKED); });
  }

  void DrawAnew() override {
    stale_ = true;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const qreal ratio = PixelRatio(this);
    const QSize size(ToDevice(width(), ratio), ToDevice(height(), ratio));
    if (surface_.size() != size) {
      surface_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
      stale_ = true;
    }
    if (stale_ && !size.isEmpty()) {
      stale_ = false;
      Draw(ODA_DRAWENTIRE);
    }
    surface_.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), surface_);
  }

  // Enter on a push button that has the focus presses it, as Space does: the focused button is
  // the dialog's default while it has the focus.
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
      click();
      return;
    }
    if (IsArrow(e->key()) && Plain(e)) {
      MoveFocusByArrow(this, e->key());
      return;
    }
    QAbstractButton::keyPressEvent(e);
  }

  // The program toggles its focus rectangle on each focus notice, so a notice is sent only when
  // the focus drawn differs from the focus had. A menu opening takes Qt's focus but not the
  // platform's: the control keeps its rectangle under the menu.
  void focusInEvent(QFocusEvent* e) override {
    QAbstractButton::focusInEvent(e);
    if (focus_drawn_ != hasFocus()) Notice(ODA_FOCUS);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QAbstractButton::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason && focus_drawn_ != hasFocus()) Notice(ODA_FOCUS);
  }
  // A window shown again is drawn anew, whatever changed while it was hidden.
  void showEvent(QShowEvent* e) override {
    stale_ = true;
    QAbstractButton::showEvent(e);
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::EnabledChange) DrawAnew();
    QAbstractButton::changeEvent(e);
  }

 private:
  // A change drawn over what is there; a button not drawn yet is drawn entire when it shows.
  void Notice(UINT action) {
    if (!stale_ && !surface_.isNull() && isVisible()) Draw(action);
    update();
  }

  void Draw(UINT action) {
    HWND parent = GetParent(control_);
    if (!parent) return;
    surface_.setDevicePixelRatio(1.0);
    RECT screen{};
    GetClientRect(RootOf(control_), &screen);
    HDC dc = CreateDeviceContext(&surface_, static_cast<int>(std::lround(96 * PixelRatio(this))),
                                 QSize(screen.right, screen.bottom));
    // The control's own font, as the platform selects it for its drawing, in device pixels.
    LOGFONTW description{};
    description.lfHeight = -std::max(1, ToDevice(QFontInfo(font()).pixelSize(), PixelRatio(this)));
    description.lfWeight = font().weight();
    description.lfItalic = font().italic() ? 1 : 0;
    const std::u16string family = font().family().toStdU16String();
    std::copy_n(family.begin(), std::min<size_t>(family.size(), LF_FACESIZE - 1),
                description.lfFaceName);
    HFONT own_font = CreateFontIndirectW(&description);
    SelectObject(dc, own_font);
    if (action == ODA_DRAWENTIRE) {
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORBTN,
                                                         reinterpret_cast<WPARAM>(dc),
                                                         reinterpret_cast<LPARAM>(control_)));
      QColor back = BrushColour(brush);
      surface_.fill(back.isValid() ? back : palette().color(QPalette::Button));
    }
    UINT state = 0;
    if (hasFocus()) state |= ODS_FOCUS;
    focus_drawn_ = action == ODA_FOCUS ? !focus_drawn_ : hasFocus();
    if (isDown()) state |= ODS_SELECTED;
    if (!isEnabled()) state |= ODS_DISABLED;
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(control_));
    item.itemAction = action;
    item.itemState = state;
    item.hwndItem = control_;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, surface_.width(), surface_.height()};
    SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    DeleteDeviceContext(dc);
    DeleteObject(own_font);
  }

  HWND control_;
  QImage surface_;
  bool stale_ = true;
  bool focus_drawn_ = false;  // whether the program's last drawing shows the focus
};

QWidget* MakeButton(HWND control, QWidget* parent) {
  DWORD style = StyleOf(control);
  QString text = TitleOf(control);
  switch (style & BS_TYPEMASK) {
    case BS_OWNERDRAW:
      return new OwnerDrawnButton(control, parent);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: {
      auto* box = new KeyedButton<QCheckBox>(text, parent);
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
      auto* button = new KeyedButton<QPushButton>(text, parent);
      AskParentForColours(button, control, WM_CTLCOLORBTN);
      button->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      // Enter presses the button that has the focus.
      button->setAutoDefault(true);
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
      if (button && button->isCheckable() && button->isChecked() != (wParam == BST_CHECKED)) {
        QSignalBlocker quiet(button);
        button->setChecked(wParam == BST_CHECKED);
        // The mark is on the screen when the call returns, as the platform draws it: a program
        // that sets marks in a row with pauses between (an animation) shows every one.
        if (button->isVisible()) button->repaint();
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

// The picture of an SS_ICON or SS_BITMAP static, from the resource its title names.
QPixmap StaticPicture(HWND control, DWORD kind, QSize logical) {
  const QString title = TitleOf(control);
  LPCWSTR name = nullptr;
  std::u16string text = title.toStdU16String();
  if (text.size() == 2 && text[0] == u'\xFFFF') {
    name = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(text[1]));
  } else if (!text.empty()) {
    name = text.c_str();
  }
  if (!name) return {};
  auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(control, GWLP_HINSTANCE));
  if (kind == SS_ICON) {
    HANDLE icon = LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
    auto object = LookupGdiObjectAs<IconObject>(icon);
    QPixmap picture;
    if (object) {
      QIcon group;
      for (const QImage& image : object->group) group.addPixmap(QPixmap::fromImage(image));
      const int side = std::max(1, std::min(logical.width(), logical.height()));
      picture = group.pixmap(QSize(side, side));
    }
    if (icon) DestroyIcon(static_cast<HICON>(icon));
    return picture;
  }
  HANDLE bitmap = LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, 0);
  QPixmap picture = QPixmap::fromImage(BitmapToImage(static_cast<HBITMAP>(bitmap)));
  if (bitmap) DeleteObject(bitmap);
  return picture;
}

// A bitmap the program sets is shown pixel for device pixel, as the program draws everything: on
// a scaled screen it sets one made for its DPI rather than have Qt blow up the small one.
QPixmap InDevicePixels(QPixmap picture, const QWidget* widget) {
  picture.setDevicePixelRatio(PixelRatio(widget));
  return picture;
}

// A static with SS_NOTIFY tells a click with STN_CLICKED. Unlike the platform's, it also takes the
// focus from Tab (never from a click), and Space or Enter on it is a click: what a pointer can
// press (a link, say), a keyboard reaches too.
class NotifyingLabel : public QLabel {
 public:
  NotifyingLabel(HWND control, const QString& text, QWidget* parent)
      : QLabel(text, parent), control_(control) {
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) pressed_ = true;
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->pos());
    pressed_ = false;
    if (click) NotifyParent(control_, STN_CLICKED);
  }
  void keyPressEvent(QKeyEvent* e) override {
    const int key = e->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !e->isAutoRepeat()) {
      NotifyParent(control_, STN_CLICKED);
      return;
    }
    QLabel::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    QLabel::focusInEvent(e);
    update();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QLabel::focusOutEvent(e);
    update();
  }
  void paintEvent(QPaintEvent* e) override {
    QLabel::paintEvent(e);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = contentsRect().intersected(QRect(QPoint(0, 0), sizeHint()));
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
  }

 private:
  HWND control_;
  bool pressed_ = false;
};

QWidget* MakeStatic(HWND control, QWidget* parent) {
  DWORD style = StyleOf(control);
  const DWORD kind = style & SS_TYPEMASK;
  if (kind == SS_ICON || kind == SS_BITMAP) {
    auto* picture = new QLabel(parent);
    AskParentForColours(picture, control, WM_CTLCOLORSTATIC);
    RECT r{};
    GetClientRect(control, &r);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    const QSize logical(static_cast<int>((r.right - r.left) / ratio),
                        static_cast<int>((r.bottom - r.top) / ratio));
    picture->setPixmap(StaticPicture(control, kind, logical));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return picture;
  }
  QLabel* label = (style & SS_NOTIFY) ? new NotifyingLabel(control, TitleOf(control), parent)
                                      : new QLabel(TitleOf(control), parent);
  AskParentForColours(label, control, WM_CTLCOLORSTATIC);
  label->setAlignment(HorizontalAlignment(style, SS_LEFT, SS_CENTER, SS_RIGHT, 0x3u) |
                      Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

LRESULT CALLBACK StaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == STM_SETIMAGE) {
    auto* label = ControlWidget<QLabel>(control);
    if (wParam != IMAGE_BITMAP || (StyleOf(control) & SS_TYPEMASK) != SS_BITMAP || !label) return 0;
    const auto previous = label->property("alvora_image").value<qulonglong>();
    const QImage image = BitmapToImage(reinterpret_cast<HBITMAP>(lParam));
    label->setPixmap(InDevicePixels(QPixmap::fromImage(image), label));
    label->setProperty("alvora_image",
                       QVariant::fromValue<qulonglong>(static_cast<qulonglong>(lParam)));
    return static_cast<LRESULT>(previous);
  }
  if (message == WM_SETTEXT) {
    LRESULT done = DefWindowProcW(control, message, wParam, lParam);
    const DWORD kind = StyleOf(control) & SS_TYPEMASK;
    auto* label = ControlWidget<QLabel>(control);
    if (label && kind != SS_ICON && kind != SS_BITMAP) label->setText(TextParameter(lParam));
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

// What the user may type into a field: digits only with ES_NUMBER, and at most the units of
// EM_LIMITTEXT. Qt validates typing only, not setText, so a longer text the program sets is shown
// whole, as the platform's limit holds for typing alone (QLineEdit's maxLength would cut it).
class TypingRule : public QValidator {
 public:
  TypingRule(bool digits, QObject* parent) : QValidator(parent), digits_(digits) {}
  void SetLimit(int limit) { limit_ = limit; }
  State validate(QString& text, int&) const override {
    if (text.size() > limit_) return Invalid;
    if (digits_) {
      for (QChar c : text) {
        if (c < QChar(u'0') || c > QChar(u'9')) return Invalid;
      }
    }
    return Acceptable;
  }

 private:
  bool digits_;
  int limit_ = 32767;
};

QWidget* MakeEdit(HWND control, QWidget* parent) {
  auto* edit = new QLineEdit(TitleOf(control), parent);
  AskParentForColours(edit, control, WM_CTLCOLOREDIT);
  DWORD style = StyleOf(control);
  edit->setAlignment(HorizontalAlignment(style, ES_LEFT, ES_CENTER, ES_RIGHT, 0x3u) |
                     Qt::AlignVCenter);
  if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  if (style & ES_READONLY) edit->setReadOnly(true);
  edit->setValidator(new TypingRule((style & ES_NUMBER) != 0, edit));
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
      if (auto* rule = edit ? dynamic_cast<TypingRule*>(const_cast<QValidator*>(edit->validator()))
                            : nullptr)
        rule->SetLimit(wParam ? static_cast<int>(std::min<WPARAM>(wParam, 32767)) : 32767);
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
