// SPDX-License-Identifier: GPL-3.0-or-later
// The wave format record as the program fills it from a RIFF header, and the buffer header the
// program queues at a wave-out device.
#pragma once

#include "platform/base/types.h"

#define WAVE_FORMAT_PCM 1

#pragma pack(push, 2)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;

// The program lays eight of these out in one block at 32-byte strides, so the header is 32 bytes
// on this 64-bit build. The platform's record ends in two fields of the driver's own (a queue link
// and a reserved word); this layer keeps its queue elsewhere and leaves them out.
struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;  // written by the device's thread: read it with std::atomic_ref
  DWORD dwLoops;
};
typedef WAVEHDR* LPWAVEHDR;
static_assert(sizeof(WAVEHDR) == 32, "the program's buffer block relies on 32-byte headers");

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u
