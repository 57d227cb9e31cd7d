// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/screen_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "platform/base/resource.h"
#include "platform/base/thread.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/registry/registry.h"
#include "platform/shell/done_key.h"
#include "platform/shell/input_panel.h"
#include "platform/shell/key_button.h"
#include "platform/shell/phone_screen.h"
#include "platform/shell/screen.h"
#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/device_pixels.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/widget_host.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

// The handheld's screen is 240 x 320 at 96 DPI; a desktop user reads the grid better at this
// size (logical pixels, navigation bar and soft keys included), and can make it smaller down to
// the handheld's own size.
constexpr int kDefaultWidth = 360;
constexpr int kDefaultHeight = 500;
constexpr int kMinimumWidth = 240;
constexpr int kMinimumHeight = 320;
// The executable's application icon, as the handheld's shell shows it.
constexpr WORD kApplicationIcon = 101;
// Where the screen keeps the size the user left it at: a key of the platform's own, apart from
// the program's settings, one subkey per caption.
constexpr char16_t kSizeKey[] = u"Platform\\Shell\\Screen\\";
constexpr int kRememberDelayMs = 500;
// Logical pixels a window manager's frame may take around a window whose frame is not known yet.
constexpr int kTitleAllowance = 32;
constexpr int kFrameAllowance = 6;
constexpr char16_t kIntl[] = u"intl";

// The focus's wider border takes its room from the padding: the key keeps its size, and its label
// its room, whether it has the focus or not.
const char kStyle[] = R"(
#navigationBar { background: #2b4f7e; }
#navigationTitle { color: #ffffff; font-weight: bold; }
#doneButton { color: #ffffff; background: transparent; border: 1px solid #9db3cf;
              border-radius: 3px; padding: 3px 11px; font-weight: bold; }
#doneButton:pressed { background: #1c3558; }
#doneButton:focus { border: 2px solid #ffffff; padding: 2px 10px; }
)";

thread_local std::vector<ScreenFrame*> frames;

QIcon ApplicationIcon() {
  static QIcon icon;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    if (HICON handle = LoadIconW(nullptr, MAKEINTRESOURCEW(kApplicationIcon))) {
      icon = IconToQIcon(handle);
      DestroyIcon(handle);
    }
  }
  return icon;
}

std::u16string SizeKeyOf(const QString& caption) {
  std::u16string key = kSizeKey;
  std::u16string name = caption.toStdU16String();
  std::replace(name.begin(), name.end(), u'\\', u'/');
  return key + (name.empty() ? std::u16string(u"(untitled)") : name);
}

bool ReadNumber(HKEY key, LPCWSTR name, DWORD* value) {
  DWORD type = 0, size = sizeof(DWORD);
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD;
}

void WriteNumber(HKEY key, LPCWSTR name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

}  // namespace

ScreenFrame* ScreenFrame::For(HWND dialog, bool create) {
  for (ScreenFrame* frame : frames) {
    if (frame->dialog_ == dialog) return frame;
  }
  if (!create || !IsWindow(dialog)) return nullptr;
  if (static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)) & WS_CHILD) return nullptr;
  DWORD process = 0;
  if (GetWindowThreadProcessId(dialog, &process) != GetCurrentThreadId()) return nullptr;
  QWidget* hosted = WidgetOf(dialog);
  if (!hosted || !hosted->isWindow()) return nullptr;
  HWND owner = GetWindow(dialog, GW_OWNER);
  ScreenFrame* owner_frame = nullptr;
  for (HWND w = owner; w && !owner_frame; w = GetWindow(w, GW_OWNER)) owner_frame = For(w, false);
  auto* frame = new ScreenFrame(dialog, hosted, owner_frame);
  RaisePanelForTappedEdits();
  frame->has_owner_ = owner != nullptr;
  if (owner_frame && !PhoneSizedScreen() && !OnPhoneShell()) {
    // A dialog to the window manager: transient for its owner on X too (WM_TRANSIENT_FOR, which
    // Qt gives dialogs only), so that it stays above its owner. A phone's shell fills the screen
    // with every toplevel, a dialog as its owner, and is left as it was.
    frame->setWindowFlags(Qt::Dialog);
  }
  if (PhoneSizedScreen()) {
    // A phone's screen is the handheld's: every frame fills it, maximised before its first show
    // so that the shell never sees it at another size. A dialog covers its owner because both
    // fill the same screen. No title bar above the navigation bar there, which already shows
    // the caption and the OK that closes.
    frame->setWindowFlag(Qt::FramelessWindowHint, true);
    // The shell decides the size: turned on its side, or with the keyboard up, a phone's room is
    // lower than a desktop window's least height, and a window held taller would lose its bottom
    // edge, the soft keys, below the screen.
    frame->setMinimumSize(0, 0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      frame->resize(screen->availableGeometry().size().expandedTo(frame->minimumSize()));
    }
    frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
  } else if (!frame->RemembersSize() && owner_frame) {
    // The same size over the owner; where the desktop places windows itself (Wayland) the
    // transient parent set at the first show puts it there, and the move is ignored.
    frame->resize(owner_frame->size());
    frame->move(owner_frame->pos());
  } else if (frame->RemembersSize()) {
    frame->RestoreSize();
  }
  frame->LayOut();
  return frame;
}

