// The sample source of one playback: a wave file or the built-in "DEFAULT" resource.
#pragma once

#include <cstdio>

#include "platform/audio/wave_format.h"
#include "platform/base/types.h"

class WaveSource {
 public:
  WaveSource() = default;
  virtual ~WaveSource();

  int OpenFile(LPCWSTR path);
  int OpenResource(HINSTANCE instance, LPCWSTR name);
  DWORD Read(void* buffer, DWORD count);
  void Close();

  FILE* File = nullptr;
  HGLOBAL Resource = nullptr;
  DWORD Size = 0;
  DWORD Position = 0;
  const BYTE* Data = nullptr;
  WAVEFORMATEX Format{};
  DWORD FromResource = 0;
};
