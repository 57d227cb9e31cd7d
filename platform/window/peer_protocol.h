// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/window only: what goes over a process's window socket ($RUNTIME/wnd-<pid>).
// One request per connection; the peer answers and closes. Both ends are processes of the same
// user on the same machine (checked with SO_PEERCRED), so the records travel in host order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace alvora {

constexpr uint32_t kPeerMagic = 0x444e5741;  // "AWND"

enum PeerRequestKind : uint32_t {
  kPeerList = 1,   // the top-level windows of the process
  kPeerInfo = 2,   // one window, top-level or not
  kPeerSend = 3,   // a message to a window; answered when its thread has handled it
  kPeerRaise = 4,  // SetForegroundWindow on the window's thread; message is the length of the
                   // activation token that follows the request (0: none)
};

enum PeerStatus : uint32_t {
  kPeerOk = 0,
  kPeerNoWindow = 1,
  kPeerRefused = 2,  // a message that may not cross, or a garbled request
};

struct PeerRequest {
  uint32_t magic;
  uint32_t kind;
  uint32_t window;  // the serial half of the HWND
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
};

struct PeerReplyHeader {
  uint32_t magic;
  uint32_t status;
  int64_t result;  // a send's result, sign-extended from 32 bits
  uint32_t count;  // window records that follow
  uint32_t reserved;
};

struct PeerWindowRecord {
  uint32_t window;
  uint32_t thread;
  uint32_t class_units;  // UTF-16 units of the class name, then of the title, follow
  uint32_t title_units;
};

constexpr uint32_t kPeerMaxTextUnits = 4096;
// The longest activation token taken (compositors' tokens are a few dozen characters).
constexpr uint32_t kPeerMaxTokenBytes = 1024;
constexpr uint32_t kPeerMaxWindows = 4096;

// The socket's path for a process; empty when the runtime folder is not usable.
std::string PeerSocketPath(uint32_t process);

// Writes a bare reply (no window records). Never raises SIGPIPE.
bool WritePeerReply(int fd, PeerStatus status, LRESULT result);
bool WriteAll(int fd, const void* data, size_t size);
// Reads exactly `size` bytes before the deadline (milliseconds of a monotonic clock, see
// MonotonicMs); false on end of file, error or time-out.
bool ReadAll(int fd, void* data, size_t size, int64_t deadline_ms);
int64_t MonotonicMs();

}  // namespace alvora
