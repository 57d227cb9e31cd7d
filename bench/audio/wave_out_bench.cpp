// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the writer thread's work per buffer: scaling samples by the volume word, and a
// buffer's whole round trip (queue, hand on to the device, hand back through the callback) on the
// in-process device that takes sound at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "platform/audio/pcm_device.h"
#include "platform/audio/sample_volume.h"
#include "platform/audio/wave_out.h"
#include "tests/platform/audio/test_pcm_backend.h"

namespace {

void BM_ScaleSamples(benchmark::State& state) {
  const alvora::PcmFormat format{static_cast<unsigned>(state.range(0)), 44100,
                                 static_cast<unsigned>(state.range(1))};
  std::vector<BYTE> from(32768), to(32768);
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<BYTE>(i * 31);
  for (auto _ : state) {
    alvora::ScaleSamples(from.data(), to.data(), from.size(), format, 0x8000C000);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32768);
}
BENCHMARK(BM_ScaleSamples)->Args({1, 8})->Args({2, 16});

std::atomic<int> returned{0};
void CALLBACK CountBack(HWAVEOUT, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (message == WOM_DONE) returned.fetch_add(1, std::memory_order_release);
}

// Eight 32768-byte buffers in rotation, as the player keeps them.
void BM_BufferRoundTrip(benchmark::State& state) {
  alvora_test::TestPcmBackend backend;
  backend.SetRecording(false);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  HWAVEOUT device = nullptr;
  if (waveOutOpen(&device, 0, &format, reinterpret_cast<DWORD_PTR>(&CountBack), 0,
                  CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    state.SkipWithError("open failed");
    return;
  }
  waveOutSetVolume(device, 0xC000C000);
  std::vector<BYTE> data(8 * 32768, 0x11);
  std::vector<WAVEHDR> headers(8);
  for (int i = 0; i < 8; ++i) {
    headers[i] = WAVEHDR{};
    headers[i].lpData = reinterpret_cast<LPSTR>(data.data() + i * 32768);
    headers[i].dwBufferLength = 32768;
    waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR));
  }
  returned = 0;
  int written = 0;
  for (auto _ : state) {
    // Wait until the oldest buffer is back, then queue it again.
    while (written - returned.load(std::memory_order_acquire) >= 8) {
    }
    waveOutWrite(device, &headers[written % 8], sizeof(WAVEHDR));
    ++written;
  }
  waveOutReset(device);
  for (auto& header : headers) waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
  waveOutClose(device);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32768);
}
BENCHMARK(BM_BufferRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
