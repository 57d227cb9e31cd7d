// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/wave_player.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "alert/alert_state.h"
#include "alert/sound_file.h"
#include "core/app_state.h"
#include "core/window_messages.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/window/message.h"

namespace {

// The counters are plain volatile LONG so that AppState can be cleared by assignment; the owner
// thread and the device's callback thread meet on them through atomic_ref.
std::atomic_ref<LONG> Shared(volatile LONG& field) {
  return std::atomic_ref<LONG>(const_cast<LONG&>(field));
}

std::atomic_ref<BYTE*> SharedBlock() {
  return std::atomic_ref<BYTE*>(App.WaveBlock);
}

// Whether header is one of the block's headers (a device left hanging by StopWave may still hand
// back one of an earlier block).
bool InBlock(const BYTE* block, uintptr_t header) {
  const auto start = reinterpret_cast<uintptr_t>(block);
  return block && header >= start && header < start + WAVE_BUFFER_COUNT * sizeof(WAVEHDR) &&
         (header - start) % sizeof(WAVEHDR) == 0;
}

// The device's thread sets the flags of a header it hands back.
DWORD HeaderFlags(WAVEHDR* header) {
  return std::atomic_ref<DWORD>(header->dwFlags).load();
}

WAVEHDR* Headers() {
  return reinterpret_cast<WAVEHDR*>(App.WaveBlock);
}

// The blocks of devices that hung in a stop, for the life of the process (never destroyed: a
// device may still write into one while the process exits).
std::vector<BYTE*>& LeftToHungDevices() {
  static auto* blocks = new std::vector<BYTE*>();
  return *blocks;
}

}  // namespace

BYTE* AllocateWaveBuffers() {
  auto* block = static_cast<BYTE*>(std::calloc(1, WAVE_BLOCK_BYTES));
  if (!block) return nullptr;
  auto* headers = reinterpret_cast<WAVEHDR*>(block);
  BYTE* data = block + WAVE_BUFFER_COUNT * sizeof(WAVEHDR);
  for (int i = 0; i < WAVE_BUFFER_COUNT; ++i) {
    headers[i].lpData = reinterpret_cast<LPSTR>(data + i * WAVE_BUFFER_BYTES);
  }
  return block;
}

namespace {

// The result of the last buffer the device refused to take, MMSYSERR_NOERROR while it takes them.
MMRESULT refused = MMSYSERR_NOERROR;

}  // namespace

BOOL RefillWaveBuffers() {
  while (Shared(App.FreeBuffers).load() > 0) {
    WAVEHDR* header = &Headers()[Shared(App.NextBuffer).load()];
    if (HeaderFlags(header) & WHDR_PREPARED) {
      waveOutUnprepareHeader(App.WaveDevice, header, sizeof(WAVEHDR));
    }
    DWORD read = Alert.SoundSource.Read(header->lpData, WAVE_BUFFER_BYTES);
    if (read == 0) return TRUE;
    header->dwBufferLength = read;
    // A buffer the device does not take never comes back: it is not counted as queued, and
    // nothing more is queued (the playback ends once those queued are back).
    MMRESULT result = waveOutPrepareHeader(App.WaveDevice, header, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR) {
      result = waveOutWrite(App.WaveDevice, header, sizeof(WAVEHDR));
      if (result != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(App.WaveDevice, header, sizeof(WAVEHDR));
      }
    }
    if (result != MMSYSERR_NOERROR) {
      refused = result;
      return TRUE;
    }
    EnterCriticalSection(&App.WaveLock);
    Shared(App.NextBuffer).store((Shared(App.NextBuffer).load() + 1) % WAVE_BUFFER_COUNT);
    Shared(App.FreeBuffers).fetch_sub(1);
    LeaveCriticalSection(&App.WaveLock);
  }
  return FALSE;
}

void CALLBACK WaveOutProc(HWAVEOUT /*device*/, UINT message, DWORD_PTR instance,
                          DWORD_PTR parameter1, DWORD_PTR /*parameter2*/) {
  if (message != WOM_DONE || !InBlock(SharedBlock().load(), parameter1)) return;
  EnterCriticalSection(&App.WaveLock);
  Shared(App.FreeBuffers).fetch_add(1);
  LeaveCriticalSection(&App.WaveLock);
  if (Shared(App.WaveStopping).load() == 0) {
    PostMessageW(reinterpret_cast<HWND>(instance), MSG_WAVE_DONE, 0,
                 static_cast<LPARAM>(parameter1));
  }
}

