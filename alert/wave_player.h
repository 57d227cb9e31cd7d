// SPDX-License-Identifier: GPL-3.0-or-later
// The wave player: one playback at a time over the AppState fields WaveDevice, WaveLock,
// WaveBlock, FreeBuffers, NextBuffer, WaveStopping and SoundSource. Every operation but
// WaveOutProc runs on the owner window's thread; the owner's procedure answers MSG_WAVE_DONE by
// calling OnWaveDone(lParam) and reporting the message handled.
#pragma once

#include "platform/audio/wave_format.h"
#include "platform/audio/wave_out.h"
#include "platform/base/types.h"

#define WAVE_BUFFER_COUNT 8
#define WAVE_BUFFER_BYTES 32768
// How long StopWave waits for the buffers' callbacks after a reset that said they were handed back.
#define WAVE_STOP_BOUND_MS 500
// The eight headers, then the eight data areas: 262400 bytes.
#define WAVE_BLOCK_BYTES \
  (WAVE_BUFFER_COUNT * sizeof(WAVEHDR) + WAVE_BUFFER_COUNT * WAVE_BUFFER_BYTES)

// Stops any playback, then plays the file at path (empty or null: the built-in sound) at the
// volume word. 0 started; 1 the source could not be opened or its header is unusable; otherwise
// the wave-out error (MMSYSERR_NODRIVER when there is no device at all). Does not wait for the
// sound to end.
DWORD PlayWave(HWND owner, LPCWSTR path, DWORD volume);
// PlayWave of the current custom alarm sound, or of the built-in sound when there is none. A
// custom sound that does not start, for whatever reason, gives way to the built-in sound, so that
// an alarm is never silent because of its file; so does one shorter than WAVE_SHORTEST_RING_MS
// (alert/wave_source.h), which would ring as a click or as nothing. Its look-up and its reading
// are bounded in time.
DWORD PlayCurrentSound(HWND owner, DWORD volume);
// waveOutSetVolume of the playing device; 0 and nothing else while idle.
DWORD SetWaveVolume(DWORD volume);
// Ends the playback and releases device, block and source; comes back once the device has handed
// back every buffer, or after WAVE_STOP_BOUND_MS and waveOutReset's own bound at most: a device
// that hangs is left with its buffers (MMSYSERR_ERROR), and the next sound opens one anew. 0 when
// idle, otherwise the result of waveOutClose.
DWORD StopWave();
// The handler of MSG_WAVE_DONE; header is the message's lParam. A header that is not one of the
// current block (a message posted before the playback it belonged to ended) is ignored.
void OnWaveDone(LPARAM header);

// The device callback, registered with the owner window as its instance value.
void CALLBACK WaveOutProc(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR parameter1,
                          DWORD_PTR parameter2);
// Fills and queues the free buffers from NextBuffer on. TRUE when it stopped because the data ran
// out or the device refused a buffer (that one is not counted as queued), FALSE when no buffer
// was left free.
BOOL RefillWaveBuffers();
// The zero-filled block with header i pointing at data area i; null when memory is short.
BYTE* AllocateWaveBuffers();
