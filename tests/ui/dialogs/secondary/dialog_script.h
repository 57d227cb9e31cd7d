// SPDX-License-Identifier: GPL-3.0-or-later
// Driving the secondary dialogs as a user does: a script of steps run from the dialogs' own modal
// loops by a thread timer, each step waiting (bounded) for its condition and then acting. A step
// may open a dialog; the steps after it then run inside that dialog's loop.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"

namespace dialog_script {

using Clock = std::chrono::steady_clock;

struct Step {
  std::string name;
  std::function<bool()> ready;  // null: at once
  std::function<void()> act;
};

inline Step Wait(std::string name, std::function<bool()> ready) {
  return Step{std::move(name), std::move(ready), nullptr};
}
inline Step Do(std::string name, std::function<void()> act) {
  return Step{std::move(name), nullptr, std::move(act)};
}

struct Script {
  std::vector<Step> steps;
  size_t next = 0;
  Clock::time_point since;
  std::string failed_at;
  std::vector<HWND> to_end;  // ended on a failure, innermost last
};
inline Script script;

inline void CALLBACK RunScript(HWND, UINT, UINT_PTR, DWORD) {
  if (script.next >= script.steps.size()) return;
  Step& step = script.steps[script.next];
  if (step.ready && !step.ready()) {
    if (Clock::now() - script.since > std::chrono::seconds(5)) {
      script.failed_at = step.name;
      script.next = script.steps.size();
      while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      for (auto it = script.to_end.rbegin(); it != script.to_end.rend(); ++it)
        if (IsWindow(*it)) EndDialog(*it, 99);
    }
    return;
  }
  ++script.next;
  script.since = Clock::now();
  if (step.act) step.act();
}

// Runs body (which opens the outermost dialog and returns when it has ended) with the steps.
inline void RunSteps(std::vector<Step> steps, const std::function<void()>& body) {
  script = Script{};
  script.steps = std::move(steps);
  script.since = Clock::now();
  UINT_PTR timer = SetTimer(nullptr, 0, 10, RunScript);
  body();
  KillTimer(nullptr, timer);
  EXPECT_EQ(script.failed_at, "") << "the step that did not come about";
  EXPECT_EQ(script.next, script.steps.size());
}

// The open dialog with this caption, or null.
inline HWND DialogCalled(const char16_t* caption) {
  return FindWindowW(u"Dialog", caption);
}

inline QMessageBox* OpenMessageBox() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// A press and release of the left button in the middle of the control, as the user clicks.
inline void Click(HWND control) {
  QWidget* widget = alvora::WidgetOf(control);
  ASSERT_NE(widget, nullptr);
  const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

}  // namespace dialog_script
