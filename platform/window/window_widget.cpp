// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of windows: the generic widget that turns Qt events into window messages, and the
// mapping between windows and widgets for the rest of platform/.
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/base/thread.h"
#include "platform/gdi/gdi_object.h"
#include "platform/window/accessible_internal.h"
#include "platform/window/device_pixels.h"
#include "platform/window/gui_application.h"
#include "platform/window/widget_host.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

// Holds the window handle as a number on its widget. It is only a hint: WindowOf trusts it after
// the window table confirms that the window still points back at that widget.
constexpr char kWindowProperty[] = "alvora_hwnd";
constexpr char kHostedProperty[] = "alvora_hosted";
constexpr WPARAM kLeftButton = 0x0001;  // MK_LBUTTON

// One entry for each paintEvent now on the stack of this thread, with its update rectangle in
// device pixels. Entries are pushed and popped in pairs, so a paint that starts inside another one
// sits above it.
struct PaintInProgress {
  HWND window;
  RECT rect;
};
thread_local std::vector<PaintInProgress> paints;

// Scales to device pixels and packs x into the low word and y into the high one. The step through
// SHORT keeps negative positions, which come up when a drag leaves the widget: at ratio 1.5, (-2,
// 10) becomes (-3, 15), packed as 0xFFFD and 0x000F.
LPARAM PointParam(const QWidget* widget, const QPointF& logical) {
  qreal ratio = PixelRatio(widget);
  int x = static_cast<int>(std::lround(logical.x() * ratio));
  int y = static_cast<int>(std::lround(logical.y() * ratio));
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)),
                    static_cast<WORD>(static_cast<SHORT>(y)));
}

// Zero means that the key has no code here, and the key handlers then send no WM_KEYDOWN or
// WM_KEYUP for it.
WPARAM VirtualKey(int key) {
  switch (key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
      return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Space:
      return 0x20;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Delete:
      return 0x2E;
    default:
      if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return static_cast<WPARAM>(key);  // the same codes as the ASCII letters and digits
      }
      return 0;
  }
}

// Every message goes through the window table: once the window is destroyed, a widget that Qt
// has not deleted yet reaches nothing.
class WindowWidget : public QWidget {
 public:
  WindowWidget(HWND window, QWidget* parent) : QWidget(parent), window_(window) {
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The entry must be there before WM_PAINT goes out, since PaintUpdateRect answers from it
    // while the window's procedure runs.
    paints.push_back({window_, ToDeviceRect(e->rect(), PixelRatio(this))});
    CallWindow(window_, WM_PAINT, 0, 0, nullptr);
    paints.pop_back();
  }

  void resizeEvent(QResizeEvent*) override { Track(); }
  void moveEvent(QMoveEvent*) override { Track(); }

  void closeEvent(QCloseEvent* e) override {
    // The window decides: DefWindowProcW's WM_CLOSE destroys it, which deletes this widget.
    e->ignore();
    CallWindow(window_, WM_CLOSE, 0, 0, nullptr);
  }

  void changeEvent(QEvent* e) override {
    // Qt sends ActivationChange to child widgets too; the isWindow test keeps WM_ACTIVATE to
    // top-level ones.
    if (e->type() == QEvent::ActivationChange && isWindow()) {
      CallWindow(window_, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0, nullptr);
    }
    QWidget::changeEvent(e);
  }

