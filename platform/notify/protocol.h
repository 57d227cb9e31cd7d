// SPDX-License-Identifier: GPL-3.0-or-later
// The wire format between the notification calls and alvora-notifyd, and the per-user places
// both sides agree on. One request and one reply per connection.
//
// A frame is the magic "ALVN" (4 bytes), the payload length (32-bit little-endian, at most
// kMaxPayload) and the payload. Integers are little-endian; a text is its byte length (32-bit, at
// most kMaxText) and that many UTF-8 bytes with no NUL among them. Anything else is malformed: the
// service closes the connection without acting on it.
#pragma once

#include <cstdint>
#include <string>

namespace alvora::notify {

inline constexpr uint32_t kMagic = 0x4E564C41;  // "ALVN" in memory order
inline constexpr uint32_t kHeaderSize = 8;
inline constexpr uint32_t kMaxPayload = 16 * 1024;
inline constexpr uint32_t kMaxText = 4096;
// Replies carry the listing, which may be longer than any request.
inline constexpr uint32_t kMaxReplyPayload = 8 * 1024 * 1024;

enum class Op : uint8_t {
  kSet = 1,         // handle to replace (0: none), kind, due local time, application, arguments
  kClear = 2,       // handle
  kRunAtEvent = 3,  // event, application
  kList = 4,        // nothing; the reply's text is the listing
  kStop = 5,        // nothing; the service answers, then ends
  // nothing; the reply's handle is 1 for the first caller that asks while the state is unwritten
  // (once in each such spell), else 0
  kClaimUnwrittenNotice = 6,
};

// A wall-clock reading in the service's time zone, to the second.
struct LocalTime {
  int32_t year = 0;
  int32_t month = 0;  // 1 = January
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  bool operator==(const LocalTime&) const = default;
};

struct Request {
  Op op = Op::kList;
  uint32_t handle = 0;
  uint32_t kind = 0;  // CNT_CLASSICTIME or CNT_TIME
  LocalTime due;
  int32_t event = 0;
  std::string application;  // an absolute POSIX path
  std::string arguments;
};

struct Reply {
  uint32_t error = 0;  // 0, or the platform error code the call reports
  uint32_t handle = 0;
  std::string text;
};

// Whole frames, header included.
std::string EncodeRequest(const Request& request);
std::string EncodeReply(const Reply& reply);
// The payload of a frame. False for anything that is not exactly one well-formed record.
bool DecodeRequest(const std::string& payload, Request* request);
bool DecodeReply(const std::string& payload, Reply* reply);
// The payload length the header announces; false when the magic is wrong or the length is over
// the limit.
bool ParseHeader(const char* header, uint32_t limit, uint32_t* length);

// $XDG_RUNTIME_DIR/alvora/notifyd.socket and its lock; empty when the runtime folder is unsafe.
std::string SocketPath();
std::string LockPath();

}  // namespace alvora::notify
