// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/service_loop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/notify/notify.h"
#include "platform/notify/protocol.h"
#include "platform/notify/protocol_io.h"
#include "platform/notify/service_launch.h"
#include "platform/notify/service_localtime.h"
#include "platform/notify/service_schedule.h"
#include "platform/notify/service_self.h"
#include "platform/notify/service_store.h"

namespace alvora::notifyd {
namespace {

using notify::MonotonicMs;
using notify::PeerIsSameUser;

// A client has this long to deliver its request, and again to take its reply; the service never
// waits on one: every read and write is non-blocking, and poll() serves the others meanwhile.
constexpr int64_t kRequestBoundMs = 2000;
// Beyond this many open connections the oldest is let go for a new one, so idle or stuck clients
// can never shut a working one out; it is far below the usual limit of 1024 descriptors.
constexpr size_t kMaxConnections = 256;
constexpr int kListenBacklog = 128;
// The timer stays armed while nothing is due, so that a set of the clock still cancels it.
constexpr time_t kFarFuture = 7258118400;  // 2200-01-01
// A started notification whose application dies (a signal, a crash at start-up) before it has
// replaced it or ended normally is started again, this many times in all, after a back-off that
// doubles from the first.
constexpr int kMaxStarts = 4;
constexpr int64_t kFirstRetryMs = 500;
// While the state cannot be written (a full disk) the write is tried again this often; only
// then does the service wake up on its own.
constexpr int64_t kSaveRetryMs = 5000;
// The own executable is looked at once its folder has been quiet this long after an event of it:
// an upgrade that unlinks the file and writes a new one is seen as a replacement, not a removal.
constexpr int64_t kSelfSettleMs = 1000;

void Log(const std::string& text) {
  std::fprintf(stderr, "alvora-notifyd: %s\n", text.c_str());
}

int64_t ClockNs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// Unchanged by a suspend and resume, changed by a set of the wall clock.
int64_t WallToBootOffsetNs() {
  return ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_BOOTTIME);
}

bool Executable(const std::string& path) {
  struct stat info {};
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 &&
         S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

void SignalReady(int* ready_fd) {
  if (*ready_fd < 0) return;
  char byte = 1;
  ssize_t ignored = write(*ready_fd, &byte, 1);
  (void)ignored;
  close(*ready_fd);
  *ready_fd = -1;
}

// The application of a started notification, watched until it has replaced the notification (any
// request of its own to set or clear one counts) or ended normally.
struct StartedRun {
  uint32_t handle = 0;
  pid_t pid = -1;  // -1 while it waits for its next start
  int starts = 0;
  int64_t retry_ms = 0;  // MonotonicMs of the next start, while pid is -1
};

struct Connection {
  int fd = -1;
  pid_t peer = -1;
  std::string data;
  uint32_t expected = 0;  // payload length, known once the header is in
  int64_t deadline_ms = 0;
  std::string reply;  // once the request is handled: the frame still to be sent
  size_t sent = 0;
  bool answering = false;
};

class Service {
 public:
  Service(int ready_fd, int handover_fd) : ready_fd_(ready_fd), handover_fd_(handover_fd) {}
  ~Service();
  int Run();

 private:
  bool TakeLock();
  bool Listen();
  bool CreateTimer();
  void WatchZone();
  void ArmTimer();
  void OnWakeUp(bool zone_event);
  void Start(const std::vector<Launch>& launches);
  void Reap();
  void Retry();
  void Released(pid_t peer);
  void DropStarted(uint32_t handle);
  bool Persist();
  int64_t NextDeadlineMs() const;
  void Accept();
  bool ReadFrom(Connection* connection);  // false when the connection is done
  bool WriteTo(Connection* connection);   // false when the connection is done
  bool Handle(Connection* connection);
  notify::Reply Apply(const notify::Request& request, pid_t peer);
  bool ZoneEventIn(const char* buffer, ssize_t length);
  bool SocketGoneIn(const char* buffer, ssize_t length);
  bool Resume();
  void LookAtSelf();
  void RunAgain();

  int ready_fd_;
  int handover_fd_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int timer_fd_ = -1;
  int inotify_fd_ = -1;
  int signal_fd_ = -1;
  int zone_file_watch_ = -1;
  int zone_dir_watch_ = -1;
  int runtime_watch_ = -1;
  std::string zone_name_;
  std::string socket_path_;
  std::string state_path_;
  bool wakes_machine_ = false;
  bool stopping_ = false;
  bool socket_gone_ = false;  // its path may already be another instance's
  int64_t offset_ns_ = 0;
  int64_t offset_taken_ns_ = 0;  // CLOCK_BOOTTIME when offset_ns_ was taken
  uint64_t zone_fingerprint_ = 0;
  State state_;
  std::vector<Connection> connections_;
  std::vector<StartedRun> runs_;
  bool unsaved_ = false;  // state_ is newer than the file
  // The user has been told (by the one program that claimed it) that this spell's state is not
  // on the disk; a write that succeeds ends the spell.
  bool unsaved_claimed_ = false;
  int unsaved_errno_ = 0;
  int64_t save_retry_ms_ = 0;
  SelfWatch self_;
  int64_t self_look_ms_ = INT64_MAX;  // when to look at the own executable after its events
  bool run_again_ = false;            // its file was replaced: once no client is open
};

Service::~Service() {
  for (Connection& c : connections_) close(c.fd);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    if (!socket_gone_) unlink(socket_path_.c_str());  // ours: we hold the lock
  }
  for (int fd : {timer_fd_, inotify_fd_, signal_fd_, lock_fd_}) {
    if (fd >= 0) close(fd);
  }
  if (ready_fd_ >= 0) close(ready_fd_);
}

bool Service::TakeLock() {
  std::string path = notify::LockPath();
  if (path.empty()) {
    Log("no private runtime folder: " + std::string(std::strerror(errno)));
    return false;
  }
  lock_fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) {
    Log("cannot open " + path + ": " + std::strerror(errno));
    return false;
  }
  return flock(lock_fd_, LOCK_EX | LOCK_NB) == 0;
}