  // Other buttons send nothing. The base handler is not called, so the event stays accepted and
  // does not travel on to the parent widget.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      CallWindow(window_, WM_LBUTTONDOWN, kLeftButton, PointParam(this, e->position()), nullptr);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      CallWindow(window_, WM_LBUTTONUP, 0, PointParam(this, e->position()), nullptr);
    }
  }
  // Qt delivers this in place of the second press, so a double click reaches the window as down,
  // up, double click, up.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      CallWindow(window_, WM_LBUTTONDBLCLK, kLeftButton, PointParam(this, e->position()), nullptr);
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    WPARAM buttons = (e->buttons() & Qt::LeftButton) ? kLeftButton : 0;
    CallWindow(window_, WM_MOUSEMOVE, buttons, PointParam(this, e->position()), nullptr);
  }

  void keyPressEvent(QKeyEvent* e) override {
    // The key message goes first, then one WM_CHAR for each UTF-16 unit of the text. Enter gives
    // WM_KEYDOWN 0x0D and WM_CHAR 0x0D; Escape gives only WM_KEYDOWN 0x1B, because its control
    // character fails the filter below.
    if (WPARAM key = VirtualKey(e->key())) CallWindow(window_, WM_KEYDOWN, key, 1, nullptr);
    for (QChar c : e->text()) {
      if (c.unicode() >= 0x20 || c.unicode() == 0x0D || c.unicode() == 0x08) {
        CallWindow(window_, WM_CHAR, c.unicode(), 1, nullptr);
      }
    }
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (WPARAM key = VirtualKey(e->key())) CallWindow(window_, WM_KEYUP, key, 1, nullptr);
  }

 private:
  // Keeps the window's rectangle in step with what the user or the window manager did, and tells
  // the window of a move or a new size.
  void Track() {
    QRect g = geometry();
    // For a top-level widget geometry() leaves out the window frame while pos() includes it, so
    // the stored rectangle starts at the frame's corner but has the size of the client area.
    if (isWindow()) g.moveTopLeft(pos());
    RECT now = ToDeviceRect(g, PixelRatio(this));
    bool moved = false, resized = false;
    {
      // Compares and stores under the lock, but sends the messages after releasing it, as the
      // window's procedure may call functions that take the lock themselves. A geometry equal to
      // the stored rectangle sends nothing.
      std::lock_guard guard(WindowLock());
      Window* w = LookupLocked(window_);
      if (!w) return;
      moved = now.left != w->rect.left || now.top != w->rect.top;
      resized = (now.right - now.left) != (w->rect.right - w->rect.left) ||
                (now.bottom - now.top) != (w->rect.bottom - w->rect.top);
      w->rect = now;
    }
    if (moved) CallWindow(window_, WM_MOVE, 0, MAKELPARAM(now.left, now.top), nullptr);
    if (resized) {
      CallWindow(window_, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(now.right - now.left, now.bottom - now.top), nullptr);
    }
  }

  HWND window_;
};

