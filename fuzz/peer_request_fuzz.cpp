// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer: arbitrary bytes sent to this process's window socket, as another process of the user
// (or something posing as one) would send them, and the answer read back through the window
// records' reader's rules. The socket's server thread decodes the request; a send is handed to
// the window's thread, which is this one, pumping messages while it waits for the answer. Every
// connection must be answered with a well-formed reply within the server's bounds.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/window/message.h"
#include "platform/window/peer_protocol.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace {

HWND target;
std::string socket_path;

LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) return static_cast<LRESULT>(wParam ^ static_cast<WPARAM>(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

int Connect() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::abort();
  }
  return fd;
}

// Reads what the server sends until it closes, pumping this thread's messages meanwhile.
std::string ReadAnswer(int fd) {
  std::string answer;
  int64_t deadline = alvora::MonotonicMs() + 5000;
  for (;;) {
    if (alvora::MonotonicMs() > deadline) std::abort();  // an answer that never comes
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5) <= 0) continue;
    char chunk[4096];
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return answer;
    answer.append(chunk, static_cast<size_t>(got));
  }
}

void CheckAnswer(const std::string& answer) {
  alvora::PeerReplyHeader header{};
  if (answer.size() < sizeof header) std::abort();
  std::memcpy(&header, answer.data(), sizeof header);
  if (header.magic != alvora::kPeerMagic || header.status > alvora::kPeerRefused ||
      header.count > alvora::kPeerMaxWindows) {
    std::abort();
  }
  size_t at = sizeof header;
  for (uint32_t i = 0; i < header.count; ++i) {
    alvora::PeerWindowRecord record{};
    if (answer.size() - at < sizeof record) std::abort();
    std::memcpy(&record, answer.data() + at, sizeof record);
    if (record.class_units > alvora::kPeerMaxTextUnits ||
        record.title_units > alvora::kPeerMaxTextUnits) {
      std::abort();
    }
    at += sizeof record + (record.class_units + record.title_units) * sizeof(char16_t);
    if (at > answer.size()) std::abort();
  }
  if (at != answer.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char pattern[] = "/tmp/alvora-fuzz-XXXXXX";
  std::string home = mkdtemp(pattern);
  setenv("HOME", home.c_str(), 1);
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(name, home.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = TargetProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = u"PeerFuzzTarget";
  RegisterClassW(&window_class);
  target = CreateWindowExW(0, u"PeerFuzzTarget", u"Peer fuzz", WS_DISABLED, 0, 0, 1, 1, nullptr,
                           nullptr, window_class.hInstance, nullptr);
  if (!target) std::abort();
  socket_path = alvora::PeerSocketPath(alvora::SelfProcess());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  // The first byte's low bit aims a whole request at the one window there is, so that sends and
  // raises reach a window's thread and not only the "no window" answer.
  alvora::PeerRequest request{};
  if (bytes.size() >= sizeof request && (bytes[0] & 1)) {
    std::memcpy(&request, bytes.data(), sizeof request);
    request.magic = alvora::kPeerMagic;
    request.window = alvora::HandleSerial(target);
    std::memcpy(bytes.data(), &request, sizeof request);
  }
  int fd = Connect();
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t done = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (done <= 0) break;  // the server answered a whole request and closed
    sent += static_cast<size_t>(done);
  }
  shutdown(fd, SHUT_WR);
  CheckAnswer(ReadAnswer(fd));
  close(fd);
  return 0;
}
