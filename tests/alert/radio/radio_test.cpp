// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/radio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/telephony.h"
#include "tests/platform/device/modem_fixture.h"

namespace {

// Writes the value in hexadecimal for the call log. The # flag adds the 0x prefix for nonzero
// values only, so 0x10004 gives "0x10004" but 0 gives "0".
std::string Hex(DWORD value) {
  char text[16];
  snprintf(text, sizeof(text), "%#x", static_cast<unsigned>(value));
  return text;
}

// Null becomes the word "null", so a missing string and an empty one log differently. Each unit is
// cut to one char, so only ASCII text comes through unchanged.
std::string Text(LPCWSTR text) {
  if (!text) return "null";
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text);
  return out;
}

// The line as a script: every call is logged with its arguments and answers what the case says.
class ScriptedLine : public alvora::TelephonyService {
 public:
  // The defaults describe a line on which everything succeeds. For set and reg, a positive number
  // counts as accepted just as 0 does; a refusal is negative.
  LONG initialize = 0, open = 0, get = 0, set = 1, reg = 1;
  DWORD equipment = LINEEQUIPSTATE_NOTXRX, radio = LINERADIOSUPPORT_OFF;
  std::vector<std::string> calls;

  // The version is both input and output: it is logged as the caller passed it, then replaced. The
  // log entry comes before the failure check, so a refused call is still recorded.
  LONG InitializeEx(LPHLINEAPP app, HINSTANCE instance, LINECALLBACK callback,
                    LPCWSTR friendly_name, LPDWORD device_count, LPDWORD api_version,
                    LPLINEINITIALIZEEXPARAMS params) override {
    calls.push_back("initialize " + Text(friendly_name) + " version " + Hex(*api_version) +
                    " size " + std::to_string(params->dwTotalSize) + " options " +
                    std::to_string(params->dwOptions) +
                    (instance || callback ? " with instance or callback" : ""));
    // A failure leaves the caller's handle, device count and version untouched.
    if (initialize != 0) return initialize;
    *app = kApp;
    *device_count = 1;
    *api_version = 0x10004;  // what the caller must pass on to lineOpen
    return 0;
  }
  LONG Open(HLINEAPP app, DWORD device, LPHLINE line, DWORD api_version, DWORD ext_version,
            DWORD_PTR callback_instance, DWORD privileges, DWORD media_modes,
            const LINECALLPARAMS* call_params) override {
    // Comparing the handle with the one given out earlier turns a wrong handle into "?" in the
    // log, which then fails the comparison with the expected calls.
    calls.push_back("open " + std::string(app == kApp ? "app" : "?") + " device " +
                    std::to_string(device) + " version " + Hex(api_version) + " ext " +
                    std::to_string(ext_version) + " instance " + std::to_string(callback_instance) +
                    " privileges " + std::to_string(privileges) + " media " + Hex(media_modes) +
                    (call_params ? " with call params" : ""));
    if (open != 0) return open;
    *line = kLine;
    return 0;
  }
  LONG Close(HLINE line) override {
    calls.push_back(std::string("close ") + (line == kLine ? "line" : "?"));
    return 0;
  }
  LONG Shutdown(HLINEAPP app) override {
    calls.push_back(std::string("shutdown ") + (app == kApp ? "app" : "?"));
    return 0;
  }
  LONG GetEquipmentState(HLINE line, LPDWORD state, LPDWORD radio_support) override {
    calls.push_back(std::string("get ") + (line == kLine ? "line" : "?"));
    // On failure neither output is written, so the caller has no state to decide on.
    if (get != 0) return get;
    *state = equipment;
    *radio_support = radio;
    return 0;
  }
  LONG SetEquipmentState(HLINE line, DWORD state) override {
    calls.push_back(std::string("set ") + (line == kLine ? "line " : "? ") + std::to_string(state));
    return set;
  }
  LONG Register(HLINE line, DWORD mode, LPCWSTR operator_name, DWORD format) override {
    calls.push_back(std::string("register ") + (line == kLine ? "line" : "?") + " mode " +
                    std::to_string(mode) + " operator " + Text(operator_name) + " format " +
                    std::to_string(format));
    return reg;
  }

 private:
  // Made-up handle values that are only compared, never dereferenced. They differ, so each is
  // recognisable.
  const HLINEAPP kApp = reinterpret_cast<HLINEAPP>(uintptr_t{0x1234});
  const HLINE kLine = reinterpret_cast<HLINE>(uintptr_t{0x5678});
};

// The expected log entries must match the text built by ScriptedLine character for character, so a
// change of wording there has to be repeated here.
const std::string kInitialize = "initialize VUQ:: Alvora version 0x20000 size 24 options 2";
// The version is the 0x10004 that InitializeEx hands back, not the 0x20000 that was asked for.
const std::string kOpen =
    "open app device 0 version 0x10004 ext 0 instance 0 privileges 4 media 0x14";
