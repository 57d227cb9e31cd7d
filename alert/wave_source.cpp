// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/wave_source.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "alert/sound_file.h"
#include "platform/base/resource.h"

namespace {

// Serves one playback's wave bytes from memory, whether loaded from a file or held in a module
// resource. Either open call sets Data, Size and Position and has ParseHeader check the format;
// Read then advances Position up to Size. FromResource records whether Close has bytes to free.
WORD Word(const BYTE* at) {
  return static_cast<WORD>(at[0] | (at[1] << 8));
}

DWORD Dword(const BYTE* at) {
  return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) |
         (static_cast<DWORD>(at[2]) << 16) | (static_cast<DWORD>(at[3]) << 24);
}

}  // namespace

WaveSource::~WaveSource() = default;

int WaveSource::ParseHeader(const BYTE* header) {
  Format.wFormatTag = Word(header + 20);
  Format.nChannels = Word(header + 22);
  Format.nSamplesPerSec = Dword(header + 24);
  Format.nAvgBytesPerSec = Dword(header + 28);
  Format.nBlockAlign = Word(header + 32);
  Format.wBitsPerSample = Word(header + 34);
  Format.cbSize = 0;
  if (Format.nChannels == 0 || Format.nSamplesPerSec == 0 || Format.nBlockAlign == 0) return 0;
  return Format.wBitsPerSample == 8 || Format.wBitsPerSample == 16;
}

int WaveSource::LastsAtLeast(DWORD milliseconds) const {
  if (!Data || Size < WAVE_HEADER_BYTES) return 0;
  // The 64-bit products keep sizes above about 4 MB from wrapping when multiplied by 1000. At
  // 44100 Hz with 4-byte frames, 200 ms needs 35280 bytes.
  const uint64_t bytes_per_second =
      static_cast<uint64_t>(Format.nSamplesPerSec) * Format.nBlockAlign;
  return static_cast<uint64_t>(Size - WAVE_HEADER_BYTES) * 1000 >= bytes_per_second * milliseconds;
}

int WaveSource::OpenFile(LPCWSTR path) {
  Close();
  // Close returns early after a resource, so the fields are reset here too.
  FromResource = 0;
  Data = nullptr;
  Size = 0;
  Position = 0;
  DWORD size = 0;
  FileBytes = LoadSoundFile(path, &size);
  if (!FileBytes) return 0;
  Data = FileBytes;
  Size = size;
  Position = WAVE_HEADER_BYTES;
  // A header alone, or less than one frame after it, would make a ring without a sound.
  if (Size < WAVE_HEADER_BYTES || !ParseHeader(Data) ||
      Size - WAVE_HEADER_BYTES < Format.nBlockAlign) {
    Close();
    return 0;
  }
  return 1;
}

int WaveSource::OpenResource(HINSTANCE instance, LPCWSTR name) {
  // Must come before FromResource changes, or Close would skip freeing an earlier file's bytes.
  Close();
  FromResource = 1;
  Resource = nullptr;
  Data = nullptr;
  Size = 0;
  Position = 0;
  HRSRC found = FindResourceW(instance, name, u"WAVE");
  if (!found) return 0;
  Resource = LoadResource(instance, found);
  if (!Resource) return 0;
  Size = SizeofResource(instance, found);
  Data = static_cast<const BYTE*>(Resource);
  Position = WAVE_HEADER_BYTES;
  // The size is tested first so that ParseHeader never reads past a short resource.
  if (Size < WAVE_HEADER_BYTES || !ParseHeader(Data)) {
    Data = nullptr;
    return 0;
  }
  return 1;
}

DWORD WaveSource::Read(void* buffer, DWORD count) {
  if (!Data || Position >= Size) return 0;
  // The check above keeps the subtraction from wrapping. With 100 bytes left, a request for 32768
  // copies 100 and the next returns 0.
  DWORD n = count > Size - Position ? Size - Position : count;
  std::memcpy(buffer, Data + Position, n);
  Position += n;
  return n;
}

void WaveSource::Close() {
  if (FromResource) return;
  std::free(FileBytes);
  FileBytes = nullptr;
  Data = nullptr;
  Size = 0;
  Position = 0;
}