bool Service::Listen() {
  socket_path_ = notify::SocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path_.empty() || socket_path_.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return false;
  unlink(socket_path_.c_str());  // left by an instance that was killed; the lock says it is gone
  // A socket takes its mode from the umask: 0600, only we may connect (the folder is 0700 too).
  mode_t old_mask = umask(0177);
  bool ok = bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listen_fd_, kListenBacklog) == 0;
  umask(old_mask);
  if (!ok) Log("cannot listen on " + socket_path_ + ": " + std::strerror(errno));
  return ok;
}

bool Service::CreateTimer() {
  // Only a process with CAP_WAKE_ALARM may have the machine woken for it.
  timer_fd_ = timerfd_create(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
  wakes_machine_ = timer_fd_ >= 0;
  if (timer_fd_ < 0) timer_fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  return timer_fd_ >= 0;
}

void Service::WatchZone() {
  if (zone_file_watch_ >= 0) inotify_rm_watch(inotify_fd_, zone_file_watch_);
  if (zone_dir_watch_ >= 0) inotify_rm_watch(inotify_fd_, zone_dir_watch_);
  zone_file_watch_ = zone_dir_watch_ = -1;
  std::string path = ZoneFilePath();
  if (path.empty()) return;
  size_t slash = path.rfind('/');
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  zone_name_ = path.substr(slash + 1);
  // The link itself, not its target: a zone change replaces /etc/localtime's link. The folder
  // watch sees a replacement by rename, which the file's own watch cannot.
  zone_file_watch_ = inotify_add_watch(
      inotify_fd_, path.c_str(),
      IN_DONT_FOLLOW | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
  zone_dir_watch_ = inotify_add_watch(
      inotify_fd_, dir.c_str(),
      IN_ONLYDIR | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM);
}

bool Service::ZoneEventIn(const char* buffer, ssize_t length) {
  bool relevant = false;
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if (event->wd == zone_file_watch_ || (event->mask & IN_Q_OVERFLOW) ||
        (event->wd == zone_dir_watch_ && event->len > 0 && zone_name_ == event->name)) {
      relevant = true;
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return relevant;
}

// The runtime folder goes at logout (or a test's clean-up). An instance nobody can reach any more
// must not go on starting programs beside the one the next client starts.
bool Service::SocketGoneIn(const char* buffer, ssize_t length) {
  bool gone = false;
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if (event->wd == runtime_watch_ &&
        ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) ||
         (event->len > 0 && std::string("notifyd.socket") == event->name))) {
      gone = true;
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  return gone;
}

void Service::ArmTimer() {
  int64_t next = NextDue(state_);
  itimerspec spec{};
  spec.it_value.tv_sec = next == INT64_MAX ? kFarFuture : static_cast<time_t>(next);
  if (spec.it_value.tv_sec <= 0) spec.it_value.tv_sec = 1;  // 0 would disarm it
  if (timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) !=
      0) {
    Log(std::string("cannot arm the timer: ") + std::strerror(errno));
  }
}

// Writes state_. When it cannot (a full disk), the notifications are still served from memory,
// the write is tried again every kSaveRetryMs and at every change, and the log says so once
// each way.
bool Service::Persist() {
  if (SaveState(state_path_, state_)) {
    if (unsaved_) Log("the state is written again to " + state_path_);
    unsaved_ = false;
    unsaved_claimed_ = false;
    return true;
  }
  const int error = errno;
  if (!unsaved_) {
    Log("cannot write " + state_path_ + ": " + std::strerror(error) +
        "; the notifications are kept in memory and served, and the write is tried again");
  }
  unsaved_ = true;
  unsaved_errno_ = error;
  save_retry_ms_ = MonotonicMs() + kSaveRetryMs;
  return false;
}

void Service::DropStarted(uint32_t handle) {
  std::erase_if(state_.notifications,
                [&](const Notification& n) { return n.handle == handle && n.started; });
  std::erase_if(runs_, [&](const StartedRun& r) { return r.handle == handle; });
}

void Service::Start(const std::vector<Launch>& launches) {
  for (const Launch& launch : launches) {
    std::string reason;
    pid_t pid = -1;
    if (LaunchProcess(launch.argv, &reason, &pid)) {
      if (launch.handle != 0) runs_.push_back({launch.handle, pid, 1, 0});
      continue;
    }
    if (launch.handle != 0) {
      Log("dropping notification " + std::to_string(launch.handle) + ": cannot start " +
          launch.argv[0] + ": " + reason);
      DropStarted(launch.handle);
    } else {
      Log("forgetting " + launch.argv[0] + " for event " + std::to_string(launch.event) +
          ": cannot start it: " + reason);
      std::erase_if(state_.registrations, [&](const Registration& r) {
        return r.event == launch.event && r.application == launch.argv[0];
      });
    }
  }
}

// An application that ended normally (exit status 0 or 1, the program's own results) is done with
// its notification. One killed by a signal or ending with a higher status (126 and 127: it could
// not run) before it replaced its notification has not handled it: it is started again.
void Service::Reap() {
  int status = 0;
  pid_t pid;
  bool changed = false;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    auto run =
        std::find_if(runs_.begin(), runs_.end(), [&](const StartedRun& r) { return r.pid == pid; });
    if (run == runs_.end()) continue;
    const uint32_t handle = run->handle;
    auto n = std::find_if(state_.notifications.begin(), state_.notifications.end(),
                          [&](const Notification& x) { return x.handle == handle && x.started; });
    const bool failed = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 1);
    if (n == state_.notifications.end() || !failed) {
      DropStarted(handle);
      changed = true;
      continue;
    }
    const std::string how = WIFSIGNALED(status)
                                ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                : "ended with status " + std::to_string(WEXITSTATUS(status));
    std::string said = "notification " + std::to_string(handle) + " of " + n->application;
    said += ": its application ";
    said += how;
    said += " before it replaced it; ";
    if (run->starts >= kMaxStarts) {
      said += "given up after " + std::to_string(run->starts) + " starts";
      Log(said);
      DropStarted(handle);
      changed = true;
      continue;
    }
    const int64_t delay = kFirstRetryMs << (run->starts - 1);
    said += "starting it again in " + std::to_string(delay) + " ms";
    Log(said);
    run->pid = -1;
    run->retry_ms = MonotonicMs() + delay;
  }
  if (changed) Persist();
}

