// SPDX-License-Identifier: GPL-3.0-or-later
// Wave-out devices: open by number with a PCM format and a completion callback, a volume word,
// queued buffers, reset and close. Device 0 is ALSA's "default" device.
#pragma once

#include "platform/audio/wave_format.h"
#include "platform/base/types.h"

typedef UINT MMRESULT;
typedef HWAVEOUT* LPHWAVEOUT;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_NOTENABLED 3u
#define MMSYSERR_ALLOCATED 4u  // the device is busy (another program holds it)
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u  // no such device on this machine
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_NOTSUPPORTED 8u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define MMSYSERR_HANDLEBUSY 12u  // a call from inside the device's own callback
#define WAVERR_BADFORMAT 32u
#define WAVERR_STILLPLAYING 33u
#define WAVERR_UNPREPARED 34u

#define WAVE_MAPPER (static_cast<UINT>(-1))

#define WAVE_FORMAT_QUERY 0x00000001u
#define CALLBACK_TYPEMASK 0x00070000u
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_WINDOW 0x00010000u
#define CALLBACK_THREAD 0x00020000u
#define CALLBACK_FUNCTION 0x00030000u
#define CALLBACK_EVENT 0x00050000u

#define WOM_OPEN 955u
#define WOM_CLOSE 956u
#define WOM_DONE 957u

// The function callback. WOM_OPEN comes from inside waveOutOpen and WOM_CLOSE from inside
// waveOutClose, on the caller's thread; WOM_DONE (parameter 1: the header) comes from the
// device's own thread, once for every buffer handed back, in the order the buffers were written.
// A callback may post messages and take short locks; waveOutReset and waveOutClose called from it
// answer MMSYSERR_HANDLEBUSY.
typedef void(CALLBACK* LPWAVECALLBACK)(HWAVEOUT device, UINT message, DWORD_PTR instance,
                                       DWORD_PTR parameter1, DWORD_PTR parameter2);

// 1 with ALSA: the "default" device, whatever it is routed to. Whether it can be opened is only
// known by opening it.
UINT waveOutGetNumDevs();

// Formats taken: WAVE_FORMAT_PCM, 1 or 2 channels, 8-bit unsigned or 16-bit signed samples,
// nBlockAlign = channels × bytes per sample, a rate above 0 that the device accepts; anything
// else is WAVERR_BADFORMAT. Callbacks: CALLBACK_NULL and CALLBACK_FUNCTION only (the others
// answer MMSYSERR_NOTSUPPORTED). A device held by another program answers MMSYSERR_ALLOCATED, a
// missing one MMSYSERR_NODRIVER. WAVE_FORMAT_QUERY opens and closes the device to learn the answer.
// The device starts at full volume, 0xFFFFFFFF.
MMRESULT waveOutOpen(LPHWAVEOUT device, UINT device_id, LPCWAVEFORMATEX format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);

// Low word left, high word right, 0 silent to 0xFFFF full; a mono device uses the low word. The
// samples are scaled as they go to the device, so a change affects the sound not yet played
// (ALSA's own buffer, about 0.2 s, has already been scaled). Only a device handle is taken here,
// not a device number.
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT device, LPDWORD volume);

// Prepare sets WHDR_PREPARED (again on a prepared header is no error); unprepare of a queued
// header answers WAVERR_STILLPLAYING and changes nothing.
MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size);

// Queues a prepared header (WAVERR_UNPREPARED otherwise, WAVERR_STILLPLAYING if queued already).
// dwBufferLength is played in whole frames; a trailing part frame is dropped. A buffer is handed
// back, WHDR_DONE set and WHDR_INQUEUE cleared, once the device has taken all of its sound.
MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size);

// Cuts the sound at once and hands every queued buffer back (WOM_DONE for each, in order) before
// it returns. A device that hangs is waited for a second at most: MMSYSERR_ERROR, and its buffers
// stay queued (their WOM_DONE comes whenever the device does come back).
MMRESULT waveOutReset(HWAVEOUT device);

// WAVERR_STILLPLAYING while buffers are queued. Otherwise the sound already taken by the device
// plays to its end (this waits for it), the device is released and WOM_CLOSE is called.
MMRESULT waveOutClose(HWAVEOUT device);
