// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/client_aside.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/notify/client_start.h"

namespace alvora::notify {
namespace {

// One sender per process, made on the first hand-off; the exchanges themselves are bounded by
// CallService, so the exit's wait is bounded too.
class Sender {
 public:
  ~Sender() { Finish(); }

  void Hand(const Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(request);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_one();
  }

  void Finish() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!thread_.joinable()) return;
      finishing_ = true;
      wake_.notify_one();
    }
    thread_.join();
    finishing_ = false;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // finishing, and all sent
      Request request = waiting_.front();
      waiting_.pop_front();
      lock.unlock();
      Reply reply;
      CallService(request, &reply);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> waiting_;
  bool finishing_ = false;
  std::thread thread_;
};

std::atomic<bool> aside{false};

Sender& TheSender() {
  static Sender sender;
  return sender;
}

}  // namespace

void SendRunAtEventsAside() {
  TheSender();  // made now, so that it is destroyed (and waited for) after its users
  aside = true;
}

bool HandAside(const Request& request) {
  if (!aside) return false;
  TheSender().Hand(request);
  return true;
}

void FinishRequestsAside() {
  TheSender().Finish();
}

}  // namespace alvora::notify
