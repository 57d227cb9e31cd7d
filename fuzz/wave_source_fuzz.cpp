// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer: arbitrary bytes as a wave file and as a wave resource, through WaveSource and through
// a whole playback on the in-process test device (which takes the sound at once).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "alert/alert_state.h"
#include "alert/wave_player.h"
#include "alert/wave_source.h"
#include "core/app_state.h"
#include "core/window_messages.h"
#include "platform/base/file.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/base/thread.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "tests/platform/audio/test_pcm_backend.h"

namespace {

// Feeds each input to the wave code by two routes, a file on disk and a resource entry in memory.
// One-time setup points the home and XDG directories at a fresh temporary directory, registers the
// resource table, installs the test device and creates the owner window. Each run then rewrites
// the file, repoints the entry, reads both sources through Drain and plays the file while pumping
// messages on this thread. The globals here carry the setup into every run, so setup has to come
// first.
std::string file_path;
std::u16string program_path;
HWND owner;
alvora_test::TestPcmBackend* backend;

// The table is registered once and points at this entry. Each run changes only the data and size,
// so no new registration is needed.
alvora::ResourceEntry entry{0, u"WAVE", 0, u"FUZZ", nullptr, 0};
const alvora::ResourceTable table{&entry, 1};

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MSG_WAVE_DONE) {
    OnWaveDone(lParam);
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// At most 64 buffers are read, so a source that goes on giving data cannot hold up a run.
void Drain(WaveSource& source) {
  static std::vector<BYTE> buffer(WAVE_BUFFER_BYTES);
  for (int i = 0; i < 64 && source.Read(buffer.data(), WAVE_BUFFER_BYTES) > 0; ++i) {
  }
  source.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char pattern[] = "/tmp/alvora-fuzz-XXXXXX";
  std::string home = mkdtemp(pattern);
  setenv("HOME", home.c_str(), 1);
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(name, home.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  file_path = home + "/input.wav";
  program_path = alvora::FromPosixPath(file_path);
  alvora::RegisterResourceTable(&table);
  backend = new alvora_test::TestPcmBackend;
  backend->SetRecording(false);

  ClearAppState();

  ClearAlertState();
  App.Instance = GetModuleHandleW(nullptr);
  InitializeCriticalSection(&App.WaveLock);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = OwnerProc;
  window_class.hInstance = App.Instance;
  window_class.lpszClassName = u"WaveFuzzOwner";
  RegisterClassW(&window_class);
  owner = CreateWindowExW(0, u"WaveFuzzOwner", u"", WS_DISABLED, 0, 0, 1, 1, nullptr, nullptr,
                          App.Instance, nullptr);
  if (!owner) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stream is a temporary: it is flushed and closed at the end of this statement, before
  // OpenFile reads the path.
  std::ofstream(file_path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  // The resource keeps its own copy, exactly as long as the input, so that a read past its end
  // shows.
  std::vector<BYTE> resource(data, data + size);
  entry.data = resource.data();
  entry.size = static_cast<DWORD>(size);
  WaveSource source;
  if (source.OpenResource(App.Instance, u"FUZZ")) Drain(source);
  if (source.OpenFile(program_path.c_str())) Drain(source);

  // Repeats the last byte across both channels: 0x80 gives 0x80808080, which is 0x8080 left and
  // right. Inputs under four bytes play at full volume.
  DWORD volume = size >= 4 ? static_cast<DWORD>(data[size - 1]) * 0x01010101u : 0xFFFFFFFFu;
  if (PlayWave(owner, program_path.c_str(), volume) == 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG message;
    while (App.WaveBlock && std::chrono::steady_clock::now() < end) {
      // Peeking does not block, so the loop condition can still check the deadline when no message
      // comes.
      if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
      } else {
        Sleep(0);
      }
    }
    if (App.WaveBlock) std::abort();  // a playback that never ends by itself
  }
  StopWave();
  // The resource vector dies on return, so the entry must not keep pointing into it.
  entry.data = nullptr;
  entry.size = 0;
  return 0;
}
