// SPDX-License-Identifier: GPL-3.0-or-later
// The sample source of one playback: a wave file or the built-in "DEFAULT" resource, read as a
// 44-byte RIFF header followed by the sample data, which runs to the end of the file or resource.
// A file is read whole when it is opened (within the bound of alert/sound_file.h), so that no
// later read of a playback can wait on the file system while the owner's thread refills buffers.
#pragma once

#include "platform/audio/wave_format.h"
#include "platform/base/types.h"

#define WAVE_HEADER_BYTES 44
// The shortest sound that rings: below it a ring is a click (or, for one frame, nothing at all).
#define WAVE_SHORTEST_RING_MS 200

class WaveSource {
 public:
  WaveSource() = default;
  // Releases nothing: an open file stays open until Close.
  virtual ~WaveSource();

  // 1 opened, positioned at the sample data; 0 when the file is not a regular file, cannot be
  // read in time, is too large, holds less than one whole frame after the header, or its header
  // gives a format that cannot be played (see ParseHeader).
  int OpenFile(LPCWSTR path);
  // The same for a resource of type "WAVE"; the resource stays mapped with the module.
  int OpenResource(HINSTANCE instance, LPCWSTR name);
  // Bytes copied into buffer, at most count; 0 at the end of the data or on a read error.
  DWORD Read(void* buffer, DWORD count);
  void Close();

  // Copies the six format fields at offsets 20 to 35 of a 44-byte header into Format. 1 when they
  // describe sound that can be played: at least one channel, a rate and a block alignment above
  // 0, and 8 or 16 bits per sample; 0 otherwise.
  int ParseHeader(const BYTE* header);
  // 1 when the sample data after the header lasts at least that long at the header's rate.
  int LastsAtLeast(DWORD milliseconds) const;

  BYTE* FileBytes = nullptr;  // the whole file of a file source, released by Close
  HGLOBAL Resource = nullptr;
  DWORD Size = 0;              // of the resource or the file
  DWORD Position = 0;          // the read position within them; 44 after opening
  const BYTE* Data = nullptr;  // the resource's first byte, or FileBytes
  WAVEFORMATEX Format{};
  DWORD FromResource = 0;
};
