// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/device/cellular.h"
#include "platform/device/tapi.h"
#include "tests/platform/device/modem_fixture.h"

namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;

// MMModemState and MMModemPowerState values the fake is started with.
constexpr int kLocked = 2, kDisabled = 3, kEnabling = 5, kEnabled = 6, kRegistered = 8;
constexpr unsigned kPowerOff = 1, kPowerLow = 2, kPowerOn = 3;

// 24 is also the size the first test expects back in dwUsedSize and dwNeededSize; the refusal test
// passes 16 to get LINEERR_STRUCTURETOOSMALL.
LINEINITIALIZEEXPARAMS EventParams(DWORD size = 24) {
  LINEINITIALIZEEXPARAMS params = {};
  params.dwTotalSize = size;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
  return params;
}

// An initialised application with line device 0 open, as the radio wake-up uses it.
struct OpenLine {
  // Opens the line only if the initialisation succeeded, with the version that call agreed on.
  // result therefore holds the code of the first call that failed, or 0.
  OpenLine() {
    LINEINITIALIZEEXPARAMS params = EventParams();
    DWORD version = 0x20000;
    result = lineInitializeEx(&app, nullptr, nullptr, u"test", &devices, &version, &params);
    if (result == 0)
      result = lineOpen(app, 0, &line, version, 0, 0, LINECALLPRIVILEGE_OWNER,
                        LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM, nullptr);
  }
  ~OpenLine() {
    // The line goes first, because lineShutdown closes the lines still open and would leave this
    // handle invalid. Either handle is null if its call failed.
    if (line) lineClose(line);
    if (app) lineShutdown(app);
  }
  HLINEAPP app = nullptr;
  HLINE line = nullptr;
  DWORD devices = kSentinel;
  LONG result = -1;
};

// A system without the bus is not an error: initialisation succeeds, gives a usable application
// handle and reports 0 devices.
TEST(LineInitialize, WithoutSystemBusSucceedsWithNoDevices) {
  alvora_test::NoSystemBus no_bus;
  HLINEAPP app = nullptr;
  DWORD devices = kSentinel;
  DWORD version = 0x30000;  // newer than spoken here: agreed down
  LINEINITIALIZEEXPARAMS params = EventParams();
  // Junk in both size fields, so the 24 checked below must have been written by the call.
  params.dwNeededSize = params.dwUsedSize = kSentinel;
  ASSERT_EQ(lineInitializeEx(&app, nullptr, nullptr, u"VUQ:: Alvora", &devices, &version, &params),
            0);
  EXPECT_NE(app, nullptr);
  EXPECT_EQ(devices, 0u);
  EXPECT_EQ(version, 0x20000u);
  EXPECT_EQ(params.dwUsedSize, 24u);
  EXPECT_EQ(params.dwNeededSize, 24u);
  // The event never fires: no line messages are delivered.
  EXPECT_EQ(WaitForSingleObject(params.Handles.hEvent, 0), WAIT_TIMEOUT);

  // With a count of 0 even device 0 is out of range, and the refused open must leave this junk
  // handle as it is.
  HLINE line = reinterpret_cast<HLINE>(static_cast<uintptr_t>(kSentinel));
  EXPECT_EQ(lineOpen(app, 0, &line, 0x20000, 0, 0, LINECALLPRIVILEGE_OWNER, 0x14, nullptr),
            LINEERR_BADDEVICEID);
  EXPECT_EQ(line, reinterpret_cast<HLINE>(static_cast<uintptr_t>(kSentinel)));
  EXPECT_EQ(lineShutdown(app), 0);
  // The handle dies with the first shutdown, so a second one is refused.
  EXPECT_EQ(lineShutdown(app), LINEERR_INVALAPPHANDLE);
  // The event belongs to the application: before the shutdown this wait timed out, now the handle
  // itself is no longer valid.
  EXPECT_EQ(WaitForSingleObject(params.Handles.hEvent, 0), WAIT_FAILED);
}

