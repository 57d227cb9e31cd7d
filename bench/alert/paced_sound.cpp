// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/alert/paced_sound.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The condition is tested before the clock, so it runs at least once even with a bound of zero.
// The bound is checked only between calls: a condition that itself blocks, as the probe playback
// below does, can carry the wait past it.
bool WaitUntil(const std::function<bool()>& condition, int bound_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(bound_ms);
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A file that cannot be opened gives an empty string, so the messages built from it merely lack
// their detail.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lowest byte first, as RIFF fields are stored: 8000 (0x1F40) in 4 bytes goes out as 40 1F 00 00.
void PutLe(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Silence of the given length, 8-bit mono at 8000 Hz, as the built-in sound is.
void WriteSilence(const std::string& path, int ms) {
  // At one byte per sample this is also the size of the data: 300 ms gives 2400. The product is
  // taken in 32 bits and wraps for lengths above 536870 ms.
  const uint32_t samples = 8000u * static_cast<uint32_t>(ms) / 1000u;
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data chunk's header make 36, so 2400 samples give 2436.
  PutLe(out, 36 + samples, 4);
  out << "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);     // PCM
  PutLe(out, 1, 2);     // mono
  PutLe(out, 8000, 4);  // frames per second
  PutLe(out, 8000, 4);  // bytes per second
  PutLe(out, 1, 2);     // block
  PutLe(out, 8, 2);     // bits
  out << "data";
  PutLe(out, samples, 4);
  // 8-bit PCM is unsigned, so silence is the midpoint 0x80, not zero.
  for (uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>(0x80));
}

}  // namespace

// Each stage needs the one before it, and the first to fail sets missing_ and returns. Children
// already started stay in their members until the destructor.
PacedSound::PacedSound(const std::string& folder, const std::string& out_path) : folder_(folder) {
  fs::create_directories(folder);
  for (const char* tool :
       {"/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/bin/pw-cli", "/usr/bin/aplay"}) {
    if (!fs::exists(tool)) {
      missing_ = std::string(tool) + " is not installed";
      return;
    }
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!runtime || !bus) {
    missing_ = "no XDG_RUNTIME_DIR or session bus to run the sound server on";
    return;
  }
  server_ = std::make_unique<alvora_test::ChildProcess>(
      std::vector<std::string>{"/usr/bin/pipewire"}, "/dev/null", folder + "/pipewire.err");
  if (!WaitUntil([&] { return fs::exists(std::string(runtime) + "/pipewire-0"); }, 10000)) {
    missing_ = "pipewire did not start: " + ReadFile(folder + "/pipewire.err");
    return;
  }
  session_manager_ = std::make_unique<alvora_test::ChildProcess>(
      std::vector<std::string>{"/usr/bin/wireplumber"}, "/dev/null", folder + "/wireplumber.err");
  // Kept after pw-cli ends; the session manager links every stream to it, the only sink.
  alvora_test::ChildProcess sink(
      {"/usr/bin/pw-cli", "create-node", "adapter",
       "{ factory.name=support.null-audio-sink node.name=bench-null-sink media.class=Audio/Sink "
       "object.linger=true audio.position=[FL FR] }"},
      folder + "/pw-cli.out", folder + "/pw-cli.err");
  if (sink.Wait(10000) != 0) {
    missing_ = "the null sink could not be made: " + ReadFile(folder + "/pw-cli.err");
    return;
  }
  // Ready once a short sound takes about its own length to play: the session manager has linked
  // the stream and the sink paces it. Played straight to PipeWire, so the world's file stays
  // the alert's.
  const std::string probe = folder + "/probe.wav";
  constexpr int kProbeMs = 300;
  WriteSilence(probe, kProbeMs);
  double took_ms = 0;
  const bool paced = WaitUntil(
      [&] {
        const auto start = Clock::now();
        alvora_test::ChildProcess play({"/usr/bin/aplay", "-q", "-D", "pipewire", probe},
                                       "/dev/null", folder + "/aplay.err");
        // A failed playback counts as not ready yet and is tried again; took_ms keeps the last
        // successful time, or 0, for the message.
        if (play.Wait(5000) != 0) return false;
        took_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // At least 240 ms of the 300 passes.
        return took_ms >= kProbeMs * 0.8;
      },
      15000);
  if (!paced) {
    missing_ = "the null sink does not play in real time (a " + std::to_string(kProbeMs) +
               " ms sound took " + std::to_string(static_cast<int>(took_ms)) +
               " ms): " + ReadFile(folder + "/aplay.err") + ReadFile(folder + "/wireplumber.err");
    return;
  }
  const char* home = std::getenv("HOME");
  // Written last, so a failed setup leaves the default device alone. The temporary stream closes
  // with the statement, so the file is complete on return.
  std::ofstream(std::string(home ? home : folder.c_str()) + "/.asoundrc")
      << "pcm.!default { type file; slave.pcm { type pipewire }; file \"" << out_path
      << "\"; format \"raw\" }\n";
}

PacedSound::~PacedSound() {
  // The session manager is a client of the server, so it goes first.
  session_manager_.reset();
  server_.reset();
}

}  // namespace bench