const std::string kGet = "get line";
// 5 is also the equipment state in the "already full" case, where no set call is expected.
const std::string kSet = "set line 5";
const std::string kRegister = "register line mode 1 operator null format 0";
const std::string kClose = "close line";
const std::string kShutdown = "shutdown app";

TEST(WakeRadio, CallsTheLineInOrderAndClosesWhatItOpened) {
  // The cast makes this negative in a 32-bit LONG: 0x80000048 becomes -2147483576.
  constexpr LONG kFailed = static_cast<LONG>(0x80000048u);
  using Calls = std::vector<std::string>;
  // The rows below fill these fields by position, so reordering them silently changes what a row
  // means.
  struct Case {
    const char* what;
    LONG initialize, open, get;
    DWORD equipment, radio;
    LONG set, reg;
    Calls calls;
    LONG result;
  };
  // What was opened decides the clean-up: with no line there is a shutdown but no close, and with
  // no telephony neither. A refused set skips the registration but still closes and shuts down.
  // With equipment 4, radio 1 leads to a set call, while 2 and 3 stop after the get.
  const Case cases[] = {
      {"flight mode",
       0,
       0,
       0,
       4,
       1,
       7,
       8,
       {kInitialize, kOpen, kGet, kSet, kRegister, kClose, kShutdown},
       1},
      {"requests accepted with 0",
       0,
       0,
       0,
       1,
       1,
       0,
       0,
       {kInitialize, kOpen, kGet, kSet, kRegister, kClose, kShutdown},
       1},
      {"already full", 0, 0, 0, 5, 1, 1, 1, {kInitialize, kOpen, kGet, kClose, kShutdown}, 0},
      {"radio on", 0, 0, 0, 4, 2, 1, 1, {kInitialize, kOpen, kGet, kClose, kShutdown}, 0},
      {"radio unknown", 0, 0, 0, 4, 3, 1, 1, {kInitialize, kOpen, kGet, kClose, kShutdown}, 0},
      {"set refused",
       0,
       0,
       0,
       4,
       1,
       kFailed,
       1,
       {kInitialize, kOpen, kGet, kSet, kClose, kShutdown},
       0},
      {"registration refused",
       0,
       0,
       0,
       4,
       1,
       1,
       kFailed,
       {kInitialize, kOpen, kGet, kSet, kRegister, kClose, kShutdown},
       0},
      {"state unreadable",
       0,
       0,
       kFailed,
       4,
       1,
       1,
       1,
       {kInitialize, kOpen, kGet, kClose, kShutdown},
       0},
      {"no line",
       0,
       static_cast<LONG>(0x80000002u),
       0,
       4,
       1,
       1,
       1,
       {kInitialize, kOpen, kShutdown},
       0},
      {"no telephony", kFailed, 0, 0, 4, 1, 1, 1, {kInitialize}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case starts with an empty call log.
    ScriptedLine line;
    line.initialize = c.initialize;
    line.open = c.open;
    line.get = c.get;
    line.equipment = c.equipment;
    line.radio = c.radio;
    line.set = c.set;
    line.reg = c.reg;
    alvora::InstallTelephonyService(&line);
    EXPECT_EQ(WakeRadio(), c.result);
    // The service is a local of this iteration, so it is uninstalled before it is destroyed.
    alvora::InstallTelephonyService(nullptr);
    EXPECT_EQ(line.calls, c.calls);
  }
}

// The same over the real line calls and ModemManager's interface on a private bus.
TEST(WakeRadio, OverModemManager) {
  struct Case {
    const char* what;
    int state;
    unsigned power;
    std::vector<std::string> requests;
    LONG result;
  };
  // The first and last rows share power 2 and differ only in state, 3 against 2, so the state
  // alone must keep the locked modem from getting any request.
  const Case cases[] = {
      {"flight mode", 3, 2, {"Enable true", "Register ''"}, 1},
      {"radio on", 8, 3, {}, 0},
      {"SIM locked", 2, 2, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alvora_test::ModemBus bus(c.state, c.power);
    // A failure here leaves the whole test, so the remaining cases do not run.
    ASSERT_TRUE(bus.Ready());
    EXPECT_EQ(WakeRadio(), c.result);
    EXPECT_EQ(bus.Requests(), c.requests);
  }
}

// The guard object has to stay alive across the call. The result is the same 0 as for a radio that
// needed no waking, so callers cannot tell the two apart by it.
TEST(WakeRadio, WithoutModemManagerGivesZero) {
  alvora_test::NoSystemBus no_bus;
  EXPECT_EQ(WakeRadio(), 0);
}

}  // namespace