void Service::Retry() {
  const int64_t now_ms = MonotonicMs();
  std::vector<uint32_t> failed;
  for (StartedRun& run : runs_) {
    if (run.pid >= 0 || run.retry_ms > now_ms) continue;
    auto n = std::find_if(state_.notifications.begin(), state_.notifications.end(),
                          [&](const Notification& x) { return x.handle == run.handle; });
    if (n == state_.notifications.end()) {
      failed.push_back(run.handle);
      continue;
    }
    std::string reason;
    ++run.starts;
    Log("starting notification " + std::to_string(run.handle) + " of " + n->application +
        " again (start " + std::to_string(run.starts) + " of " + std::to_string(kMaxStarts) + ")");
    if (!LaunchProcess(NotificationArgv(*n, NowSeconds() - n->due), &reason, &run.pid)) {
      Log("dropping notification " + std::to_string(run.handle) + ": cannot start " +
          n->application + ": " + reason);
      failed.push_back(run.handle);
    }
  }
  for (uint32_t handle : failed) DropStarted(handle);
  if (!failed.empty()) Persist();
}

// A request to set or clear a notification from a started application means it has scheduled
// what follows: its own started notification is done.
void Service::Released(pid_t peer) {
  std::vector<uint32_t> done;
  for (const StartedRun& run : runs_) {
    if (peer > 0 && run.pid == peer) done.push_back(run.handle);
  }
  for (uint32_t handle : done) DropStarted(handle);
  // A started notification replaced or cleared by anyone is no longer watched.
  std::erase_if(runs_, [&](const StartedRun& run) {
    return std::none_of(state_.notifications.begin(), state_.notifications.end(),
                        [&](const Notification& n) { return n.handle == run.handle && n.started; });
  });
}