ScreenFrame* ScreenFrame::Main() {
  for (ScreenFrame* frame : frames) {
    if (!frame->has_owner_) return frame;
  }
  return frames.empty() ? nullptr : frames.front();
}

ScreenFrame* ScreenFrame::Front() {
  return frames.empty() ? nullptr : frames.back();
}

std::vector<HWND> ScreenFrame::Dialogs() {
  std::vector<HWND> dialogs;
  dialogs.reserve(frames.size());
  for (ScreenFrame* frame : frames) dialogs.push_back(frame->dialog_);
  return dialogs;
}

ScreenFrame::ScreenFrame(HWND dialog, QWidget* hosted, ScreenFrame* owner)
    : QWidget(nullptr, Qt::Window), dialog_(dialog), hosted_(hosted), owner_(owner) {
  frames.push_back(this);
  setObjectName("screenFrame");
  setStyleSheet(kStyle);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // The task switcher and the desktop's dock know the program by this icon and its entry.
  if (QGuiApplication::desktopFileName().isEmpty())
    QGuiApplication::setDesktopFileName("app.alvora.alvora");
  QIcon icon = ApplicationIcon();
  if (!icon.isNull()) {
    setWindowIcon(icon);
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
  }

  navigation_ = new QWidget(this);
  navigation_->setObjectName("navigationBar");
  navigation_->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(navigation_);
  row->setContentsMargins(8, 3, 4, 3);
  title_ = new QLabel(navigation_);
  title_->setObjectName("navigationTitle");
  title_->setTextFormat(Qt::PlainText);
  row->addWidget(title_, 1);
  done_ = new KeyButton(navigation_);
  done_->setText(QString::fromStdU16String(alvora::DoneKeyText()));
  done_->setObjectName("doneButton");
  done_->setVisible(false);
  row->addWidget(done_);
  FitNavigationBar();
  connect(done_, &QPushButton::clicked, this, [this] {
    // Posted, so the command arrives in the dialog's loop after the click has been handled.
    int id = done_cancel_ ? IDCANCEL : IDOK;
    PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  });

  QString caption = hosted->windowTitle();
  setWindowTitle(caption);
  title_->setText(caption);
  hosted->setParent(this);
  MarkHosted(hosted);
  hosted->installEventFilter(this);
  hosted->setVisible(true);  // it is shown and hidden with the frame from now on

  // F1 goes to whichever widget of the window has the focus: the frame looks at every key.
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && hosted_ && hosted_->isAncestorOf(now)) FollowFocus();
  });

  locale_notice_ = new QTimer(this);
  locale_notice_->setSingleShot(true);
  locale_notice_->setInterval(0);
  connect(locale_notice_, &QTimer::timeout, this,
          [this] { SendMessageW(dialog_, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(kIntl)); });

  remember_ = new QTimer(this);
  remember_->setSingleShot(true);
  remember_->setInterval(kRememberDelayMs);
  connect(remember_, &QTimer::timeout, this, [this] { RememberSize(); });
}

ScreenFrame::~ScreenFrame() {
  std::erase(frames, this);
}

void ScreenFrame::SetDoneButton(bool shown, bool cancel) {
  done_cancel_ = cancel;
  // The main window's OK ends the program: a click or Enter on it does, not a stray Space.
  done_->SetSpacePresses(has_owner_);
  done_->setText(QString::fromStdU16String(alvora::DoneKeyText(cancel)));
  done_->setVisible(shown);
}

bool ScreenFrame::DoneButtonShown() const {
  return !done_->isHidden();
}

void ScreenFrame::SetMenuBar(HWND bar, QWidget* widget) {
  bar_window_ = bar;
  bar_ = widget;
  if (widget) {
    if (widget->parentWidget() != this) widget->setParent(this);
    widget->raise();
  }
  LayOut();
}

RECT ScreenFrame::VisibleDesktop() const {
  qreal ratio = PixelRatio(this);
  int top = ToDevice(navigation_->height(), ratio);
  // The room, not the dialog's widget, which is taller by what is scrolled above the bar.
  int room = hosted_ ? ToDevice(RoomSize().height(), ratio) : 0;
  return RECT{0, top, ToDevice(width(), ratio), top + room};
}

