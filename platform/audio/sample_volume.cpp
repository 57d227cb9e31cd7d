// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/sample_volume.h"

#include <cstring>

namespace alvora {

// Applies the volume sample by sample, with one loop for each sample width and a plain copy when
// every channel in use is at full level.
void ScaleSamples(const BYTE* from, BYTE* to, size_t bytes, const PcmFormat& format, DWORD volume) {
  const int32_t left = static_cast<int32_t>(volume & 0xFFFF);
  const int32_t right = static_cast<int32_t>(volume >> 16);
  const bool stereo = format.channels == 2;
  if (left == 0xFFFF && (!stereo || right == 0xFFFF)) {
    std::memcpy(to, from, bytes);
    return;
  }
  if (format.bits == 8) {
    for (size_t i = 0; i < bytes; ++i) {
      int32_t level = (stereo && (i & 1)) ? right : left;
      int32_t s = static_cast<int32_t>(from[i]) - 128;
      to[i] = static_cast<BYTE>(s * level / 0xFFFF + 128);
    }
    return;
  }
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    int32_t level = (stereo && ((i / 2) & 1)) ? right : left;
    int32_t s = static_cast<int16_t>(static_cast<uint16_t>(from[i] | (from[i + 1] << 8)));
    // The product fits 32 bits even at the extreme: -32768 * 65535 is -2147450880. At level 0x8000
    // a sample of 1000 becomes 32768000 / 65535, which is 500.
    auto scaled = static_cast<uint16_t>(static_cast<int16_t>(s * level / 0xFFFF));
    to[i] = static_cast<BYTE>(scaled & 0xFF);
    to[i + 1] = static_cast<BYTE>(scaled >> 8);
  }
}

}  // namespace alvora