int64_t Service::NextDeadlineMs() const {
  int64_t deadline = INT64_MAX;
  for (const Connection& c : connections_) deadline = std::min(deadline, c.deadline_ms);
  for (const StartedRun& run : runs_) {
    if (run.pid < 0) deadline = std::min(deadline, run.retry_ms);
  }
  if (unsaved_) deadline = std::min(deadline, save_retry_ms_);
  deadline = std::min(deadline, self_look_ms_);
  return deadline;
}

// Every wake-up compares the clocks itself: a cancelled timer reports no expiry, and a request
// may arrive just as something came due.
void Service::OnWakeUp(bool zone_event) {
  int64_t boot = ClockNs(CLOCK_BOOTTIME);
  int64_t offset = WallToBootOffsetNs();
  bool clock_set = IsClockSet(offset_ns_, offset, boot - offset_taken_ns_);
  offset_ns_ = offset;
  offset_taken_ns_ = boot;
  bool zone_changed = false;
  if (zone_event) {
    ReloadZone();
    WatchZone();
    uint64_t fingerprint = ZoneFingerprint();
    zone_changed = fingerprint != zone_fingerprint_;
    zone_fingerprint_ = fingerprint;
  }
  const size_t pending = state_.notifications.size();
  const size_t registrations = state_.registrations.size();
  std::vector<Launch> launches =
      notifyd::AfterWakeUp(&state_, NowSeconds(), clock_set, zone_changed);
  // A started notification stays in the file until its application has replaced it: a crash of
  // the service meanwhile starts it again rather than never.
  Start(launches);
  if (pending != state_.notifications.size() || registrations != state_.registrations.size()) {
    Persist();
  }
}

void Service::Accept() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!PeerIsSameUser(fd)) {
      Log("refused a connection from another user");
      close(fd);
      continue;
    }
    if (connections_.size() >= kMaxConnections) {
      // The oldest has had the longest to say something; the newest is most likely a live client.
      close(connections_.front().fd);
      connections_.erase(connections_.begin());
    }
    Connection c;
    c.fd = fd;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) c.peer = credentials.pid;
    c.deadline_ms = MonotonicMs() + kRequestBoundMs;
    connections_.push_back(std::move(c));
  }
}

bool Service::ReadFrom(Connection* c) {
  for (;;) {
    size_t wanted = c->data.size() < notify::kHeaderSize
                        ? notify::kHeaderSize - c->data.size()
                        : notify::kHeaderSize + c->expected - c->data.size();
    if (wanted == 0) return Handle(c);
    char buffer[4096];
    ssize_t got = recv(c->fd, buffer, std::min(wanted, sizeof buffer), 0);
    if (got == 0) return false;  // ended early: a truncated request changes nothing
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    c->data.append(buffer, static_cast<size_t>(got));
    if (c->data.size() == notify::kHeaderSize &&
        !notify::ParseHeader(c->data.data(), notify::kMaxPayload, &c->expected)) {
      return false;  // not ours, or more than any request can be
    }
  }
}