int ScreenFrame::MenuBarHeight() const {
  return bar_ ? ToDevice(bar_->height(), PixelRatio(this)) : 0;
}

void ScreenFrame::FitNavigationBar() {
  // The bar keeps the height it has with the button, shown or not. The button is hidden now, and a
  // layout leaves a hidden widget out of its hint: a bar fixed at the hint alone is as high as the
  // caption, and the button shown later is squeezed into it, its label cut by its own border.
  const QMargins margins = navigation_->layout()->contentsMargins();
  const int with_button = done_->sizeHint().height() + margins.top() + margins.bottom();
  navigation_->setFixedHeight(std::max(navigation_->sizeHint().height(), with_button));
}

void ScreenFrame::LayOut() {
  int w = width(), h = height();
  int nav = navigation_->height();
  navigation_->setGeometry(0, 0, w, nav);
  // The dialog fills the screen below the navigation bar; the soft keys lie over its bottom edge.
  if (hosted_) hosted_->setGeometry(0, nav - scrolled_, w, std::max(0, h - nav) + scrolled_);
  navigation_->raise();
  if (bar_) {
    int bar = bar_->height();
    bar_->setGeometry(0, std::max(nav, h - bar), w, bar);
    bar_->raise();
  }
}

QSize ScreenFrame::RoomSize() const {
  return QSize(width(), std::max(0, height() - navigation_->height()));
}

int ScreenFrame::Room() const {
  return std::max(0, height() - navigation_->height() - (bar_ ? bar_->height() : 0));
}

void ScreenFrame::FollowFocus() {
  if (!hosted_) return;
  int scrolled = 0;
  const int room = Room();
  const int reach = hosted_->childrenRect().bottom() + 1;
  QWidget* focus = QApplication::focusWidget();
  if (PhoneSizedScreen() && room > 0 && reach > room && focus && hosted_->isAncestorOf(focus)) {
    // A margin of a quarter of a finger around the control, where there is room for it.
    constexpr int kMargin = 8;
    QRect seen(focus->mapTo(hosted_, QPoint(0, 0)), focus->size());
    scrolled = std::clamp(scrolled_, 0, std::max(0, reach - room));
    if (seen.bottom() + 1 + kMargin > scrolled + room)
      scrolled = seen.bottom() + 1 + kMargin - room;
    if (seen.top() - kMargin < scrolled) scrolled = seen.top() - kMargin;
    scrolled = std::clamp(scrolled, 0, std::max(0, reach - room));
  }
  if (scrolled == scrolled_) return;
  scrolled_ = scrolled;
  LayOut();
}

bool ScreenFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape cancels the dialog wherever the focus is: on the bars (OK, a soft key) too, not only
    // in the dialog, whose own controls pass it on to it. Seen once, at the key's first receiver.
    QWidget* focus = QApplication::focusWidget();
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
        watched == (focus ? static_cast<QObject*>(focus) : this) && hosted_ && focus != hosted_ &&
        !hosted_->isAncestorOf(focus)) {
      if (!key->isAutoRepeat()) {
        PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      }
      return true;
    }
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
      if (!key->isAutoRepeat()) SendHelp();
      return true;
    }
    // F10, the Menu key and Shift+F10 open the soft key's menu from anywhere in the window, as
    // a desktop's menu bar opens.
    const bool menu_key = (key->key() == Qt::Key_F10 && (key->modifiers() == Qt::NoModifier ||
                                                         key->modifiers() == Qt::ShiftModifier)) ||
                          key->key() == Qt::Key_Menu;
    if (menu_key && bar_) {
      if (!key->isAutoRepeat()) {
        for (auto* soft_key : bar_->findChildren<KeyButton*>()) {
          if (soft_key->menu() && soft_key->isVisible() && soft_key->isEnabled()) {
            soft_key->OpenMenuFromKeyboard();
            break;
          }
        }
      }
      return true;
    }
  }
  if (watched == hosted_ && event->type() == QEvent::WindowTitleChange) {
    setWindowTitle(hosted_->windowTitle());
    title_->setText(hosted_->windowTitle());
  }
  return QWidget::eventFilter(watched, event);
}

void ScreenFrame::resizeEvent(QResizeEvent*) {
  // The dialog's widget gets its new size (and so its WM_SIZE) here, before the screen reset.
  LayOut();
  FollowFocus();
  for (ScreenFrame* frame : frames) {
    if (frame->owner_ == this) frame->resize(size());
  }
  if (!isVisible() || !hosted_) return;
  if (RoomSize() != reported_size_) {
    reported_size_ = RoomSize();
    SendMessageW(dialog_, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    // The dialog has laid itself out for the new room: its controls may reach elsewhere now.
    FollowFocus();
  }
  if (RemembersSize()) remember_->start();
}

void ScreenFrame::moveEvent(QMoveEvent*) {
  for (ScreenFrame* frame : frames) {
    if (frame->owner_ == this) frame->move(pos());
  }
}

void ScreenFrame::closeEvent(QCloseEvent* event) {
  // The dialog decides whether it ends.
  event->ignore();
  SendMessageW(dialog_, WM_CLOSE, 0, 0);
}

void ScreenFrame::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    SendMessageW(dialog_, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
  } else if (event->type() == QEvent::LocaleChange) {
    ScheduleLocaleNotice();
  }
  QWidget::changeEvent(event);
}

