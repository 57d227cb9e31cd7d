// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer: arbitrary bytes as a frame sent to alvora-notifyd: the header, then the payload
// through the request decoder (and the reply decoder, which the client runs on the service's
// answer). A request that decodes must encode to a frame that decodes to the same request.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/notify/protocol.h"

using alvora::notify::Request;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  if (size >= alvora::notify::kHeaderSize) {
    uint32_t length = 0;
    if (alvora::notify::ParseHeader(bytes, alvora::notify::kMaxPayload, &length) &&
        length > alvora::notify::kMaxPayload) {
      std::abort();
    }
  }
  std::string payload(bytes, size);
  Request request;
  if (alvora::notify::DecodeRequest(payload, &request)) {
    std::string frame = alvora::notify::EncodeRequest(request);
    uint32_t length = 0;
    if (!alvora::notify::ParseHeader(frame.data(), alvora::notify::kMaxPayload, &length) ||
        length != frame.size() - alvora::notify::kHeaderSize) {
      std::abort();
    }
    Request again;
    if (!alvora::notify::DecodeRequest(frame.substr(alvora::notify::kHeaderSize), &again) ||
        again.op != request.op || again.handle != request.handle || again.kind != request.kind ||
        !(again.due == request.due) || again.event != request.event ||
        again.application != request.application || again.arguments != request.arguments) {
      std::abort();
    }
  }
  alvora::notify::Reply reply;
  alvora::notify::DecodeReply(payload, &reply);
  return 0;
}