// Each row spoils one value and keeps the others acceptable, so the expected code can be traced to
// that value.
TEST(LineInitialize, RefusesWhatItCannotServe) {
  alvora_test::NoSystemBus no_bus;
  struct Case {
    const char* what;
    DWORD size;
    DWORD options;
    DWORD version;
    LONG expected;
  };
  const Case cases[] = {
      {"record too small", 16, LINEINITIALIZEEXOPTION_USEEVENT, 0x20000, LINEERR_STRUCTURETOOSMALL},
      {"hidden window", 24, LINEINITIALIZEEXOPTION_USEHIDDENWINDOW, 0x20000,
       LINEERR_OPERATIONUNAVAIL},
      {"completion port", 24, LINEINITIALIZEEXOPTION_USECOMPLETIONPORT, 0x20000,
       LINEERR_OPERATIONUNAVAIL},
      {"version too old", 24, LINEINITIALIZEEXOPTION_USEEVENT, 0x10003,
       LINEERR_INCOMPATIBLEAPIVERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HLINEAPP app = nullptr;
    DWORD devices = kSentinel;
    DWORD version = c.version;
    LINEINITIALIZEEXPARAMS params = EventParams(c.size);
    params.dwOptions = c.options;
    EXPECT_EQ(lineInitializeEx(&app, nullptr, nullptr, nullptr, &devices, &version, &params),
              c.expected);
    // A refusal writes neither the handle nor the device count.
    EXPECT_EQ(app, nullptr);
    EXPECT_EQ(devices, kSentinel);
  }
  // The pointers for the application handle and for the parameter record are both required; each
  // is left out once while the rest is valid.
  DWORD devices = 0, version = 0x20000;
  LINEINITIALIZEEXPARAMS params = EventParams();
  EXPECT_EQ(lineInitializeEx(nullptr, nullptr, nullptr, nullptr, &devices, &version, &params),
            LINEERR_INVALPOINTER);
  HLINEAPP app = nullptr;
  EXPECT_EQ(lineInitializeEx(&app, nullptr, nullptr, nullptr, &devices, &version, nullptr),
            LINEERR_INVALPOINTER);
}

TEST(LineOpen, ChecksItsArguments) {
  alvora_test::ModemBus bus(kRegistered, kPowerOn);
  ASSERT_TRUE(bus.Ready());
  HLINEAPP app = nullptr;
  DWORD devices = 0, version = 0x20000;
  LINEINITIALIZEEXPARAMS params = EventParams();
  ASSERT_EQ(lineInitializeEx(&app, nullptr, nullptr, nullptr, &devices, &version, &params), 0);
  // One modem makes one device, so 0 is the only valid device number and 1 is the first beyond it.
  EXPECT_EQ(devices, 1u);
  struct Case {
    const char* what;
    DWORD device, version, ext, privileges, media;
    LONG expected;
  };
  // In these rows 4 is the owner privilege and 0x14 is interactive voice with data modem, the same
  // values OpenLine passes by name. 6 adds the monitor privilege to the owner's, and only one may
  // be chosen. 0x10003 and 0x20001 lie just outside the accepted versions.
  const Case cases[] = {
      {"device beyond the count", 1, 0x20000, 0, 4, 0x14, LINEERR_BADDEVICEID},
      {"version too new", 0, 0x20001, 0, 4, 0x14, LINEERR_INCOMPATIBLEAPIVERSION},
      {"version too old", 0, 0x10003, 0, 4, 0x14, LINEERR_INCOMPATIBLEAPIVERSION},
      {"extension version", 0, 0x20000, 1, 4, 0x14, LINEERR_INCOMPATIBLEEXTVERSION},
      {"two privileges", 0, 0x20000, 0, 6, 0x14, LINEERR_INVALPRIVSELECT},
      {"owner without media", 0, 0x20000, 0, 4, 0, LINEERR_INVALMEDIAMODE},
      {"unknown media bit", 0, 0x20000, 0, 4, 0x14 | 0x80000, LINEERR_INVALMEDIAMODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HLINE line = nullptr;
    EXPECT_EQ(lineOpen(app, c.device, &line, c.version, c.ext, 0, c.privileges, c.media, nullptr),
              c.expected);
    EXPECT_EQ(line, nullptr);
  }
  HLINE line = nullptr;
  EXPECT_EQ(lineOpen(nullptr, 0, &line, 0x20000, 0, 0, 4, 0x14, nullptr), LINEERR_INVALAPPHANDLE);
  // The lower edge of the version range is accepted. A monitor may open without a media mode,
  // which the table above shows is refused to an owner.
  ASSERT_EQ(lineOpen(app, 0, &line, 0x10004, 0, 0, LINECALLPRIVILEGE_MONITOR, 0, nullptr), 0);
  EXPECT_EQ(lineClose(line), 0);
  EXPECT_EQ(lineClose(line), LINEERR_INVALLINEHANDLE);

  // Shutting down closes the lines still open.
  ASSERT_EQ(lineOpen(app, 0, &line, 0x20000, 0, 0, 4, 0x14, nullptr), 0);
  EXPECT_EQ(lineShutdown(app), 0);
  DWORD state = 0, radio = 0;
  // The variable still holds the old handle, and its refusal proves that the shutdown closed the
  // line.
  EXPECT_EQ(lineGetEquipmentState(line, &state, &radio), LINEERR_INVALLINEHANDLE);
}

// Here the bus and the service are present but list no modem. Initialisation still succeeds, so
// the error in result comes from lineOpen.
TEST(LineOpen, NoModemMeansNoDevice) {
  alvora_test::ModemBus bus(kRegistered, kPowerOn, {"no-modem"});
  ASSERT_TRUE(bus.Ready());
  OpenLine open;
  EXPECT_EQ(open.devices, 0u);
  EXPECT_EQ(open.result, LINEERR_BADDEVICEID);
}

// A disabled modem reports its radio off whatever its power. Power decides between the equipment
// states: low or on gives NOTXRX, and only off gives MINIMUM. A modem that is still enabling
// already counts as full, and a locked one cannot tell its radio state.
TEST(EquipmentState, FollowsTheModemsStateAndPower) {
  struct Case {
    int state;
    unsigned power;
    DWORD equipment, radio;
  };
  const Case cases[] = {
      {kRegistered, kPowerOn, LINEEQUIPSTATE_FULL, LINERADIOSUPPORT_ON},
      {kEnabling, kPowerOn, LINEEQUIPSTATE_FULL, LINERADIOSUPPORT_ON},
      {kDisabled, kPowerLow, LINEEQUIPSTATE_NOTXRX, LINERADIOSUPPORT_OFF},
      {kDisabled, kPowerOn, LINEEQUIPSTATE_NOTXRX, LINERADIOSUPPORT_OFF},
      {kDisabled, kPowerOff, LINEEQUIPSTATE_MINIMUM, LINERADIOSUPPORT_OFF},
      {kLocked, kPowerLow, LINEEQUIPSTATE_NOTXRX, LINERADIOSUPPORT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " power " << c.power);
    alvora_test::ModemBus bus(c.state, c.power);
    ASSERT_TRUE(bus.Ready());
    OpenLine open;
    ASSERT_EQ(open.result, 0);
    DWORD equipment = kSentinel, radio = kSentinel;
    EXPECT_EQ(lineGetEquipmentState(open.line, &equipment, &radio), 0);
    EXPECT_EQ(equipment, c.equipment);
    EXPECT_EQ(radio, c.radio);
    // Both outputs are asked for at once, and a null equipment pointer is refused even though the
    // radio pointer is good.
    EXPECT_EQ(lineGetEquipmentState(open.line, nullptr, &radio), LINEERR_INVALPOINTER);
    // Reading the state must not send the modem an Enable or a Register.
    EXPECT_TRUE(bus.Requests().empty());
  }
}

// An accepted call returns a positive number and a refused one a negative error, so the checks
// test for more than 0 and not for equality with 0.
TEST(EquipmentState, FullEnablesAndAutomaticRegistrationFollows) {
  struct Case {
    const char* what;
    int state;
    std::vector<std::string> options;
    bool set_accepted, register_accepted;
    std::vector<std::string> requests;
  };
  // In the row "enable refused" the modem stays disabled, so the registration fails without being
  // sent and the list ends with "Enable true". In "registration refused" the modem is enabled
  // first, so both requests appear and only the second call fails.
  const Case cases[] = {
      {"flight mode", kDisabled, {}, true, true, {"Enable true", "Register ''"}},
      // Still enabling when the wait ends: accepted, and it registers by itself once enabled.
      {"slow modem", kDisabled, {"hold-enable"}, true, true, {"Enable true"}},
      {"enable refused", kDisabled, {"refuse-enable"}, false, false, {"Enable true"}},
      {"registration refused",
       kDisabled,
       {"refuse-register"},
       true,
       false,
       {"Enable true", "Register ''"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    alvora_test::ModemBus bus(c.state, kPowerLow, c.options);
    ASSERT_TRUE(bus.Ready());
    OpenLine open;
    ASSERT_EQ(open.result, 0);
    LONG set = lineSetEquipmentState(open.line, LINEEQUIPSTATE_FULL);
    EXPECT_EQ(set > 0, c.set_accepted) << set;
    if (!c.set_accepted) {
      EXPECT_EQ(set, LINEERR_OPERATIONFAILED);
    }
    // Follows directly, with no wait in between, so it also has to cope with a modem that is still
    // enabling.
    LONG registered = lineRegister(open.line, LINEREGMODE_AUTOMATIC, nullptr, LINEOPFORMAT_NONE);
    EXPECT_EQ(registered > 0, c.register_accepted) << registered;
    // The whole list is compared, so a repeated, extra or misplaced request fails the test.
    EXPECT_EQ(bus.Requests(), c.requests);
  }
}

TEST(EquipmentState, RefusesWhatIsNotOffered) {
  alvora_test::ModemBus bus(kEnabled, kPowerOn);
  ASSERT_TRUE(bus.Ready());
  OpenLine open;
  ASSERT_EQ(open.result, 0);
  // A known state that is not offered gives OPERATIONUNAVAIL, while 0 and 6 below are no valid
  // state and give INVALPARAM.
  EXPECT_EQ(lineSetEquipmentState(open.line, LINEEQUIPSTATE_NOTXRX), LINEERR_OPERATIONUNAVAIL);
  EXPECT_EQ(lineSetEquipmentState(open.line, 0), LINEERR_INVALPARAM);
  EXPECT_EQ(lineSetEquipmentState(open.line, 6), LINEERR_INVALPARAM);
  EXPECT_EQ(lineRegister(open.line, LINEREGMODE_MANUAL, u"26201", 2), LINEERR_OPERATIONUNAVAIL);
  // Automatic mode chooses the operator itself, so naming one contradicts the mode; manual mode
  // above is not offered at all.
  EXPECT_EQ(lineRegister(open.line, LINEREGMODE_AUTOMATIC, u"26201", 2), LINEERR_INVALPARAM);
  EXPECT_EQ(lineRegister(nullptr, LINEREGMODE_AUTOMATIC, nullptr, 0), LINEERR_INVALLINEHANDLE);
  // Has to stand before the accepted call below, which adds the first request.
  EXPECT_TRUE(bus.Requests().empty());
  // An enabled modem is asked to register directly.
  EXPECT_GT(lineRegister(open.line, LINEREGMODE_AUTOMATIC, nullptr, LINEOPFORMAT_NONE), 0);
  EXPECT_EQ(bus.Requests(), (std::vector<std::string>{"Register ''"}));
}

// The modem starts as in the flight mode row above, but nothing has switched it on. The
// registration is turned down before any request reaches the modem.
TEST(EquipmentState, RegistrationWithTheRadioOffIsRefused) {
  alvora_test::ModemBus bus(kDisabled, kPowerLow);
  ASSERT_TRUE(bus.Ready());
  OpenLine open;
  ASSERT_EQ(open.result, 0);
  EXPECT_EQ(lineRegister(open.line, LINEREGMODE_AUTOMATIC, nullptr, 0), LINEERR_OPERATIONFAILED);
  EXPECT_TRUE(bus.Requests().empty());
}

}  // namespace
