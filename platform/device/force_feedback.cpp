// SPDX-License-Identifier: GPL-3.0-or-later
// The vibrator as a Linux force-feedback input device: one rumble effect uploaded at open, played
// for "on" and stopped for "off".
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device/vibrator.h"

namespace {

// "On" must last until "off"; the bound only matters if "off" never comes from a live process
// (the kernel drops the effect when the device is closed, so a dead one stops at once).
constexpr uint16_t kLongestRumbleMs = 60000;

bool HasRumble(int fd) {
  unsigned long bits[FF_MAX / (8 * sizeof(unsigned long)) + 1] = {};
  if (ioctl(fd, EVIOCGBIT(EV_FF, sizeof(bits)), bits) < 0) return false;
  const size_t per_word = 8 * sizeof(unsigned long);
  return (bits[FF_RUMBLE / per_word] >> (FF_RUMBLE % per_word)) & 1;
}

class ForceFeedbackVibrator : public alvora::VibratorDevice {
 public:
  ForceFeedbackVibrator(int fd, int16_t effect) : fd_(fd), effect_(effect) {}
  ~ForceFeedbackVibrator() override {
    Switch(FALSE);
    ioctl(fd_, EVIOCRMFF, static_cast<long>(effect_));
    close(fd_);
  }

  BOOL Switch(BOOL on) override {
    input_event event{};
    event.type = EV_FF;
    event.code = static_cast<uint16_t>(effect_);
    event.value = on ? 1 : 0;
    return write(fd_, &event, sizeof(event)) == static_cast<ssize_t>(sizeof(event));
  }

 private:
  int fd_;
  int16_t effect_;
};

std::unique_ptr<alvora::VibratorDevice> OpenRumble(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!HasRumble(fd)) {
    close(fd);
    return nullptr;
  }
  ff_effect effect{};
  effect.type = FF_RUMBLE;
  effect.id = -1;
  effect.u.rumble.strong_magnitude = 0xC000;
  effect.u.rumble.weak_magnitude = 0x8000;
  effect.replay.length = kLongestRumbleMs;
  if (ioctl(fd, EVIOCSFF, &effect) < 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<ForceFeedbackVibrator>(fd, effect.id);
}

}  // namespace

std::unique_ptr<alvora::VibratorDevice> alvora::OpenForceFeedbackVibrator(const char* folder) {
  std::vector<unsigned long> numbers;
  if (DIR* dir = opendir(folder)) {
    while (dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strncmp(name, "event", 5) != 0 || name[5] < '0' || name[5] > '9') continue;
      char* end = nullptr;
      unsigned long number = std::strtoul(name + 5, &end, 10);
      if (*end == '\0') numbers.push_back(number);
    }
    closedir(dir);
  }
  std::sort(numbers.begin(), numbers.end());
  for (unsigned long number : numbers) {
    auto device = OpenRumble(std::string(folder) + "/event" + std::to_string(number));
    if (device) return device;
  }
  return nullptr;
}
