// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/device only: the few ModemManager requests the line calls make, over one private
// connection to the system bus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace alvora::modem {

// The modem's State property (MMModemState).
constexpr int32_t kStateFailed = -1;
constexpr int32_t kStateUnknown = 0;
constexpr int32_t kStateInitializing = 1;
constexpr int32_t kStateLocked = 2;
constexpr int32_t kStateDisabled = 3;
constexpr int32_t kStateDisabling = 4;
constexpr int32_t kStateEnabling = 5;
constexpr int32_t kStateEnabled = 6;
// The modem's PowerState property (MMModemPowerState).
constexpr uint32_t kPowerUnknown = 0;
constexpr uint32_t kPowerOff = 1;
constexpr uint32_t kPowerLow = 2;
constexpr uint32_t kPowerOn = 3;

struct Status {
  int32_t state = kStateUnknown;
  uint32_t power = kPowerUnknown;
};

// How long one request waits for ModemManager's answer. Enabling can take far longer; a request
// still unanswered then is taken as accepted, as the modem carries it out on its own.
constexpr int kReplyTimeoutMs = 3000;

class Bus {
 public:
  // The bus of DBUS_SYSTEM_BUS_ADDRESS, else the system's; null when it cannot be reached.
  static std::unique_ptr<Bus> Connect();
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // The object paths of the modems, sorted; none when ModemManager does not run.
  std::vector<std::string> ListModems();
  bool ReadStatus(const std::string& modem, Status* status);
  // True when the request was accepted or is still being carried out; false when refused.
  bool Enable(const std::string& modem);
  bool RegisterAutomatic(const std::string& modem);

 private:
  explicit Bus(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace alvora::modem
