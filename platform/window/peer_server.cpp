// SPDX-License-Identifier: GPL-3.0-or-later
// The process's window socket: other processes of the user list its windows and send to them.
// One thread accepts and serves every connection at once, none of them waiting for another: a
// client that connects and says nothing (or reads its answer slowly) holds up no one, and is
// dropped when its short bound passes. A send is handed to the window's own thread, which answers
// on the connection when it has handled the message.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <thread>
#include <vector>

#include "platform/base/paths.h"
#include "platform/window/peer_protocol.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

// A client of ours writes its request at once after connecting: this is plenty for it, and short
// enough that idle connections cost nothing but a slot.
constexpr int kRequestReadMs = 500;
// Taking the answer: a list of every window is the longest.
constexpr int kReplyWriteMs = 2000;
// The window thread's reply to a send is one header on an empty socket; the bound only keeps a
// client that never reads from holding that thread.
constexpr int kHandedReplyWriteMs = 1000;
// Connections beyond this drop the oldest unanswered one: the likeliest to be idle.
constexpr size_t kMaxConnections = 256;

void AppendRecord(std::string* out, const Window& w) {
  PeerWindowRecord record{
      HandleSerial(w.handle), w.thread_id,
      static_cast<uint32_t>(std::min<size_t>(w.window_class->name.size(), kPeerMaxTextUnits)),
      static_cast<uint32_t>(std::min<size_t>(w.title.size(), kPeerMaxTextUnits))};
  out->append(reinterpret_cast<const char*>(&record), sizeof record);
  out->append(reinterpret_cast<const char*>(w.window_class->name.data()),
              record.class_units * sizeof(char16_t));
  out->append(reinterpret_cast<const char*>(w.title.data()), record.title_units * sizeof(char16_t));
}

std::string BareReply(PeerStatus status) {
  PeerReplyHeader header{kPeerMagic, status, 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(&header), sizeof header);
}

std::string WindowsReply(const PeerRequest& request) {
  std::string records;
  uint32_t count = 0;
  {
    std::lock_guard guard(WindowLock());
    if (request.kind == kPeerList) {
      for (Window* w : TopLevelLocked()) {
        if (count == kPeerMaxWindows) break;
        AppendRecord(&records, *w);
        ++count;
      }
    } else if (Window* w = LookupLocked(MakeHandle(SelfProcess(), request.window))) {
      AppendRecord(&records, *w);
      count = 1;
    }
  }
  PeerReplyHeader header{kPeerMagic, count || request.kind == kPeerList ? kPeerOk : kPeerNoWindow,
                         0, count, 0};
  return std::string(reinterpret_cast<const char*>(&header), sizeof header) + records;
}

// Hands a send or a raise to the window's thread, which then owns fd. False when there is no
// such window (fd is still the caller's).
bool HandToWindow(int fd, const PeerRequest& request, const std::string& token) {
  // The window's thread writes with an ordinary blocking send, bounded.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval bound{kHandedReplyWriteMs / 1000, (kHandedReplyWriteMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  HWND window = MakeHandle(SelfProcess(), request.window);
  std::shared_ptr<ThreadQueue> queue;
  auto sent = std::make_shared<SentMessage>();
  sent->kind = request.kind == kPeerSend ? SentMessage::kMessage : SentMessage::kRaise;
  sent->window = window;
  sent->message = request.message;
  sent->wparam = static_cast<WPARAM>(request.wparam);
  sent->lparam = static_cast<LPARAM>(request.lparam);
  sent->reply_fd = fd;
  if (request.kind == kPeerRaise) sent->token = token;
  if (OwnerOf(window, nullptr, &queue) && queue->Hand(sent)) return true;
  sent->reply_fd = -1;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return false;
}

// One client: first its request is read, then (unless a window's thread takes the connection
// over) the answer is written; each within its bound.
struct Connection {
  int fd = -1;
  int64_t deadline = 0;
  PeerRequest request{};
  size_t received = 0;
  std::string token;  // a raise's activation token, read after the request
  size_t token_received = 0;
  bool answering = false;
  std::string answer;
  size_t written = 0;

