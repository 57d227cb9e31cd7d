// The process's window socket: other processes of the user list its windows and send to them.
// One thread accepts and reads requests; a send is handed to the window's own thread, which
// answers on the connection when it has handled the message.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/base/paths.h"
#include "platform/window/peer_protocol.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

constexpr int kRequestReadMs = 1000;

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

void AnswerWindows(int fd, const PeerRequest& request) {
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
  if (WriteAll(fd, &header, sizeof header)) WriteAll(fd, records.data(), records.size());
}

// Takes over fd.
void Serve(int fd) {
  PeerRequest request{};
  if (!ReadAll(fd, &request, sizeof request, MonotonicMs() + kRequestReadMs) ||
      request.magic != kPeerMagic) {
    WritePeerReply(fd, kPeerRefused, 0);
    close(fd);
    return;
  }
  switch (request.kind) {
    case kPeerList:
    case kPeerInfo:
      AnswerWindows(fd, request);
      close(fd);
      return;
    case kPeerSend:
    case kPeerRaise: {
      // Checked again here: the peer is the same user, but not necessarily our own code.
      if (request.kind == kPeerSend && !MayCrossProcesses(request.message)) {
        WritePeerReply(fd, kPeerRefused, 0);
        close(fd);
        return;
      }
      HWND window = MakeHandle(SelfProcess(), request.window);
      std::shared_ptr<ThreadQueue> queue;
      auto sent = std::make_shared<SentMessage>();
      sent->kind = request.kind == kPeerSend ? SentMessage::kMessage : SentMessage::kRaise;
      sent->window = window;
      sent->message = request.message;
      sent->wparam = static_cast<WPARAM>(request.wparam);
      sent->lparam = static_cast<LPARAM>(request.lparam);
      sent->reply_fd = fd;
      if (!OwnerOf(window, nullptr, &queue) || !queue->Hand(sent)) {
        sent->reply_fd = -1;
        WritePeerReply(fd, kPeerNoWindow, 0);
        close(fd);
      }
      return;
    }
    default:
      WritePeerReply(fd, kPeerRefused, 0);
      close(fd);
      return;
  }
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
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    unlink(path_.c_str());  // left by an earlier process that had our pid
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path_.c_str(), 0600) != 0 || listen(listen_fd_, 64) != 0) {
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

  void Run() {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ucred peer{};
      socklen_t size = sizeof peer;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
        close(fd);
        continue;
      }
      Serve(fd);
    }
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