Qt::WindowFlags TopLevelFlags(DWORD style, DWORD ex_style) {
  Qt::WindowFlags flags = Qt::Window;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set to count as a caption.
  // A popup with WS_BORDER alone still becomes frameless.
  if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
  if (ex_style & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if (ex_style & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
  return flags;
}

// Under no lock: reads what the widget needs, makes it, stores it.
QWidget* MakeWidget(HWND window) {
  HWND parent = nullptr;
  DWORD thread = 0;
  WidgetFactory factory = nullptr;
  {
    std::lock_guard guard(WindowLock());
    Window* w = LookupLocked(window);
    if (!w) return nullptr;
    if (w->widget) return w->widget;
    parent = w->parent;
    thread = w->thread_id;
    factory = w->window_class->factory;
  }
  // A widget is made only on the thread that owns the window, and that thread must also be the Qt
  // application's. The application itself is started on first need, before the second check.
  if (thread != GetCurrentThreadId()) return nullptr;
  if (!QCoreApplication::instance() && !EnsureGuiApplication()) return nullptr;
  if (!OnGuiThread()) return nullptr;
  QWidget* parent_widget = nullptr;
  if (parent) {
    // Making the parent's widget also makes the widgets of its listed children, this window
    // perhaps among them. Hence the second lookup below: without it the window would get two
    // widgets.
    parent_widget = WidgetOf(parent);
    if (!parent_widget) return nullptr;
    std::lock_guard guard(WindowLock());
    if (Window* w = LookupLocked(window); w && w->widget) return w->widget;  // made on the way
  }
  // A class without a factory, or a factory that returns null, falls back to the generic widget.
  QWidget* widget = factory ? factory(window, parent_widget) : nullptr;
  if (!widget) widget = new WindowWidget(window, parent_widget);
  widget->setProperty(kWindowProperty,
                      QVariant::fromValue<qulonglong>(reinterpret_cast<qulonglong>(window)));
  std::vector<HWND> children;
  bool visible = false;
  bool has_font = false;
  {
    // The lock was free while the widget was built, so the window may have been destroyed
    // meanwhile; the new widget then belongs to nobody and is deleted here.
    std::lock_guard guard(WindowLock());
    Window* w = LookupLocked(window);
    if (!w) {
      delete widget;
      return nullptr;
    }
    w->widget = widget;
    if (!parent) widget->setWindowFlags(TopLevelFlags(w->style, w->ex_style));
    widget->setWindowTitle(QString::fromStdU16String(w->title));
    widget->setEnabled(!(w->style & WS_DISABLED));
    widget->setGeometry(ToLogicalRect(w->rect, PixelRatio(widget)));
    // A combo box's height in a template includes its drop-down list; Qt draws the list itself.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      combo->resize(combo->width(), combo->sizeHint().height());
    }
    visible = (w->style & WS_VISIBLE) != 0;
    // Copied so that the loop below can run without the lock, which WidgetOf takes for each child.
    children = w->children;
    has_font = w->font != nullptr;
  }
  AccessibleWindowKnown(widget);
  // Has to follow the storing of the widget, because SyncWidgetFont finds it through the window
  // table.
  if (has_font) SyncWidgetFont(window);
  // Children made before their parent had a widget appear with it.
  for (HWND child : children) WidgetOf(child);
  // Only a child is shown from its style here. A top-level widget stays hidden until
  // SetWidgetVisible shows it.
  if (parent) widget->setVisible(visible);
  return widget;
}

// Unlike WidgetOf this never makes a widget, and it gives null on any thread but the window's own.
QWidget* ExistingWidget(HWND window) {
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(window);
  return (w && w->thread_id == GetCurrentThreadId()) ? w->widget : nullptr;
}

// What the desktop shows of the window: its host when another part placed it in one.
QWidget* Outer(QWidget* widget) {
  return (widget && IsHosted(widget)) ? widget->window() : widget;
}

}  // namespace

void MarkHosted(QWidget* widget) {
  widget->setProperty(kHostedProperty, true);
}

// The mark alone is not enough: a marked widget that has become a top-level window has no host
// around it.
bool IsHosted(const QWidget* widget) {
  return widget->property(kHostedProperty).toBool() && !widget->isWindow();
}

QWidget* WidgetOf(HWND window) {
  if (!IsLocalHandle(window)) return nullptr;
  return MakeWidget(window);
}

HWND WindowOf(const QWidget* widget) {
  if (!widget) return nullptr;
  QVariant value = widget->property(kWindowProperty);
  if (!value.isValid()) return nullptr;
  auto window = reinterpret_cast<HWND>(value.toULongLong());
  std::lock_guard guard(WindowLock());
  Window* w = LookupLocked(window);
  // A widget that AttachWidget has replaced may still carry the handle, but the table no longer
  // names it, so the answer is null.
  return (w && w->widget == widget) ? window : nullptr;
}

bool AttachWidget(HWND window, QWidget* widget) {
  if (!widget || !OnGuiThread()) return false;
  QWidget* previous = nullptr;
  {
    std::lock_guard guard(WindowLock());
    Window* w = LookupLocked(window);
    if (!w || w->thread_id != GetCurrentThreadId()) return false;
    // The table is switched to the new widget before the old one is destroyed. On false nothing
    // has changed and the caller still owns its widget; attaching the same widget again destroys
    // nothing.
    previous = w->widget;
    w->widget = widget;
  }
  widget->setProperty(kWindowProperty,
                      QVariant::fromValue<qulonglong>(reinterpret_cast<qulonglong>(window)));
  AccessibleWindowKnown(widget);
  if (previous && previous != widget) DestroyWidget(previous);
  return true;
}