  void Answer(std::string text) {
    answering = true;
    answer = std::move(text);
    written = 0;
    deadline = MonotonicMs() + kReplyWriteMs;
  }
};

enum class Step { kGoOn, kClose, kHandedOver };

// The request is whole: what becomes of it.
Step Decide(Connection* c) {
  const PeerRequest& request = c->request;
  if (request.magic != kPeerMagic) {
    c->Answer(BareReply(kPeerRefused));
    return Step::kGoOn;
  }
  switch (request.kind) {
    case kPeerList:
    case kPeerInfo:
      c->Answer(WindowsReply(request));
      return Step::kGoOn;
    case kPeerSend:
    case kPeerRaise:
      // Checked again here: the peer is the same user, but not necessarily our own code.
      if (request.kind == kPeerSend && !MayCrossProcesses(request.message)) {
        c->Answer(BareReply(kPeerRefused));
        return Step::kGoOn;
      }
      if (HandToWindow(c->fd, request, c->token)) return Step::kHandedOver;
      c->Answer(BareReply(kPeerNoWindow));
      return Step::kGoOn;
    default:
      c->Answer(BareReply(kPeerRefused));
      return Step::kGoOn;
  }
}

// Reads a raise's token after the request, without waiting.
Step ReadToken(Connection* c) {
  for (;;) {
    ssize_t got = recv(c->fd, c->token.data() + c->token_received,
                       c->token.size() - c->token_received, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::kGoOn;
    if (got <= 0) {
      c->Answer(BareReply(kPeerRefused));
      return Step::kGoOn;
    }
    c->token_received += static_cast<size_t>(got);
    if (c->token_received == c->token.size()) return Decide(c);
  }
}

// Reads what the client has sent so far, without waiting.
Step ReadSome(Connection* c) {
  if (c->received == sizeof c->request) return ReadToken(c);
  char* at = reinterpret_cast<char*>(&c->request) + c->received;
  for (;;) {
    ssize_t got = recv(c->fd, at, sizeof c->request - c->received, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::kGoOn;
    if (got <= 0) {
      // It gave up on a request it never finished: told so, in case it still reads.
      c->Answer(BareReply(kPeerRefused));
      return Step::kGoOn;
    }
    c->received += static_cast<size_t>(got);
    if (c->received == sizeof c->request) {
      if (c->request.magic == kPeerMagic && c->request.kind == kPeerRaise &&
          c->request.message > 0) {
        if (c->request.message > kPeerMaxTokenBytes) {
          c->Answer(BareReply(kPeerRefused));
          return Step::kGoOn;
        }
        c->token.resize(c->request.message);
        return ReadToken(c);
      }
      return Decide(c);
    }
    at += got;
  }
}

Step WriteSome(Connection* c) {
  while (c->written < c->answer.size()) {
    ssize_t done = send(c->fd, c->answer.data() + c->written, c->answer.size() - c->written,
                        MSG_NOSIGNAL | MSG_DONTWAIT);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::kGoOn;
    if (done <= 0) return Step::kClose;
    c->written += static_cast<size_t>(done);
  }
  return Step::kClose;
}

class PeerServer {
 public:
  ~PeerServer() { Stop(); }

  void Start() {
    std::lock_guard guard(lock_);
    if (started_) return;
    started_ = true;
    path_ = PeerSocketPath(SelfProcess());
    sockaddr_un address{};
    if (path_.empty() || path_.size() >= sizeof address.sun_path) return;
    if (pipe2(stop_, O_CLOEXEC) != 0) return;
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    unlink(path_.c_str());  // left by an earlier process that had our pid
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path_.c_str(), 0600) != 0 || listen(listen_fd_, SOMAXCONN) != 0) {
      close(listen_fd_);
      listen_fd_ = -1;
      return;
    }
    owner_ = getpid();
    thread_ = std::thread([this] { Run(); });
  }

 private:
  void Stop() {
    // A forked child has the object but not the thread.
    if (!thread_.joinable() || getpid() != owner_) return;
    char stop = 1;
    (void)!write(stop_[1], &stop, 1);
    thread_.join();
    close(listen_fd_);
    unlink(path_.c_str());
  }

  void AcceptAll(std::list<Connection>* connections) {
    for (;;) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if ((errno == EMFILE || errno == ENFILE) && !connections->empty()) {
          // Out of descriptors: the oldest unanswered client makes way, as beyond the limit.
          close(connections->front().fd);
          connections->pop_front();
          continue;
        }
        return;  // none left
      }
      ucred peer{};
      socklen_t size = sizeof peer;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
        close(fd);
        continue;
      }
      if (connections->size() >= kMaxConnections) {
        close(connections->front().fd);
        connections->pop_front();
      }
      Connection c;
      c.fd = fd;
      c.deadline = MonotonicMs() + kRequestReadMs;
      connections->push_back(std::move(c));
    }
  }

  void Run() {
    std::list<Connection> connections;  // oldest first
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign({{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}});
      int64_t next_deadline = -1;
      for (const Connection& c : connections) {
        fds.push_back({c.fd, static_cast<short>(c.answering ? POLLOUT : POLLIN), 0});
        if (next_deadline < 0 || c.deadline < next_deadline) next_deadline = c.deadline;
      }
      int wait = next_deadline < 0
                     ? -1
                     : static_cast<int>(std::max<int64_t>(0, next_deadline - MonotonicMs()));
      if (poll(fds.data(), fds.size(), wait) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents) break;
      // Connections first, by their place in this round's list; new ones join the next round.
      const int64_t now = MonotonicMs();
      size_t index = 2;
      for (auto it = connections.begin(); it != connections.end(); ++index) {
        Connection& c = *it;
        Step step = Step::kGoOn;
        if (fds[index].revents && !c.answering) step = ReadSome(&c);
        // An answer is written as soon as there is one: the socket almost always takes it whole.
        if (step == Step::kGoOn && c.answering) step = WriteSome(&c);
        if (step == Step::kGoOn && now >= c.deadline) {
          if (c.answering) {
            step = Step::kClose;
          } else {
            c.Answer(BareReply(kPeerRefused));  // too slow: told so, best effort
            step = WriteSome(&c);
            if (step == Step::kGoOn) step = Step::kClose;
          }
        }
        if (step == Step::kClose) close(c.fd);
        it = step == Step::kGoOn ? std::next(it) : connections.erase(it);
      }
      if (fds[0].revents) AcceptAll(&connections);
    }
    for (Connection& c : connections) close(c.fd);
  }

  std::mutex lock_;
  bool started_ = false;
  std::string path_;
  int listen_fd_ = -1;
  int stop_[2] = {-1, -1};
  pid_t owner_ = 0;
  std::thread thread_;
};

PeerServer server;

}  // namespace

void EnsurePeerServer() {
  server.Start();
}

std::string PeerSocketPath(uint32_t process) {
  std::string folder = RuntimeDir();
  if (folder.empty()) return {};
  return folder + "/wnd-" + std::to_string(process);
}

bool MayCrossProcesses(UINT message) {
  return message == WM_NULL || message == WM_CLOSE || message == WM_COMMAND ||
         (message >= WM_APP && message <= 0xBFFF);
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t done = send(fd, at, size, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    at += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size, int64_t deadline_ms) {
  char* at = static_cast<char*>(data);
  while (size > 0) {
    int64_t left = deadline_ms - MonotonicMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t got = recv(fd, at, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WritePeerReply(int fd, PeerStatus status, LRESULT result) {
  // The result is the platform's 32-bit LRESULT: cut here, sign-extended on the way.
  PeerReplyHeader header{kPeerMagic, status, static_cast<int32_t>(result), 0, 0};
  return WriteAll(fd, &header, sizeof header);
}

}  // namespace alvora