void ScreenFrame::showEvent(QShowEvent* event) {
  // With no control of the dialog to take the keyboard (a grid disabled by its switch), it goes to
  // the first soft key, never to OK, which Qt would find first and which may end the program.
  if (bar_ && (!focusWidget() || focusWidget() == done_)) {
    for (auto* soft_key : bar_->findChildren<KeyButton*>()) {
      if (!soft_key->isHidden() && soft_key->isEnabled()) {
        soft_key->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
  // Showing is no resize: the dialog laid itself out for this size before it was shown.
  if (hosted_) reported_size_ = RoomSize();
  if (owner_ && windowHandle() && owner_->windowHandle()) {
    windowHandle()->setTransientParent(owner_->windowHandle());
  }
  QWidget::showEvent(event);
}

void ScreenFrame::hideEvent(QHideEvent* event) {
  if (RemembersSize() && !event->spontaneous()) {
    remember_->stop();
    RememberSize();
  }
  // A dialog that covered its owner uncovers it: the owner's owner-drawn controls are drawn anew
  // as it shows again, with what changed meanwhile (Qt would show their earlier drawing).
  if (owner_ && !event->spontaneous()) {
    for (QWidget* child : owner_->findChildren<QWidget*>()) {
      if (auto* drawn = dynamic_cast<OwnerDrawn*>(child)) drawn->DrawAnew();
    }
  }
  QWidget::hideEvent(event);
}

void ScreenFrame::SendHelp() {
  HWND focus = GetFocus();
  if (!focus || (focus != dialog_ && !IsChild(dialog_, focus))) focus = dialog_;
  HELPINFO info{};
  info.cbSize = sizeof(info);
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = focus == dialog_ ? 0 : GetDlgCtrlID(focus);
  info.hItemHandle = focus;
  QPoint cursor = QCursor::pos();
  qreal ratio = PixelRatio(this);
  info.MousePos = POINT{ToDevice(cursor.x(), ratio), ToDevice(cursor.y(), ratio)};
  SendMessageW(dialog_, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

void ScreenFrame::ScheduleLocaleNotice() {
  // Qt tells every widget of the window of one change: the dialog hears of it once.
  locale_notice_->start();
}

void ScreenFrame::RestoreSize() {
  QSize size(kDefaultWidth, kDefaultHeight);
  bool maximised = false;
  HKEY key = nullptr;
  std::u16string path = SizeKeyOf(windowTitle());
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD width = 0, height = 0, flag = 0;
    if (ReadNumber(key, u"Width", &width) && ReadNumber(key, u"Height", &height) && width > 0 &&
        height > 0 && width < 0x10000 && height < 0x10000) {
      size = QSize(static_cast<int>(width), static_cast<int>(height));
    }
    maximised = ReadNumber(key, u"Maximized", &flag) && flag != 0;
    RegCloseKey(key);
  }
  // A size left on a bigger screen (or at a smaller scale) still fits this one, with the window
  // manager's frame around it: the frame's own margins where the window has them already, else
  // room for a title bar and borders.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
      frame = QMargins(kFrameAllowance, kTitleAllowance, kFrameAllowance, kFrameAllowance);
    QSize room = screen->availableGeometry().marginsRemoved(frame).size();
    if (room.isValid()) size = size.boundedTo(room);
  }
  resize(size.expandedTo(minimumSize()));
  if (maximised) setWindowState(windowState() | Qt::WindowMaximized);
}

void ScreenFrame::RememberSize() {
  // The size of the maximised phone screen would replace the one the user chose on a desktop.
  if (PhoneSizedScreen()) return;
  bool maximised = isMaximized();
  QSize size = maximised ? normalGeometry().size() : this->size();
  if (!size.isValid() || size.isEmpty()) return;
  HKEY key = nullptr;
  std::u16string path = SizeKeyOf(windowTitle());
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;  // the size is a convenience: a hive that cannot be written loses only that
  }
  WriteNumber(key, u"Width", static_cast<DWORD>(size.width()));
  WriteNumber(key, u"Height", static_cast<DWORD>(size.height()));
  WriteNumber(key, u"Maximized", maximised ? 1 : 0);
  RegCloseKey(key);
}

}  // namespace alvora
