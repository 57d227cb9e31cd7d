// The sample source of one playback: a wave file or the built-in "DEFAULT" resource, read as a
// 44-byte RIFF header followed by the sample data, which runs to the end of the file or resource.
#pragma once

#include <cstdio>

#include "platform/audio/wave_format.h"
#include "platform/base/types.h"

#define WAVE_HEADER_BYTES 44

class WaveSource {
 public:
  WaveSource() = default;
  // Releases nothing: an open file stays open until Close.
  virtual ~WaveSource();

  // 1 opened, positioned at the sample data; 0 when the file cannot be read, is shorter than the
  // header, or its header gives a format that cannot be played (see ParseHeader).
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

  FILE* File = nullptr;
  HGLOBAL Resource = nullptr;
  DWORD Size = 0;
  DWORD Position = 0;
  const BYTE* Data = nullptr;
  WAVEFORMATEX Format{};
  DWORD FromResource = 0;
};