DWORD StopWave() {
  Shared(App.WaveStopping).store(1);
  if (!App.WaveBlock) return 0;
  bool back = Shared(App.FreeBuffers).load() == WAVE_BUFFER_COUNT;
  if (!back && waveOutReset(App.WaveDevice) == MMSYSERR_NOERROR) {
    // A reset hands every buffer back before it returns; the callbacks' counts are waited for a
    // short while only all the same.
    const DWORD start = GetTickCount();
    while (!(back = Shared(App.FreeBuffers).load() == WAVE_BUFFER_COUNT) &&
           GetTickCount() - start < WAVE_STOP_BOUND_MS) {
      Sleep(10);
    }
  }
  if (!back) {
    // The device hangs with buffers of the block in its queue: they are left to it (the block is
    // never freed, as the device may still write into its headers, but kept where it is known)
    // and the next sound opens a device anew.
    LeftToHungDevices().push_back(App.WaveBlock);
    SharedBlock().store(nullptr);
    App.WaveDevice = nullptr;
    Alert.SoundSource.Close();
    return MMSYSERR_ERROR;
  }
  for (int i = 0; i < WAVE_BUFFER_COUNT; ++i) {
    if (HeaderFlags(&Headers()[i]) & WHDR_PREPARED) {
      waveOutUnprepareHeader(App.WaveDevice, &Headers()[i], sizeof(WAVEHDR));
    }
  }
  DWORD result = waveOutClose(App.WaveDevice);
  App.WaveDevice = nullptr;
  BYTE* block = App.WaveBlock;
  SharedBlock().store(nullptr);
  std::free(block);
  Alert.SoundSource.Close();
  return result;
}

namespace {

// PlayWave, refusing (1) a file whose sound is shorter than shortest_ms before it reaches the
// device.
DWORD PlayWaveLasting(HWND owner, LPCWSTR path, DWORD volume, DWORD shortest_ms) {
  // A device left hanging by the stop (MMSYSERR_ERROR) does not keep the new sound from a device
  // opened anew.
  DWORD stopped = StopWave();
  if (stopped != 0 && stopped != MMSYSERR_ERROR) return stopped;

  const bool file = path && path[0];
  int opened = file ? Alert.SoundSource.OpenFile(path)
                    : Alert.SoundSource.OpenResource(App.Instance, u"DEFAULT");
  if (opened && file && !Alert.SoundSource.LastsAtLeast(shortest_ms)) {
    Alert.SoundSource.Close();
    opened = 0;
  }
  if (!opened) return 1;

  UINT devices = waveOutGetNumDevs();
  if (devices == 0) {
    Alert.SoundSource.Close();
    return MMSYSERR_NODRIVER;
  }
  MMRESULT result = MMSYSERR_NODRIVER;
  for (UINT device = 0; device < devices; ++device) {
    result = waveOutOpen(&App.WaveDevice, device, &Alert.SoundSource.Format,
                         reinterpret_cast<DWORD_PTR>(&WaveOutProc),
                         reinterpret_cast<DWORD_PTR>(owner), CALLBACK_FUNCTION);
    if (result == MMSYSERR_NOERROR) break;
  }
  if (result != MMSYSERR_NOERROR) {
    App.WaveDevice = nullptr;
    Alert.SoundSource.Close();
    return result;
  }
  waveOutSetVolume(App.WaveDevice, volume);

  BYTE* block = AllocateWaveBuffers();
  if (!block) {
    waveOutClose(App.WaveDevice);
    App.WaveDevice = nullptr;
    Alert.SoundSource.Close();
    return MMSYSERR_NOMEM;
  }
  Shared(App.FreeBuffers).store(WAVE_BUFFER_COUNT);
  Shared(App.NextBuffer).store(0);
  Shared(App.WaveStopping).store(0);
  SharedBlock().store(block);
  // A sound without sample data, or a device that takes none of it, queues nothing, so no
  // completion would ever end the playback and the device would stay held until the next sound:
  // end it now. A refusal is the playback's failure (the built-in sound is tried in its place).
  refused = MMSYSERR_NOERROR;
  if (RefillWaveBuffers() && Shared(App.FreeBuffers).load() == WAVE_BUFFER_COUNT) {
    const MMRESULT why = refused;
    StopWave();
    return why;
  }
  return 0;
}

}  // namespace

DWORD PlayWave(HWND owner, LPCWSTR path, DWORD volume) {
  return PlayWaveLasting(owner, path, volume, 0);
}

DWORD PlayCurrentSound(HWND owner, DWORD volume) {
  WCHAR path[MAX_PATH] = {};
  FindCurrentSound(owner, path);
  // A custom sound too short to be heard as a ring (a click, one frame) is no alarm sound.
  DWORD result = PlayWaveLasting(owner, path, volume, WAVE_SHORTEST_RING_MS);
  // Whatever kept the custom sound from starting (its file, its length, its format, the close of
  // the previous playback), the built-in one still rings.
  if (path[0] && result != 0) result = PlayWave(owner, u"", volume);
  return result;
}

DWORD SetWaveVolume(DWORD volume) {
  if (!App.WaveBlock) return 0;
  return waveOutSetVolume(App.WaveDevice, volume);
}

void OnWaveDone(LPARAM header) {
  const auto at = static_cast<uintptr_t>(header);
  if (!InBlock(App.WaveBlock, at)) return;
  auto* returned = reinterpret_cast<WAVEHDR*>(at);
  if (HeaderFlags(returned) & WHDR_PREPARED) {
    waveOutUnprepareHeader(App.WaveDevice, returned, sizeof(WAVEHDR));
  }
  // All buffers back is the end only when the data has run out as well: a device faster than real
  // time can hand every buffer back before the refill has even returned, and their completions are
  // still on their way then.
  if (RefillWaveBuffers() && Shared(App.FreeBuffers).load() == WAVE_BUFFER_COUNT) StopWave();
}
