// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt side of a thread's queue. A thread that runs Qt's event loop waits in it; a post from
// another thread wakes it with a Qt event. When the loop that runs is not one of ours (a Qt modal
// loop such as a message box or a menu), this side dispatches the queue's messages and timers
// itself, so that windows of the thread keep working meanwhile.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "platform/window/gui_application.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

QEvent::Type WakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class QueuePump : public QObject {
 public:
  explicit QueuePump(ThreadQueue* queue) : queue_(queue) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Work(); });
  }

  bool event(QEvent* e) override {
    if (e->type() != WakeEventType()) return QObject::event(e);
    queue_->wake_pending.store(false);
    Work();
    return true;
  }

  // Due time of the next timer, or of the caller's own deadline when that comes first.
  void Arm(Clock::time_point deadline) {
    Clock::time_point due = std::min(deadline, NextTimerDue(*queue_));
    if (due == Clock::time_point::max()) {
      timer_.stop();
      return;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    timer_.start(static_cast<int>(std::clamp<long long>(wait + 1, 0, 0x7fffffff)));
  }

 private:
  bool OursIsInnermost() const {
    int level = QThread::currentThread()->loopLevel();
    return !queue_->own_wait_levels.empty() && queue_->own_wait_levels.back() == level;
  }

  void Work() {
    HandleSentMessages(*queue_);
    if (!OursIsInnermost()) DispatchSome();
    Arm(Clock::time_point::max());
  }

  void DispatchSome() {
    MSG message;
    for (int budget = 64; budget > 0; --budget) {
      if (!TakeMessage(*queue_, &message, nullptr, 0, 0, true, true)) return;
      DispatchMessageW(&message);
      HandleSentMessages(*queue_);
    }
    // More is waiting: let Qt's own events in before the rest.
    queue_->Wake();
  }

  ThreadQueue* queue_;
  QTimer timer_;
};

QueuePump* PumpOf(ThreadQueue& queue) {
  void* existing = queue.pump.load(std::memory_order_acquire);
  if (existing) return static_cast<QueuePump*>(existing);
  // Lives as long as the process: the queue of the application's thread is never released
  // while Qt runs. The application holds it as a child, so it stays reachable after the thread's
  // queue record is gone at exit (and goes with the application, should that ever be deleted).
  auto* pump = new QueuePump(&queue);
  pump->setParent(QCoreApplication::instance());
  queue.pump.store(pump, std::memory_order_release);
  // What was handed over before this side existed woke nobody in Qt: look at it now.
  queue.Wake();
  return pump;
}

}  // namespace

void WakePump(void* pump) {
  QCoreApplication::postEvent(static_cast<QueuePump*>(pump), new QEvent(WakeEventType()));
}

void WaitForWork(ThreadQueue& queue, Clock::time_point deadline, uint64_t seen) {
  if (OnGuiThread()) {
    QueuePump* pump = PumpOf(queue);
    {
      std::lock_guard guard(queue.lock);
      if (queue.arrivals != seen || !queue.sent.empty()) return;
    }
    pump->Arm(deadline);
    queue.own_wait_levels.push_back(QThread::currentThread()->loopLevel());
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    queue.own_wait_levels.pop_back();
    return;
  }
  WaitOnQueueSignal(queue, deadline, seen);
}

void AttachQueuePump() {
  if (OnGuiThread()) PumpOf(*CurrentQueue());
}

void PumpQtOnce(ThreadQueue& queue) {
  PumpOf(queue);
  queue.own_wait_levels.push_back(QThread::currentThread()->loopLevel());
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  queue.own_wait_levels.pop_back();
}

}  // namespace alvora
