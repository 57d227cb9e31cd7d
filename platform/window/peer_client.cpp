// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching the windows of the user's other processes through their window sockets.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/window/activation_token.h"
#include "platform/window/peer_protocol.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

// A compositor answers a token request at once; one that does not leaves the raise without.
constexpr int kActivationTokenBoundMs = 1000;

// A connected socket to the process, checked to be of the same user and that very process;
// -1 when it is gone. The socket file of a process that died is removed on the way.
int ConnectPeer(uint32_t process) {
  std::string path = PeerSocketPath(process);
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    // Refused can also mean the peer is between bind and listen: only a dead pid's file goes.
    if (error == ECONNREFUSED && kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH) {
      unlink(path.c_str());
    }
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid() ||
      static_cast<uint32_t>(peer.pid) != process) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits until the peer's answer can be read. A thread that sends keeps handling what is sent to
// it meanwhile, so that two processes sending to each other (a handler that asks back) do not
// lock each other up until the bound.
bool AwaitAnswer(int fd, int64_t deadline, bool serve_own_queue) {
  constexpr int kSliceMs = 5;
  for (;;) {
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready =
        poll(&p, 1, static_cast<int>(serve_own_queue ? std::min<int64_t>(left, kSliceMs) : left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    if (serve_own_queue) HandleSentMessages(*CurrentQueue());
  }
}

// Sends the request and reads the reply header. Sets *timed_out when the peer did not answer in
// time (as opposed to being gone).
int Ask(uint32_t process, const PeerRequest& request, int timeout_ms, PeerReplyHeader* header,
        bool* timed_out, const std::string& tail = std::string()) {
  *timed_out = false;
  int fd = ConnectPeer(process);
  if (fd < 0) return -1;
  int64_t deadline = MonotonicMs() + timeout_ms;
  if (!WriteAll(fd, &request, sizeof request) ||
      (!tail.empty() && !WriteAll(fd, tail.data(), tail.size()))) {
    close(fd);
    return -1;
  }
  bool serve = request.kind == kPeerSend || request.kind == kPeerRaise;
  if (!AwaitAnswer(fd, deadline, serve) || !ReadAll(fd, header, sizeof *header, deadline) ||
      header->magic != kPeerMagic) {
    *timed_out = MonotonicMs() >= deadline;
    close(fd);
    return -1;
  }
  return fd;
}

bool ReadRecords(int fd, uint32_t process, uint32_t count, int64_t deadline,
                 std::vector<PeerWindowInfo>* out) {
  if (count > kPeerMaxWindows) return false;
  for (uint32_t i = 0; i < count; ++i) {
    PeerWindowRecord record{};
    if (!ReadAll(fd, &record, sizeof record, deadline) || record.class_units > kPeerMaxTextUnits ||
        record.title_units > kPeerMaxTextUnits) {
      return false;
    }
    PeerWindowInfo info;
    info.window = MakeHandle(process, record.window);
    info.process = process;
    info.thread = record.thread;
    info.class_name.resize(record.class_units);
    info.title.resize(record.title_units);
    if (!ReadAll(fd, info.class_name.data(), record.class_units * sizeof(char16_t), deadline) ||
        !ReadAll(fd, info.title.data(), record.title_units * sizeof(char16_t), deadline)) {
      return false;
    }
    out->push_back(std::move(info));
  }
  return true;
}

std::vector<PeerWindowInfo> AskWindows(uint32_t process, PeerRequestKind kind, uint32_t window,
                                       int bound_ms = kPeerLookupTimeoutMs,
                                       bool* timed_out = nullptr) {
  std::vector<PeerWindowInfo> windows;
  PeerRequest request{kPeerMagic, kind, window, 0, 0, 0};
  PeerReplyHeader header{};
  bool late = false;
  int64_t deadline = MonotonicMs() + bound_ms;
  int fd = Ask(process, request, bound_ms, &header, &late);
  if (timed_out) *timed_out = late;
  if (fd < 0) return windows;
  if (header.status != kPeerOk || !ReadRecords(fd, process, header.count, deadline, &windows)) {
    if (timed_out) *timed_out = MonotonicMs() >= deadline;
    windows.clear();
  }
  close(fd);
  return windows;
}

std::vector<uint32_t> PeerProcesses() {
  std::vector<uint32_t> processes;
  std::string folder = RuntimeDir();
  if (folder.empty()) return processes;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return processes;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, "wnd-", 4) != 0 || !name[4]) continue;
    char* end = nullptr;
    unsigned long pid = std::strtoul(name + 4, &end, 10);
    if (*end || pid == 0 || pid > 0xffffffffu || pid == SelfProcess()) continue;
    processes.push_back(static_cast<uint32_t>(pid));
  }
  closedir(dir);
  return processes;
}

}  // namespace

bool SendToPeer(HWND window, UINT message, WPARAM wparam, LPARAM lparam, int timeout_ms,
                LRESULT* result) {
  if (!MayCrossProcesses(message)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  PeerRequest request{kPeerMagic,
                      kPeerSend,
                      HandleSerial(window),
                      message,
                      static_cast<uint64_t>(wparam),
                      static_cast<int64_t>(lparam)};
  PeerReplyHeader header{};
  bool timed_out = false;
  int fd = Ask(HandleProcess(window), request, timeout_ms, &header, &timed_out);
  if (fd < 0) {
    SetLastError(timed_out ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  close(fd);
  if (header.status != kPeerOk) {
    SetLastError(header.status == kPeerRefused ? ERROR_NOT_SUPPORTED : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *result = static_cast<LRESULT>(static_cast<int32_t>(header.result));
  return true;
}

std::string LauncherActivationToken() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return std::string();
}

bool RaisePeerWindow(HWND window) {
  // On Wayland only a window that shows a token may take the front: the one the launcher gave
  // this process goes with the request, and the peer activates with it. Started without one (a
  // terminal, sway's exec), the process asks the compositor for a token of its own: it brings no
  // focus past the compositor's rules, but the window is marked as wanting attention.
  std::string token = LauncherActivationToken();
  if (token.empty()) token = RequestActivationToken(kActivationTokenBoundMs);
  if (token.size() > kPeerMaxTokenBytes) token.clear();
  PeerRequest request{
      kPeerMagic, kPeerRaise, HandleSerial(window), static_cast<uint32_t>(token.size()), 0, 0};
  PeerReplyHeader header{};
  bool timed_out = false;
  int fd = Ask(HandleProcess(window), request, kPeerTimeoutMs, &header, &timed_out, token);
  if (fd < 0) return false;
  close(fd);
  return header.status == kPeerOk;
}

bool QueryPeerWindow(HWND window, PeerWindowInfo* info) {
  auto found = AskWindows(HandleProcess(window), kPeerInfo, HandleSerial(window));
  if (found.size() != 1) return false;
  *info = std::move(found.front());
  return true;
}

std::vector<PeerWindowInfo> ListPeerWindows() {
  std::vector<PeerWindowInfo> all;
  for (uint32_t process : PeerProcesses()) {
    auto windows = AskWindows(process, kPeerList, 0);
    all.insert(all.end(), windows.begin(), windows.end());
  }
  return all;
}

std::vector<PeerWindowInfo> ListProcessWindows(uint32_t process, int bound_ms, bool* timed_out) {
  return AskWindows(process, kPeerList, 0, bound_ms, timed_out);
}

std::vector<uint32_t> ListPeerProcesses() {
  return PeerProcesses();
}

}  // namespace alvora
