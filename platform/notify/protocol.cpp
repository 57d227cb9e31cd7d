// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify/protocol.h"

#include <cstring>

#include "platform/base/paths.h"

namespace alvora::notify {
namespace {

// Shifts the value instead of copying its memory, so the lowest byte goes out first whatever the
// host's byte order: 0x00000102 becomes 02 01 00 00. Reader::U32 and ParseHeader rely on this
// order.
void PutU32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(value >> shift));
}

void PutText(std::string* out, const std::string& text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out->append(text);
}

// The length counts the payload alone, not the eight header bytes, so what ParseHeader returns is
// exactly what is still to be read. No limit is applied here; the reading side applies its own.
std::string Frame(const std::string& payload) {
  std::string frame;
  PutU32(&frame, kMagic);
  PutU32(&frame, static_cast<uint32_t>(payload.size()));
  return frame + payload;
}

// Bounds-checked reading of a payload; any shortfall makes the whole record malformed.
class Reader {
 public:
  explicit Reader(const std::string& data) : data_(data) {}

  bool U8(uint8_t* value) {
    if (at_ + 1 > data_.size()) return false;
    *value = static_cast<uint8_t>(data_[at_++]);
    return true;
  }
  bool U32(uint32_t* value) {
    // Checked before any byte is touched, so a failed read leaves both at_ and *value as they
    // were.
    if (at_ + 4 > data_.size()) return false;
    uint32_t result = 0;
    // Goes from the last byte down, so the last one ends up most significant: 02 01 00 00 gives 0,
    // 0, 1, then 0x102. Without the cast to uint8_t a byte from 0x80 up could be sign-extended and
    // spoil the higher bits.
    for (int i = 3; i >= 0; --i) result = (result << 8) | static_cast<uint8_t>(data_[at_ + i]);
    at_ += 4;
    *value = result;
    return true;
  }
  bool I32(int32_t* value) {
    uint32_t raw = 0;
    if (!U32(&raw)) return false;
    *value = static_cast<int32_t>(raw);
    return true;
  }
  bool Text(std::string* value, uint32_t limit) {
    uint32_t length = 0;
    // The limit comes before the sum, so a huge announced length is turned away before it is added
    // to at_ or used for a copy.
    if (!U32(&length) || length > limit || at_ + length > data_.size()) return false;
    value->assign(data_, at_, length);
    at_ += length;
    // By now *value is already filled, even when a NUL makes the result false. The decoders
    // therefore read into a local record and hand it over only on success.
    return value->find('\0') == std::string::npos;
  }
  bool AtEnd() const { return at_ == data_.size(); }

 private:
  // A reference, not a copy: the payload must outlive the Reader and stay unchanged while it is
  // read.
  const std::string& data_;
  size_t at_ = 0;
};

}  // namespace

std::string EncodeRequest(const Request& request) {
  std::string payload;
  payload.push_back(static_cast<char>(request.op));
  switch (request.op) {
    case Op::kSet:
      PutU32(&payload, request.handle);
      PutU32(&payload, request.kind);
      // The wire carries no field names, so this order must stay the same as the order of reads in
      // DecodeRequest.
      for (int32_t field : {request.due.year, request.due.month, request.due.day, request.due.hour,
                            request.due.minute, request.due.second}) {
        PutU32(&payload, static_cast<uint32_t>(field));
      }
      PutText(&payload, request.application);
      PutText(&payload, request.arguments);
      break;
    case Op::kClear:
      PutU32(&payload, request.handle);
      break;
    case Op::kRunAtEvent:
      PutU32(&payload, static_cast<uint32_t>(request.event));
      PutText(&payload, request.application);
      break;
    case Op::kList:
    case Op::kStop:
    case Op::kClaimUnwrittenNotice:
      break;
  }
  return Frame(payload);
}

bool DecodeRequest(const std::string& payload, Request* request) {
  Reader in(payload);
  uint8_t op = 0;
  if (!in.U8(&op)) return false;
  Request out;
  // An unknown op byte matches no case below, so ok stays false and the request is refused.
  out.op = static_cast<Op>(op);
  bool ok = false;
  switch (out.op) {
    case Op::kSet:
      ok = in.U32(&out.handle) && in.U32(&out.kind) && in.I32(&out.due.year) &&
           in.I32(&out.due.month) && in.I32(&out.due.day) && in.I32(&out.due.hour) &&
           in.I32(&out.due.minute) && in.I32(&out.due.second) &&
           in.Text(&out.application, kMaxText) && in.Text(&out.arguments, kMaxText);
      break;
    case Op::kClear:
      ok = in.U32(&out.handle);
      break;
    case Op::kRunAtEvent:
      ok = in.I32(&out.event) && in.Text(&out.application, kMaxText);
      break;
    case Op::kList:
    case Op::kStop:
    case Op::kClaimUnwrittenNotice:
      ok = true;
      break;
  }
  // Bytes left over after the last field also make the record malformed, and *request is then left
  // untouched.
  if (!ok || !in.AtEnd()) return false;
  *request = std::move(out);
  return true;
}

std::string EncodeReply(const Reply& reply) {
  std::string payload;
  PutU32(&payload, reply.error);
  PutU32(&payload, reply.handle);
  PutText(&payload, reply.text);
  return Frame(payload);
}

bool DecodeReply(const std::string& payload, Reply* reply) {
  Reader in(payload);
  Reply out;
  // The text may be as long as a whole reply payload, not just kMaxText, because it can hold the
  // listing.
  if (!in.U32(&out.error) || !in.U32(&out.handle) || !in.Text(&out.text, kMaxReplyPayload) ||
      !in.AtEnd()) {
    return false;
  }
  *reply = std::move(out);
  return true;
}

// The caller must supply at least kHeaderSize bytes. *length is written only when the header is
// accepted.
bool ParseHeader(const char* header, uint32_t limit, uint32_t* length) {
  uint32_t magic = 0;
  uint32_t size = 0;
  for (int i = 3; i >= 0; --i) {
    magic = (magic << 8) | static_cast<uint8_t>(header[i]);
    size = (size << 8) | static_cast<uint8_t>(header[4 + i]);
  }
  if (magic != kMagic || size > limit) return false;
  *length = size;
  return true;
}

std::string SocketPath() {
  std::string dir = RuntimeDir();
  // An empty folder stays empty instead of turning into a path at the file system's root;
  // ConnectToService reports it as EPERM.
  return dir.empty() ? dir : dir + "/notifyd.socket";
}

std::string LockPath() {
  std::string dir = RuntimeDir();
  return dir.empty() ? dir : dir + "/notifyd.lock";
}

}  // namespace alvora::notify