bool PaintUpdateRect(HWND window, RECT* rect) {
  // Searched from the newest entry, so if a window is being painted twice over, the innermost
  // paint answers.
  for (auto it = paints.rbegin(); it != paints.rend(); ++it) {
    if (it->window == window) {
      if (rect) *rect = it->rect;
      return true;
    }
  }
  return false;
}

void DestroyWidget(QWidget* widget) {
  // Cleared first, since the object lives on until Qt's event loop deletes it and WindowOf must
  // not match it in that time.
  widget->setProperty(kWindowProperty, QVariant());
  // The host goes with the window it was made for, and takes the widget with it.
  QWidget* outer = Outer(widget);
  outer->hide();
  AccessibleWidgetDestroyed(outer);
  // Deletion is deferred because this can run inside one of the widget's own handlers, as when
  // closeEvent sends WM_CLOSE; the object must outlive that call.
  outer->deleteLater();
}

void SyncWidgetText(HWND window) {
  QWidget* widget = ExistingWidget(window);
  if (!widget) return;
  std::u16string title;
  {
    std::lock_guard guard(WindowLock());
    if (Window* w = LookupLocked(window)) title = w->title;
  }
  widget->setWindowTitle(QString::fromStdU16String(title));
}

void SyncWidgetFont(HWND window) {
  QWidget* widget = ExistingWidget(window);
  if (!widget) return;
  HFONT font = nullptr;
  {
    std::lock_guard guard(WindowLock());
    if (Window* w = LookupLocked(window)) font = w->font;
  }
  // Back to what the widget would have by itself when the font is taken away. A height in pixels
  // is the program's, in device pixels.
  QFont qt_font = font ? FontToQFont(font) : QFont();
  // pixelSize() is -1 for a font given in points, which is left alone. A 24 pixel font at ratio
  // 1.5 is set as 16; the lower bound of 1 is there because Qt refuses a pixel size of zero.
  if (font && qt_font.pixelSize() > 0) {
    qt_font.setPixelSize(std::max(1, ToLogical(qt_font.pixelSize(), PixelRatio(widget))));
  }
  widget->setFont(qt_font);
}

void SyncWidgetEnabled(HWND window, bool enabled) {
  if (QWidget* widget = Outer(ExistingWidget(window))) widget->setEnabled(enabled);
}

bool SetWidgetVisible(HWND window, bool visible) {
  // Showing makes the widget if there is none yet; hiding does not, and returns false when there
  // is nothing to hide. For a hosted widget it is the host that is shown or hidden.
  QWidget* widget = Outer(visible ? WidgetOf(window) : ExistingWidget(window));
  if (!widget) return false;
  widget->setVisible(visible);
  return true;
}

void ShowWidgetState(HWND window, int command) {
  QWidget* widget = Outer(ExistingWidget(window));
  // Child widgets have no minimised or maximised state of their own and are left as they are, as
  // they are for any other command.
  if (!widget || !widget->isWindow()) return;
  if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) widget->showMinimized();
  if (command == SW_MAXIMIZE) widget->showMaximized();
  if (command == SW_RESTORE) widget->showNormal();
}

void RaiseWidget(HWND window) {
  // Works on the root window, so a call for a child brings its whole top-level window forward. A
  // minimised one is restored first, as raising alone would not bring it back.
  QWidget* widget = Outer(ExistingWidget(RootOf(window)));
  if (!widget) return;
  if (widget->isMinimized()) widget->showNormal();
  widget->raise();
  widget->activateWindow();
}

}  // namespace alvora
