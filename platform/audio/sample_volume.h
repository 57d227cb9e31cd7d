// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/audio: the volume word applied to PCM samples on their way to the device.
#pragma once

#include <cstddef>

#include "platform/audio/pcm_device.h"
#include "platform/base/types.h"

namespace alvora {

// Copies `bytes` (whole frames) from `from` to `to`, each sample scaled by its channel's half of
// the volume word (low word: left, or the only channel; high word: right) as level × v / 0xFFFF,
// truncated towards zero around the silence level (0 for 16-bit signed, 128 for 8-bit unsigned).
// 0xFFFF leaves a sample as it is, 0 makes it silence.
void ScaleSamples(const BYTE* from, BYTE* to, size_t bytes, const PcmFormat& format, DWORD volume);

}  // namespace alvora