// Acts on a whole request and starts its reply; the rest of a long reply (a listing) goes out as
// the client takes it.
bool Service::Handle(Connection* c) {
  notify::Request request;
  if (!notify::DecodeRequest(c->data.substr(notify::kHeaderSize), &request)) return false;
  c->reply = notify::EncodeReply(Apply(request, c->peer));
  c->data.clear();
  c->answering = true;
  c->deadline_ms = MonotonicMs() + kRequestBoundMs;
  return WriteTo(c);
}

bool Service::WriteTo(Connection* c) {
  while (c->sent < c->reply.size()) {
    ssize_t sent = send(c->fd, c->reply.data() + c->sent, c->reply.size() - c->sent,
                        MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN || errno == EINTR;
    c->sent += static_cast<size_t>(sent);
  }
  return false;  // all sent: one reply per connection
}

notify::Reply Service::Apply(const notify::Request& request, pid_t peer) {
  notify::Reply reply;
  State next = state_;
  // A started notification is its process's to end. Another's replacement or removal (a login,
  // the open window, a clock change before the alert has set the next alarm) sets what it asks
  // for, and the started occurrence stays in the service's care under a handle of its own: its
  // process, killed before its ring had sounded, is still started again.
  const OwedPredicate owed = [&](uint32_t handle) {
    return std::any_of(runs_.begin(), runs_.end(), [&](const StartedRun& run) {
      return run.handle == handle && !(peer > 0 && run.pid == peer);
    });
  };
  KeptStarted kept;
  switch (request.op) {
    case notify::Op::kSet: {
      if (request.kind != CNT_CLASSICTIME && request.kind != CNT_TIME) {
        reply.error = ERROR_NOT_SUPPORTED;
        return reply;
      }
      if (!IsValidLocalTime(request.due)) {
        reply.error = ERROR_INVALID_PARAMETER;
        return reply;
      }
      if (!Executable(request.application)) {
        Log("refusing a notification for " + request.application + ": no such program");
        reply.error = ERROR_FILE_NOT_FOUND;
        return reply;
      }
      Notification n;
      n.kind = request.kind;
      n.due_local = request.due;
      n.application = request.application;
      n.arguments = request.arguments;
      reply.handle = SetNotification(&next, n, request.handle, NowSeconds(), owed, &kept);
      break;
    }
    case notify::Op::kClear:
      if (!ClearNotification(&next, request.handle, owed, &kept)) {
        reply.error = ERROR_INVALID_PARAMETER;
        return reply;
      }
      break;
    case notify::Op::kRunAtEvent:
      if (request.event != NOTIFICATION_EVENT_NONE &&
          request.event != NOTIFICATION_EVENT_TIME_CHANGE &&
          request.event != NOTIFICATION_EVENT_TZ_CHANGE) {
        reply.error = ERROR_NOT_SUPPORTED;
        return reply;
      }
      if (request.event != NOTIFICATION_EVENT_NONE && !Executable(request.application)) {
        Log("refusing to register " + request.application + ": no such program");
        reply.error = ERROR_FILE_NOT_FOUND;
        return reply;
      }
      RunAtEvent(&next, request.event, request.application);
      break;
    case notify::Op::kList:
      reply.text = Listing(state_, wakes_machine_);
      return reply;
    case notify::Op::kStop:
      stopping_ = true;
      return reply;
    case notify::Op::kClaimUnwrittenNotice:
      reply.handle = unsaved_ && !unsaved_claimed_ ? 1 : 0;
      if (unsaved_) unsaved_claimed_ = true;
      return reply;
  }
  // A request that changes nothing (the same notification set again) writes nothing: no file
  // and no sync for a login with the alarm already set. An earlier write that failed is tried
  // again all the same, and the caller still learns that the state is not durable.
  const State before = state_;
  state_ = std::move(next);
  if (kept.from != 0) {
    for (StartedRun& run : runs_) {
      if (run.handle == kept.from) run.handle = kept.to;
    }
    Log("notification " + std::to_string(kept.from) + " was started and is replaced by another " +
        "process; the started occurrence stays in care as notification " + std::to_string(kept.to) +
        " until its own process has handled it");
  }
  if (request.op == notify::Op::kSet || request.op == notify::Op::kClear) Released(peer);
  const bool changed = !(state_ == before);
  // Persisted before the answer. When it cannot be, the change holds in memory all the same (an
  // alarm refused would be an alarm lost) and the caller learns why it is not durable.
  if ((changed || unsaved_) && !Persist()) {
    reply.error = unsaved_errno_ == ENOSPC || unsaved_errno_ == EDQUOT
                      ? static_cast<uint32_t>(ERROR_DISK_FULL)
                      : static_cast<uint32_t>(ERROR_WRITE_FAULT);
  }
  return reply;
}

// The state of the instance that ran this one in its place, with its lock and its socket.
bool Service::Resume() {
  HandOver handed;
  const int fd = handover_fd_;
  handover_fd_ = -1;
  if (!ReceiveHandOver(fd, &handed)) {
    Log("the hand-over of the previous instance cannot be read; starting from the state file");
    return false;
  }
  lock_fd_ = handed.lock_fd;
  listen_fd_ = handed.listen_fd;
  socket_path_ = notify::SocketPath();
  state_ = std::move(handed.state);
  const int64_t now_ms = MonotonicMs();
  for (const HandOver::Run& run : handed.runs) {
    runs_.push_back({run.handle, run.pid, run.starts, now_ms + run.retry_in_ms});
  }
  unsaved_ = handed.unsaved;
  unsaved_claimed_ = handed.unsaved_claimed;
  unsaved_errno_ = handed.unsaved_errno;
  if (unsaved_) save_retry_ms_ = now_ms;
  return true;
}

void Service::LookAtSelf() {
  self_look_ms_ = INT64_MAX;
  switch (self_.Look(wakes_machine_)) {
    case SelfWatch::Fate::kSame:
      return;
    case SelfWatch::Fate::kRemoved:
      // Uninstalled: an alarm service nobody can start again must not hold the alarm and its wake
      // timer. The notifications stay in the state file.
      Log("its executable " + self_.path() + " was removed; ending");
      stopping_ = true;
      return;
    case SelfWatch::Fate::kReplaced:
      run_again_ = true;
      return;
  }
}

// Upgraded: the new executable is run in this process, once every open client has had its answer;
// new clients wait in the socket's backlog meanwhile.
void Service::RunAgain() {
  run_again_ = false;
  HandOver handed;
  handed.lock_fd = lock_fd_;
  handed.listen_fd = listen_fd_;
  handed.unsaved = unsaved_;
  handed.unsaved_claimed = unsaved_claimed_;
  handed.unsaved_errno = unsaved_errno_;
  const int64_t now_ms = MonotonicMs();
  for (const StartedRun& run : runs_) {
    handed.runs.push_back({run.handle, run.pid, run.starts,
                           run.pid < 0 ? std::max<int64_t>(0, run.retry_ms - now_ms) : 0});
  }
  handed.state = state_;
  Log("its executable " + self_.path() + " was replaced; running the new one");
  std::fflush(stderr);
  ExecuteInPlace(self_.path(), handed);
  Log("cannot run the new " + self_.path() + ": " + std::strerror(errno) + "; serving on");
}

int Service::Run() {
  const bool resumed = handover_fd_ >= 0 && Resume();
  if (!resumed && !TakeLock()) {
    if (lock_fd_ < 0) return kExitFailed;
    SignalReady(&ready_fd_);  // the running instance serves the starter
    return kExitAlreadyRunning;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGCHLD);  // a started application ended: it is reaped and judged
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  signal_fd_ = signalfd(-1, &stop_signals, SFD_NONBLOCK | SFD_CLOEXEC);
  signal(SIGPIPE, SIG_IGN);

  state_path_ = StateFilePath();
  if (!resumed) {
    // Another user's lines would have this user's service start their program.
    if (const std::string refusal = StateRefusal(state_path_); !refusal.empty()) {
      std::fprintf(stderr, "%s\n", StateRefusalLine(state_path_, refusal).c_str());
      return kExitFailed;
    }
    LoadState(state_path_, &state_);
  }
  RecomputeDue(&state_);
  offset_ns_ = WallToBootOffsetNs();
  offset_taken_ns_ = ClockNs(CLOCK_BOOTTIME);
  inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (signal_fd_ < 0 || inotify_fd_ < 0 || !CreateTimer() || (!resumed && !Listen())) {
    return kExitFailed;
  }
  WatchZone();
  zone_fingerprint_ = ZoneFingerprint();
  runtime_watch_ =
      inotify_add_watch(inotify_fd_, socket_path_.substr(0, socket_path_.rfind('/')).c_str(),
                        IN_ONLYDIR | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF);
  if (!self_.Begin(inotify_fd_)) Log("cannot watch its own executable for an upgrade or removal");
  SignalReady(&ready_fd_);
  if (resumed) {
    Log("running " + self_.path() + " in the place of the previous instance");
    Reap();  // what ended while the executable was changed
    // The file changed again while the old one handed over.
    self_look_ms_ = MonotonicMs() + kSelfSettleMs;
  }

  // What came due while the service could not run: the late rule decides.
  OnWakeUp(false);

  while (!stopping_) {
    ArmTimer();
    // Once the executable was replaced, new clients wait in the backlog for the new one.
    std::vector<pollfd> fds = {{listen_fd_, static_cast<short>(run_again_ ? 0 : POLLIN), 0},
                               {timer_fd_, POLLIN, 0},
                               {inotify_fd_, POLLIN, 0},
                               {signal_fd_, POLLIN, 0}};
    for (const Connection& c : connections_) {
      fds.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
    }
    const int64_t deadline = NextDeadlineMs();
    int timeout = -1;  // nothing open or waiting: sleep until something happens
    if (deadline != INT64_MAX) {
      timeout = static_cast<int>(std::clamp<int64_t>(deadline - MonotonicMs(), 0, 60000));
    }
    int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      Log(std::string("poll: ") + std::strerror(errno));
      return kExitFailed;
    }
    bool child_ended = false;
    if (fds[3].revents) {
      signalfd_siginfo info;
      while (read(signal_fd_, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGCHLD) {
          child_ended = true;
        } else {
          stopping_ = true;
        }
      }
    }
    if (child_ended) Reap();
    Retry();
    if (unsaved_ && MonotonicMs() >= save_retry_ms_) Persist();
    if (fds[1].revents) {
      uint64_t expirations;
      ssize_t ignored = read(timer_fd_, &expirations, sizeof expirations);  // ECANCELED too
      (void)ignored;
    }
    bool zone_event = false;
    if (fds[2].revents) {
      alignas(inotify_event) char buffer[4096];
      ssize_t got;
      while ((got = read(inotify_fd_, buffer, sizeof buffer)) > 0) {
        zone_event = ZoneEventIn(buffer, got) || zone_event;
        if (self_.EventIn(buffer, got)) self_look_ms_ = MonotonicMs() + kSelfSettleMs;
        if (SocketGoneIn(buffer, got)) {
          Log("the socket was removed; ending");
          stopping_ = true;
          socket_gone_ = true;
        }
      }
    }
    OnWakeUp(zone_event);
    if (MonotonicMs() >= self_look_ms_) LookAtSelf();

    // The connections that were open when poll() returned, then new ones.
    int64_t now_ms = MonotonicMs();
    std::vector<Connection> still_open;
    for (size_t i = 0; i < connections_.size(); ++i) {
      Connection& c = connections_[i];
      bool keep = true;
      if (fds[4 + i].revents) keep = c.answering ? WriteTo(&c) : ReadFrom(&c);
      if (keep && now_ms >= c.deadline_ms) keep = false;
      if (keep) {
        still_open.push_back(std::move(c));
      } else {
        close(c.fd);
      }
    }
    connections_ = std::move(still_open);
    if (run_again_ && !stopping_ && connections_.empty()) RunAgain();
    if (fds[0].revents && !run_again_) Accept();
  }
  // The answer to "stop" was sent at once unless its client is slow; it is not waited for.
  // Every change was saved when it was made. Saving again could overwrite what a newer instance
  // in a new runtime folder has written since.
  return kExitStopped;
}

}  // namespace

int RunService(int ready_fd, int handover_fd) {
  Service service(ready_fd, handover_fd);
  return service.Run();
}

}  // namespace alvora::notifyd
