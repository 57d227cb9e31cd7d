// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/alert/wave/wave_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "alert/alert_state.h"
#include "alert/wave_player.h"
#include "core/app_state.h"
#include "core/window_messages.h"
#include "platform/base/file.h"
#include "platform/base/module.h"
#include "platform/base/thread.h"
#include "platform/window/message.h"
#include "platform/window/window.h"

namespace alvora_test {

// Records what comes back from the player and gives the tests means to wait for it. The window
// procedure notes two things per MSG_WAVE_DONE, its lParam and the block current on arrival, then
// passes the message to OnWaveDone. Both vectors are static because that procedure is a plain
// function without a fixture object; they grow in step, so index i in one belongs to index i in
// the other. Posted completions are handled while PumpUntil or PumpUntilIdle runs, after which
// DoneOrder and StrayCount sort the recorded pairs.
std::vector<LPARAM> WavePlayerTest::done;
std::vector<BYTE*> WavePlayerTest::blocks;

namespace {

// Low byte first, as RIFF wants: 0x1234 is stored as 34 12.
void PutWord(std::vector<BYTE>& out, size_t at, WORD value) {
  out[at] = static_cast<BYTE>(value & 0xFF);
  out[at + 1] = static_cast<BYTE>(value >> 8);
}

void PutDword(std::vector<BYTE>& out, size_t at, DWORD value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(value >> (8 * i));
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case MSG_WAVE_DONE:
      WavePlayerTest::done.push_back(lParam);
      // Taken before OnWaveDone, which can end the playback and so change App.WaveBlock.
      WavePlayerTest::blocks.push_back(App.WaveBlock);
      OnWaveDone(lParam);
      return 1;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

std::vector<BYTE> WaveFile(const std::vector<BYTE>& data, const WaveHeaderFields& f) {
  std::vector<BYTE> out(44, 0);
  std::copy_n("RIFF", 4, out.begin());
  // The RIFF size leaves out its own 8 leading bytes: 3 data bytes make a 47-byte file and a size
  // of 39. Odd data gets no pad byte.
  PutDword(out, 4, static_cast<DWORD>(36 + data.size()));
  std::copy_n("WAVEfmt ", 8, out.begin() + 8);
  PutDword(out, 16, 16);
  PutWord(out, 20, f.tag);
  PutWord(out, 22, f.channels);
  PutDword(out, 24, f.rate);
  PutDword(out, 28, f.rate * f.align);
  PutWord(out, 32, f.align);
  PutWord(out, 34, f.bits);
  std::copy_n("data", 4, out.begin() + 36);
  PutDword(out, 40, static_cast<DWORD>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<BYTE> Pattern(size_t size) {
  std::vector<BYTE> bytes(size);
  // Without i / 251 the values would repeat after 256 bytes and 32768-byte buffers would look
  // alike. With it, byte 0 is 0 but byte 32768 is 130, so swapped buffers show.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

void WavePlayerTest::SetUp() {
  char pattern[] = "/tmp/alvora-wave-XXXXXX";
  // mkdtemp writes the final name into the array, so it cannot be a string literal.
  folder = mkdtemp(pattern);
  setenv("HOME", folder.c_str(), 1);
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(name, folder.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  done.clear();
  blocks.clear();
  ClearAppState();
  ClearAlertState();
  App.Instance = GetModuleHandleW(nullptr);
  InitializeCriticalSection(&App.WaveLock);

  // The window class outlives a single test, and registering the same name twice in one process
  // fails.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = OwnerProc;
    window_class.hInstance = App.Instance;
    window_class.lpszClassName = u"WavePlayerTestOwner";
    ASSERT_NE(RegisterClassW(&window_class), 0);
    registered = true;
  }
  owner = CreateWindowExW(0, u"WavePlayerTestOwner", u"owner", WS_DISABLED, 0, 0, 10, 10, nullptr,
                          nullptr, App.Instance, nullptr);
  ASSERT_NE(owner, nullptr);
}

void WavePlayerTest::TearDown() {
  // Playback must end before its lock is deleted and before open devices are counted.
  StopWave();
  DeleteCriticalSection(&App.WaveLock);
  if (owner) DestroyWindow(owner);
  EXPECT_EQ(backend.OpenDevices(), 0) << "a device was left open";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::u16string WavePlayerTest::WriteFile(const std::string& name, const std::vector<BYTE>& bytes) {
  std::string path = folder + "/" + name;
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return alvora::FromPosixPath(path);
}

bool WavePlayerTest::PumpUntil(const std::function<bool()>& condition, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  MSG message;
  while (!condition()) {
    // Checked between messages, so a slow handler can overrun the bound. A condition that already
    // holds succeeds without running a message.
    if (std::chrono::steady_clock::now() > end) return false;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

bool WavePlayerTest::PumpUntilIdle() {
  if (!PumpUntil([] { return IsIdle(); })) return false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  return true;
}

bool WavePlayerTest::IsIdle() {
  return std::atomic_ref<BYTE*>(App.WaveBlock).load() == nullptr;
}

namespace {
// Tells whether completion i names an address within the eight headers at the start of its block.
// The end is exclusive, since sound data begins there, and a null block never matches.
bool InBlock(size_t i) {
  auto at = static_cast<uintptr_t>(WavePlayerTest::done[i]);
  auto start = reinterpret_cast<uintptr_t>(WavePlayerTest::blocks[i]);
  return WavePlayerTest::blocks[i] && at >= start && at < start + 8 * sizeof(WAVEHDR);
}
}  // namespace

std::vector<int> WavePlayerTest::DoneOrder() const {
  std::vector<int> order;
  for (size_t i = 0; i < done.size(); ++i) {
    if (!InBlock(i)) continue;
    auto offset = static_cast<uintptr_t>(done[i]) - reinterpret_cast<uintptr_t>(blocks[i]);
    // Whole-number division gives the header's index: an offset of 2 * sizeof(WAVEHDR) gives 2.
    order.push_back(static_cast<int>(offset / sizeof(WAVEHDR)));
  }
  return order;
}

int WavePlayerTest::StrayCount() const {
  int strays = 0;
  for (size_t i = 0; i < done.size(); ++i) strays += InBlock(i) ? 0 : 1;
  return strays;
}

}  // namespace alvora_test
