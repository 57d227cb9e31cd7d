// SPDX-License-Identifier: GPL-3.0-or-later
// The telephony line over ModemManager: an application handle holds a private connection to the
// system bus and the modems found at its start; a line is one of those modems.
#include "platform/device/modem_line.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/kernel_object.h"
#include "platform/device/modem_bus.h"

namespace {

// Implements the telephony service as two tables under one lock: application handles own a bus
// connection and a fixed list of modem paths, and line handles point back to their application by
// its number. InitializeEx fills the first table and Open the second; the equipment and
// registration calls then look up the line, reach the bus through its application and ask the
// modem. No modem state is cached, so each answer is read afresh. Lines must go before their
// application, which Shutdown sees to.
constexpr DWORD kLowestApiVersion = 0x00010004;
constexpr DWORD kHighestApiVersion = 0x00020000;
// Everything up to the event handle; the completion key belongs to completion ports only.
constexpr DWORD kParamsSize = offsetof(LINEINITIALIZEEXPARAMS, dwCompletionKey);
constexpr DWORD kMediaModes = LINEMEDIAMODE_UNKNOWN | LINEMEDIAMODE_INTERACTIVEVOICE |
                              LINEMEDIAMODE_AUTOMATEDVOICE | LINEMEDIAMODE_DATAMODEM;

// The event of LINEINITIALIZEEXOPTION_USEEVENT: no line message ever comes, so it never fires.
class LineEvent : public alvora::KernelObject {
 public:
  // A finite wait sleeps its full time and reports WAIT_TIMEOUT, so a caller polling with 0 gets
  // that answer at once. INFINITE needs its own branch, because taken as a number of milliseconds
  // it would end after some 49 days.
  DWORD Wait(DWORD milliseconds) override {
    if (milliseconds == INFINITE) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return WAIT_TIMEOUT;
  }
};

struct LineApp {
  std::unique_ptr<alvora::modem::Bus> bus;  // null: no system bus, no devices
  // Filled once in InitializeEx and never reordered, so a device number means the same modem until
  // Shutdown. Empty whenever bus is null.
  std::vector<std::string> modems;          // device number -> modem object path
  HANDLE event = nullptr;
};

struct Line {
  // Key into apps_ rather than a pointer; BusOf resolves it on each use.
  uintptr_t app = 0;
  std::string modem;
  // Lets Register accept a request while the modem still reports its old state after
  // SetEquipmentState. Stays set until the line is closed.
  bool full_requested = false;  // a FULL request was accepted on this line
};

// Power decides the equipment state first, then the modem state decides whether the radio answer
// can be trusted. Power on with state 6 (enabled) gives FULL and ON; low power with state 3
// (disabled) gives NOTXRX and OFF; power on with state 2 (locked) gives NOTXRX but UNKNOWN.
void MapStatus(const alvora::modem::Status& status, DWORD* equipment, DWORD* radio) {
  using namespace alvora::modem;
  if (status.power == kPowerOff) {
    *equipment = LINEEQUIPSTATE_MINIMUM;
  } else if (status.power == kPowerOn && status.state >= kStateEnabling) {
    *equipment = LINEEQUIPSTATE_FULL;
  } else {
    *equipment = LINEEQUIPSTATE_NOTXRX;
  }
  if (status.state < kStateDisabled) {
    *radio = LINERADIOSUPPORT_UNKNOWN;  // failed, locked or not yet known: leave it alone
  } else {
    *radio = *equipment == LINEEQUIPSTATE_FULL ? LINERADIOSUPPORT_ON : LINERADIOSUPPORT_OFF;
  }
}

class ModemManagerService : public alvora::TelephonyService {
 public:
  LONG InitializeEx(LPHLINEAPP app, HINSTANCE /*instance*/, LINECALLBACK /*callback*/,
                    LPCWSTR /*friendly_name*/, LPDWORD device_count, LPDWORD api_version,
                    LPLINEINITIALIZEEXPARAMS params) override {
    // All arguments are checked before anything is connected or written, so a refused call leaves
    // the caller's variables as they were.
    if (!app || !device_count || !api_version || !params) return LINEERR_INVALPOINTER;
    if (params->dwTotalSize < kParamsSize) return LINEERR_STRUCTURETOOSMALL;
    if (params->dwOptions != LINEINITIALIZEEXOPTION_USEEVENT) return LINEERR_OPERATIONUNAVAIL;
    if (*api_version < kLowestApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;

    LineApp entry;
    // Connecting and listing happen before the lock is taken, so a slow bus does not hold up calls
    // on other handles. A failed connection is no error: it leaves zero devices.
    entry.bus = alvora::modem::Bus::Connect();
    if (entry.bus) entry.modems = entry.bus->ListModems();
    entry.event = alvora::RegisterHandle(std::make_shared<LineEvent>());

    std::lock_guard guard(lock_);
    // Applications and lines draw from the same counter, starting at 1. A handle is therefore not
    // null, and a line handle passed as an application handle is not found.
    uintptr_t id = next_handle_++;
    *app = reinterpret_cast<HLINEAPP>(id);
    *device_count = static_cast<DWORD>(entry.modems.size());
    // Lowers only what is above the range: 0x00030000 becomes 0x00020000, while 0x00010004 stays.
    if (*api_version > kHighestApiVersion) *api_version = kHighestApiVersion;
    params->dwNeededSize = kParamsSize;
    params->dwUsedSize = kParamsSize;
    params->Handles.hEvent = entry.event;
    apps_.emplace(id, std::move(entry));
    return 0;
  }

  LONG Open(HLINEAPP app, DWORD device, LPHLINE line, DWORD api_version, DWORD ext_version,
            DWORD_PTR /*callback_instance*/, DWORD privileges, DWORD media_modes,
            const LINECALLPARAMS* call_params) override {
    std::lock_guard guard(lock_);
    auto found = apps_.find(reinterpret_cast<uintptr_t>(app));
    if (found == apps_.end()) return LINEERR_INVALAPPHANDLE;
    if (!line) return LINEERR_INVALPOINTER;
    LineApp& entry = found->second;
    // Also guards the use of entry.bus below: without a bus the list is empty, so every device
    // number is turned away here.
    if (device >= entry.modems.size()) return LINEERR_BADDEVICEID;
    if (api_version < kLowestApiVersion || api_version > kHighestApiVersion)
      return LINEERR_INCOMPATIBLEAPIVERSION;
    if (ext_version != 0) return LINEERR_INCOMPATIBLEEXTVERSION;
    // Exactly one privilege is taken, not a combination: MONITOR and OWNER together make 6, which
    // matches none of the three.
    if (privileges != LINECALLPRIVILEGE_NONE && privileges != LINECALLPRIVILEGE_MONITOR &&
        privileges != LINECALLPRIVILEGE_OWNER)
      return LINEERR_INVALPRIVSELECT;
    if (privileges == LINECALLPRIVILEGE_OWNER && (media_modes == 0 || (media_modes & ~kMediaModes)))
      return LINEERR_INVALMEDIAMODE;
    if (call_params) return LINEERR_OPERATIONUNAVAIL;
    alvora::modem::Status status;
    // The status itself is not used; reading it shows that the modem listed at InitializeEx still
    // answers.
    if (!entry.bus->ReadStatus(entry.modems[device], &status)) return LINEERR_NODEVICE;

    uintptr_t id = next_handle_++;
    lines_[id] = Line{found->first, entry.modems[device], false};
    *line = reinterpret_cast<HLINE>(id);
    return 0;
  }

  LONG Close(HLINE line) override {
    std::lock_guard guard(lock_);
    return lines_.erase(reinterpret_cast<uintptr_t>(line)) ? 0 : LINEERR_INVALLINEHANDLE;
  }

  LONG Shutdown(HLINEAPP app) override {
    // Declared outside the locked block so that the connection is closed only after the lock is
    // released.
    std::unique_ptr<alvora::modem::Bus> bus;
    {
      std::lock_guard guard(lock_);
      auto found = apps_.find(reinterpret_cast<uintptr_t>(app));
      if (found == apps_.end()) return LINEERR_INVALAPPHANDLE;
      // The application's lines go first, since BusOf expects the application of each remaining
      // line to be in apps_. The iterator comes from erase or std::next, as an erased one may not
      // be advanced.
      for (auto it = lines_.begin(); it != lines_.end();) {
        it = it->second.app == found->first ? lines_.erase(it) : std::next(it);
      }
      CloseHandle(found->second.event);
      bus = std::move(found->second.bus);
      apps_.erase(found);
    }
    return 0;  // the connection closes as `bus` goes
  }

  LONG GetEquipmentState(HLINE line, LPDWORD state, LPDWORD radio_support) override {
    // Held during the bus request too, so that Shutdown on another thread cannot take the
    // connection away while it is in use.
    std::lock_guard guard(lock_);
    Line* entry = FindLine(line);
    if (!entry) return LINEERR_INVALLINEHANDLE;
    if (!state || !radio_support) return LINEERR_INVALPOINTER;
    alvora::modem::Status status;
    if (!BusOf(*entry).ReadStatus(entry->modem, &status)) return LINEERR_OPERATIONFAILED;
    MapStatus(status, state, radio_support);
    return 0;
  }

  LONG SetEquipmentState(HLINE line, DWORD state) override {
    std::lock_guard guard(lock_);
    Line* entry = FindLine(line);
    if (!entry) return LINEERR_INVALLINEHANDLE;
    // A value outside the range is a bad parameter; a valid state other than FULL is merely not
    // offered, and gets a different error.
    if (state < LINEEQUIPSTATE_MINIMUM || state > LINEEQUIPSTATE_FULL) return LINEERR_INVALPARAM;
    if (state != LINEEQUIPSTATE_FULL) return LINEERR_OPERATIONUNAVAIL;
    if (!BusOf(*entry).Enable(entry->modem)) return LINEERR_OPERATIONFAILED;
    // Set only after acceptance. Enable also returns true for a request still being carried out,
    // so the modem may not yet report itself as enabling.
    entry->full_requested = true;
    return NextRequest();
  }

  LONG Register(HLINE line, DWORD mode, LPCWSTR operator_name, DWORD /*format*/) override {
    std::lock_guard guard(lock_);
    Line* entry = FindLine(line);
    if (!entry) return LINEERR_INVALLINEHANDLE;
    if (mode == LINEREGMODE_MANUAL || mode == LINEREGMODE_MANAUTO) return LINEERR_OPERATIONUNAVAIL;
    if (mode != LINEREGMODE_AUTOMATIC || operator_name) return LINEERR_INVALPARAM;
    alvora::modem::Bus& bus = BusOf(*entry);
    alvora::modem::Status status;
    if (!bus.ReadStatus(entry->modem, &status)) return LINEERR_OPERATIONFAILED;
    // An enabled modem is asked to register now. One that is enabling, or for which FULL was
    // accepted on this line, gets a request id without a registration request being sent.
    if (status.state >= alvora::modem::kStateEnabled) {
      if (!bus.RegisterAutomatic(entry->modem)) return LINEERR_OPERATIONFAILED;
    } else if (status.state != alvora::modem::kStateEnabling && !entry->full_requested) {
      return LINEERR_OPERATIONFAILED;  // the radio is off: nothing would register
    }
    return NextRequest();
  }

 private:
  // The caller must hold lock_ for as long as it uses the pointer, which lasts until the line is
  // erased.
  Line* FindLine(HLINE line) {
    auto found = lines_.find(reinterpret_cast<uintptr_t>(line));
    return found == lines_.end() ? nullptr : &found->second;
  }
  // A line only exists while its application does, and only on a modem its bus listed.
  alvora::modem::Bus& BusOf(const Line& line) { return *apps_.at(line.app).bus; }
  // Ids start at 1 because callers read 0 as plain success and negative values as errors. Called
  // with lock_ held.
  LONG NextRequest() {
    LONG id = next_request_++;
    if (next_request_ <= 0) next_request_ = 1;
    return id;
  }

  std::mutex lock_;
  std::map<uintptr_t, LineApp> apps_;
  std::map<uintptr_t, Line> lines_;
  uintptr_t next_handle_ = 1;
  LONG next_request_ = 1;
};

}  // namespace

// The first call creates the service and later calls return the same one, so handles stay valid
// from call to call. The language makes that first creation happen once even when threads race for
// it.
alvora::TelephonyService& alvora::ModemManagerTelephony() {
  // Never destroyed, like the bus connections it may still hold at exit.
  static ModemManagerService* service = new ModemManagerService;
  return *service;
}
