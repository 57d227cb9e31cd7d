// SPDX-License-Identifier: GPL-3.0-or-later
// The message box: a QMessageBox run in Qt's modal loop. The thread's queue keeps being served
// meanwhile (its Qt side dispatches posted messages and timers while a loop not of ours runs).
// Without a display no one could ever answer it, and a background role asking would never end.
#include "platform/window/message_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/window/controls_internal.h"
#include "platform/window/display.h"
#include "platform/window/gui_application.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace {

struct ButtonSet {
  UINT type;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton escape;
  int ids[3];  // in the order shown, 0 after the last
};

constexpr UINT kButtonMask = 0x0000000Fu;
constexpr UINT kIconMask = 0x000000F0u;
constexpr UINT kDefaultMask = 0x00000F00u;

const ButtonSet kButtonSets[] = {
    {MB_OK, QMessageBox::Ok, QMessageBox::Ok, {IDOK, 0, 0}},
    {MB_OKCANCEL, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, {IDOK, IDCANCEL, 0}},
    {MB_YESNOCANCEL,
     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
     QMessageBox::Cancel,
     {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, {IDYES, IDNO, 0}},
};

std::atomic<bool> shown_offscreen{false};

// The first button of the set is the default, the second with MB_DEFBUTTON2.
size_t DefaultIndex(UINT type) {
  return (type & kDefaultMask) == MB_DEFBUTTON2 ? 1 : 0;
}

// The box no one can see: said where a log is read, and answered as if its default was chosen.
int AnswerUnseen(const ButtonSet& set, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::string line = alvora::ToUtf8(caption ? caption : u"Error") + ": " +
                     alvora::ToUtf8(text ? text : u"") + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  const size_t wanted = DefaultIndex(type);
  return wanted < 3 && set.ids[wanted] ? set.ids[wanted] : set.ids[0];
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & kIconMask) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int IdOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Cancel:
      return IDCANCEL;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return 0;
  }
}

// Once the box has gone, the owner's window is uncovered only when the window manager has taken
// the box's frame away, after the call would return. A caller that paints and then blocks (a
// short animation) would leave the box's picture on the screen meanwhile: the owner's exposure is
// waited for, briefly (a compositing desktop sends none, as nothing was lost).
class ExposureWatch : public QObject {
 public:
  explicit ExposureWatch(QWindow* window) : window_(window) {
    if (window_) window_->installEventFilter(this);
  }
  ~ExposureWatch() override {
    if (window_) window_->removeEventFilter(this);
  }
  void Wait(int bound_ms) {
    QElapsedTimer waited;
    waited.start();
    while (window_ && !exposed_ && waited.elapsed() < bound_ms) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Expose) exposed_ = true;
    return false;
  }

 private:
  QPointer<QWindow> window_;
  bool exposed_ = false;
};

constexpr int kExposureBoundMs = 150;

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const ButtonSet* set = nullptr;
  for (const ButtonSet& candidate : kButtonSets) {
    if (candidate.type == (type & kButtonMask)) set = &candidate;
  }
  if (!set) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (!shown_offscreen.load() && !alvora::HasRealDisplay()) {
    return AnswerUnseen(*set, text, caption, type);
  }
  if (!alvora::EnsureGuiApplication() || !alvora::OnGuiThread()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  alvora::AttachQueuePump();
  // Centred on a shown owner; an owner that was never shown does not get a widget for it.
  QWidget* parent = owner && IsWindowVisible(owner) ? alvora::WidgetOf(owner) : nullptr;
  QMessageBox box(IconOf(type), QString::fromUtf16(caption ? caption : u"Error"),
                  QString::fromUtf16(text ? text : u""), set->buttons, parent);
  box.setEscapeButton(set->escape);
  QList<QAbstractButton*> order;
  for (auto standard : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
    if (QAbstractButton* b = box.button(standard)) order.push_back(b);
  }
  size_t wanted = DefaultIndex(type);
  if (wanted < static_cast<size_t>(order.size())) {
    box.setDefaultButton(qobject_cast<QPushButton*>(order[static_cast<qsizetype>(wanted)]));
  }
  if (type & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  // Application-modal: no other window of the process takes input meanwhile. The owner is not
  // disabled on top of that, since Qt would disable the box with its parent.
  box.setWindowModality(Qt::ApplicationModal);
  QWindow* uncovered = parent ? parent->window()->windowHandle() : nullptr;
  // The keyboard goes back to where the caller left it (a field at fault, say), not to the
  // button that was pressed to get here.
  QPointer<QWidget> focus_before = QApplication::focusWidget();
  box.exec();
  {
    ExposureWatch watch(uncovered);
    box.hide();
    watch.Wait(kExposureBoundMs);
  }
  alvora::ReturnFocus(focus_before);
  QAbstractButton* clicked = box.clickedButton();
  int id = clicked ? IdOf(box.standardButton(clicked)) : IdOf(set->escape);
  return id ? id : IdOf(set->escape);
}

void alvora::ShowMessageBoxesOffscreen(bool shown) {
  shown_offscreen.store(shown);
}
