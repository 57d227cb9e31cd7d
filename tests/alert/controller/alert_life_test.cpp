// SPDX-License-Identifier: GPL-3.0-or-later
// The life of one alert against the real bubble: rings, snoozes, hides, reopenings, dismissal and
// the take-over request, with the in-process sound device and vibrator.
#include <cerrno>
#include <chrono>

#include <QAbstractButton>

#include "alert/alert_controller.h"
#include "alert/alert_state.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "core/window_messages.h"
#include "platform/base/time.h"
#include "platform/device/telephony.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "tests/alert/controller/alert_fixture.h"

namespace alert_test {
namespace {

// The word that a ring at VOLUME_MEDIUM is expected to be scaled with.
constexpr DWORD kMedium = 0xDDDDDDDDu;

// The bubble must be visible: with the alert in the tray this returns false, and the ASSERT around
// it fails.
bool SnoozeKey() {
  return Click("notificationBubble", "softKeyRight");
}

bool DismissKey() {
  return Click("notificationBubble", "softKeyLeft");
}

// Runs two whole series with a snooze between them. What can be seen only while the alert lives is
// checked inside the steps; the bytes, the counts and the cleaned-up state are checked after
// RunAlertWith returns.
TEST_F(AlertTest, ASeriesRingsTimesThenASnoozeRingsAgainFromLowAndDismissEnds) {
  // With the ascending volume each ring of a series is one step louder, so the order of the words
  // shows where a series began.
  Settings.Volume = VOLUME_ASCENDING;
  Settings.Vibra = 1;
  // Just before midnight, so the bubble that comes back from the snooze shows the new day.
  SYSTEMTIME late = {2009, 6, 3, 3, 23, 59, 58, 500};
  // Midnight is 1.5 s away and the clock must run on from there. The gap between the rings, the
  // silent pause and the snooze together take longer than that. TearDown does not reset this
  // override, so the test does it below.
  alvora::SetLocalTimeOverride(&late, true);
  std::string first_text;
  std::string later_text;

  RunAlertWith({
      When("the bubble is up", BubbleUp,
           [&] {
             first_text = BubbleText();
             // An ASSERT inside a step leaves the step, not the test: the script goes on and the
             // failure stays recorded.
             ASSERT_NE(App.Bubble, nullptr);
             EXPECT_EQ(App.NotificationId, 0);
             EXPECT_EQ(App.Bubble->cbStruct, 88u);
             EXPECT_EQ(App.Bubble->dwID, 0u);
             EXPECT_EQ(App.Bubble->grfFlags, 0xF8u);
             EXPECT_EQ(App.Bubble->npPriority, SHNP_INFORM);
             EXPECT_EQ(App.Bubble->csDuration, 0xFFFFFFFFu);
             EXPECT_EQ(App.Bubble->hwndSink, App.MainWindow);
             EXPECT_NE(App.Bubble->hicon, nullptr);
             EXPECT_NE(App.Bubble->skm.hMenu, nullptr);
             EXPECT_EQ(std::u16string(App.Bubble->pszTitle), u"VUQ:: Alvora");
             EXPECT_EQ(App.Bubble->clsid.Data1, 0xFA049C80u);
             EXPECT_EQ(ButtonOf("notificationBubble", "softKeyLeft")->text().toStdString(),
                       "Dismiss");
             EXPECT_EQ(ButtonOf("notificationBubble", "softKeyRight")->text().toStdString(),
                       "Snooze");
           }),
      When("two rings", [&] { return Rings() == 2; }),
      After(1500, "a pause longer than Every",
            [&] {
              // The rings are a second apart, so a third one would have come within the 1.5 s.
              EXPECT_EQ(Rings(), 2) << "a series has Times rings";
              EXPECT_TRUE(BubbleUp()) << "the bubble stays up, silent";
            }),
      Do("snooze", [] { ASSERT_TRUE(SnoozeKey()); }),
      When(
          "the snoozed alert is in the tray",
          [] { return InTray() && !BubbleUp() && App.BubbleHidden; },
          [&] {
            // The id rises each time the notification is added anew: 0 for the first bubble, 1 for
            // the snoozed one in the tray, 2 for the bubble that comes back.
            EXPECT_EQ(App.NotificationId, 1);
            EXPECT_EQ(App.Bubble->grfFlags, 0xE1u);
            EXPECT_EQ(App.BubbleHidden, 1);
          }),
      When("the bubble is back after the snooze", BubbleUp,
           [&] {
             EXPECT_EQ(App.NotificationId, 2);
             EXPECT_EQ(App.Bubble->grfFlags, 0xF8u);
             // Kept for the check after the run, when the bubble is gone.
             later_text = BubbleText();
           }),
      When("two more rings", [&] { return Rings() == 4 && !App.WaveBlock; }),
      When("the last pattern has run", [&] { return vibrator.offs == 8; }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  alvora::SetLocalTimeOverride(nullptr);

  // Two rings per series, and the second series starts again from the lower word instead of going
  // on to 0x99999999.
  EXPECT_EQ(RingVolumes(),
            (std::vector<DWORD>{0x77777777u, 0x88888888u, 0x77777777u, 0x88888888u}));
  // Four rings of two pulses each make 8. The script waited for the eighth switch-off before it
  // dismissed the alert, so no pattern was cut short.
  EXPECT_EQ(vibrator.ons.load(), 8) << "each ring runs the whole pattern: on, off, on, off";
  EXPECT_EQ(vibrator.offs.load(), 8);
  EXPECT_NE(first_text.find("June 3, 2009"), std::string::npos) << first_text;
  EXPECT_NE(later_text.find("June 4, 2009"), std::string::npos) << later_text;
  EXPECT_NE(later_text.find("Thursday"), std::string::npos) << later_text;
  // Dismissed: nothing of the notification is left, the sound and the memory are released.
  EXPECT_FALSE(BubbleUp());
  EXPECT_FALSE(InTray());
  EXPECT_EQ(App.WaveBlock, nullptr);
  EXPECT_EQ(App.Bubble, nullptr);
  EXPECT_EQ(App.BubbleHtml, nullptr);
}

// Hides the bubble with its close button during the first ring, then opens it again from the tray.
// The hide ends the series, and ringing comes back only through a snooze.
TEST_F(AlertTest, HidingSilencesTheSeriesAndReopeningFromTheTrayDoesNotRing) {
  // Three rings, so that two are still due when the bubble is hidden and would show up in the wait
  // of 2 s.
  Settings.Times = 3;
  Settings.Vibra = 1;
  backend.SetPaced(true, 50);  // the sound still plays when the user hides the bubble
  RunAlertWith({
      When(
          "the first ring sounds", [] { return App.WaveBlock != nullptr; },
          [] { ASSERT_TRUE(Click("notificationBubble", "bubbleClose")); }),
      When(
          "the alert is in the tray", [] { return InTray() && App.BubbleHidden; },
          [] {
            // The sound was still playing when the button was clicked, so an empty WaveBlock here
            // means that the hide stopped it.
            EXPECT_EQ(App.WaveBlock, nullptr) << "the hide cuts the sound";
            EXPECT_EQ(App.BubbleHidden, 1);
          }),
      After(2000, "longer than the rest of the series",
            [&] { EXPECT_EQ(Rings(), 1) << "the hide stops the repeat timer"; }),
      Do("reopen", [] { ASSERT_TRUE(Click("notificationTray", "trayButton")); }),
      When("the bubble is up again", BubbleUp),
      After(1500, "longer than Every",
            [&] {
              EXPECT_EQ(Rings(), 1) << "a reopened bubble does not ring";
              // Hiding and reopening keep the same notification, so its id is still the first one.
              // The snooze that follows takes id 1 and its return id 2.
              EXPECT_EQ(App.NotificationId, 0);
            }),
      Do("snooze the reopened bubble", [] { ASSERT_TRUE(SnoozeKey()); }),
      When(
          "the snooze ends and rings", [&] { return Rings() == 2; },
          [&] { EXPECT_EQ(App.NotificationId, 2); }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  // The pattern's thread may still be switching when the alert has ended; the two counts can be
  // compared once it has finished.
  Alert.Worker.Join();
  EXPECT_EQ(vibrator.ons.load(), vibrator.offs.load()) << "the motor is left off";
}

// Opens the bubble from the tray before the snooze is over. The end of the snooze then finds it on
// screen: it starts the series but leaves the notification as it is.
TEST_F(AlertTest, ABubbleReopenedDuringTheSnoozeIsNotAddedAgainButTheSeriesRings) {
  Settings.Times = 1;
  // Two seconds leave time to go to the tray and back before the snooze ends.
  Settings.Snooze = 2;
  RunAlertWith({
      When(
          "the first ring", [&] { return Rings() == 1; }, [] { ASSERT_TRUE(SnoozeKey()); }),
      When(
          "in the tray", [] { return InTray() && App.BubbleHidden; },
          [] { ASSERT_TRUE(Click("notificationTray", "trayButton")); }),
      When("reopened", BubbleUp,
           [&] {
             EXPECT_EQ(Rings(), 1);
             // The snooze took id 1 and reopening takes none. If the end of the snooze added the
             // bubble again, the id below would be 2.
             EXPECT_EQ(App.NotificationId, 1);
           }),
      When(
          "the snooze ends", [&] { return Rings() == 2; },
          [&] {
            EXPECT_EQ(App.NotificationId, 1) << "a bubble on screen is not re-added";
            EXPECT_TRUE(BubbleUp());
          }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
}

// The first snooze would end at about 2 s. The bubble is reopened and snoozed again at about 1 s,
// so the ring is due at about 3 s.
TEST_F(AlertTest, SnoozingAgainFromTheTrayReplacesTheRunningSnooze) {
  Settings.Times = 1;
  Settings.Snooze = 2;
  // A placeholder until the second snooze sets the time that the check below measures from.
  auto again = std::chrono::steady_clock::now();
  RunAlertWith({
      When(
          "the first ring", [&] { return Rings() == 1; }, [] { ASSERT_TRUE(SnoozeKey()); }),
      When("in the tray", [] { return InTray() && App.BubbleHidden; }),
      After(1000, "half the snooze", [] { ASSERT_TRUE(Click("notificationTray", "trayButton")); }),
      When("reopened", BubbleUp,
           [&] {
             again = std::chrono::steady_clock::now();
             ASSERT_TRUE(SnoozeKey());
           }),
      When(
          "the snooze ends", [&] { return Rings() == 2; },
          [&] {
            // The first snooze's end would come about 1 s after the second began, far below the
            // limit. The limit is 100 ms under the full 2 s to allow for the script's own timing.
            EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(1900))
                << "the first snooze's end came through";
          }),
      After(1500, "longer than the first snooze would have lasted",
            [&] { EXPECT_EQ(Rings(), 2) << "one snooze, one series"; }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
}

// Times of 1, and values of 0 or below as a damaged registry may give them: one ring per series.
class OneRingSeries : public AlertTest, public ::testing::WithParamInterface<int> {};

// Checks both the first series and the one after the snooze, since each sets its count of rings
// anew. Waiting 1.3 s passes the one second after which a repeated ring would come.
TEST_P(OneRingSeries, RingsOncePerSeries) {
  Settings.Times = static_cast<int16_t>(GetParam());
  RunAlertWith({
      When("the first ring", [&] { return Rings() == 1; }),
      After(1300, "longer than Every", [&] { EXPECT_EQ(Rings(), 1); }),
      Do("snooze", [] { ASSERT_TRUE(SnoozeKey()); }),
      When("the snooze's ring", [&] { return Rings() == 2; }),
      After(1300, "longer than Every", [&] { EXPECT_EQ(Rings(), 2); }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  // Two rings in all, one for each series, both at the fixture's medium volume.
  EXPECT_EQ(RingVolumes(), (std::vector<DWORD>{kMedium, kMedium}));
}

// 1 is the plain case; 0 and -3 must neither suppress the ring nor make the series go on without
// end.
INSTANTIATE_TEST_SUITE_P(Times, OneRingSeries, ::testing::Values(1, 0, -3));

// One case of RingKinds: the two settings and what two rings must then produce. As each pulse is
// one switch on and one off, ons is also the number of switch-offs the script waits for.
struct RingKind {
  int8_t vibra;
  int8_t volume;
  int ons;  // switches on over the two rings
  // The volume word expected for both rings.
  DWORD sound;
};

class RingKinds : public AlertTest, public ::testing::WithParamInterface<RingKind> {};

// A silent ring still counts as a ring: it opens the device and hands it samples scaled by 0, so
// RingVolumes lists it like the others.
TEST_P(RingKinds, VibrationAndSoundFollowTheSettings) {
  Settings.Vibra = GetParam().vibra;
  Settings.Volume = GetParam().volume;
  RunAlertWith({
      When("two rings have sounded", [&] { return Rings() == 2 && !App.WaveBlock; }),
      When("the patterns have run", [&] { return vibrator.offs == GetParam().ons; }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  EXPECT_EQ(vibrator.ons.load(), GetParam().ons);
  EXPECT_EQ(RingVolumes(), (std::vector<DWORD>{GetParam().sound, GetParam().sound}));
}

// Two rings of two pulses give 4 switches on; without vibration there are none.
INSTANTIATE_TEST_SUITE_P(Settings, RingKinds,
                         ::testing::Values(RingKind{0, VOLUME_MEDIUM, 0, kMedium},
                                           RingKind{1, VOLUME_SILENT, 4, 0u},
                                           RingKind{1, VOLUME_LOW, 4, 0xAAAAAAAAu}));

// Snoozes once for a duration chosen from the menu and once with its Default item, and checks that
// the choice leaves the setting alone.
TEST_F(AlertTest, TheSnoozeMenuOffersDurationsThatApplyToOneSnoozeOnly) {
  Settings.AllowSnoozeAdj = 1;
  Settings.Times = 1;
  Settings.Snooze = 600;  // the default would not come back within the test
  auto snoozed = std::chrono::steady_clock::now();
  RunAlertWith(
      {
          When(
              "the first ring", [&] { return Rings() == 1; },
              [&] {
                ASSERT_TRUE(ChooseFromSnoozeMenu("5 seconds"));
                snoozed = std::chrono::steady_clock::now();
              }),
          When(
              "the chosen snooze ends", [&] { return Rings() == 2; },
              [&] {
                // The limit is 100 ms short of the chosen 5 s, because the time is taken just
                // after the item was triggered.
                EXPECT_GE(std::chrono::steady_clock::now() - snoozed,
                          std::chrono::milliseconds(4900));
                // The choice must not be written back, or the next snooze would last 5 s as well.
                EXPECT_EQ(Settings.Snooze, 600);
                // Changed while the alert runs: Default has to use the setting as it is now. With
                // the earlier 600 s the third ring would miss the 15 s bound.
                Settings.Snooze = 1;
                ASSERT_TRUE(ChooseFromSnoozeMenu("Default"));
              }),
          When("the default snooze ends", [&] { return Rings() == 3; }),
          Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
      },
      15000);
}

// Sends the request while the alert is snoozed in the tray. No step dismisses it, so RunAlertWith
// returns only because the request ends the loop.
TEST_F(AlertTest, TheTakeOverRequestAnswersTheCurrentIdAndEndsTheAlert) {
  backend.SetPaced(true, 50);
  // Starts as -1, so that a request that was never sent cannot be taken for an id.
  LRESULT answer = -1;
  RunAlertWith({
      When(
          "the first ring", [&] { return Rings() == 1; }, [] { ASSERT_TRUE(SnoozeKey()); }),
      When("in the tray", InTray,
           [&] {
             // Finds the window by class and title instead of using App.MainWindow. SendMessageW
             // returns once the window has answered, so the id is there before the alert ends.
             answer = SendMessageW(FindWindowW(AlertWindowClass, AlertWindowTitle), MSG_ALERT_QUIT,
                                   0, 0);
           }),
  });
  EXPECT_EQ(answer, 1) << "the snooze took id 1";
  EXPECT_FALSE(InTray()) << "the quitting alert removes its notification";
  EXPECT_EQ(App.WaveBlock, nullptr);
  // The snooze was cut off by the request, so its series did not start.
  EXPECT_EQ(Rings(), 1);
}

// The first open fails as busy and the error is then lifted. The series must go on to its second
// ring all the same.
TEST_F(AlertTest, ADeviceThatCannotBeOpenedSilencesOneRingAndTheNextTriesAgain) {
  backend.SetOpenError(0, -EBUSY);
  RunAlertWith({
      When(
          "the first ring tried the device", [&] { return Rings() == 1; },
          [&] { backend.SetOpenError(0, 0); }),
      When("the second ring", [&] { return Rings() == 2 && !App.WaveBlock; }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  // Rings() counts opens, failed ones too, and reaches 2; the failed ring gave the device no
  // bytes, so one volume is listed.
  EXPECT_EQ(RingVolumes(), (std::vector<DWORD>{kMedium}));
}

// Records when the radio is asked, and answers as a line whose radio is off.
class RadioOff : public alvora::TelephonyService {
 public:
  LONG InitializeEx(LPHLINEAPP app, HINSTANCE, LINECALLBACK, LPCWSTR, LPDWORD count, LPDWORD,
                    LPLINEINITIALIZEEXPARAMS) override {
    // True once the first ring has begun: either its sound still plays, or the count of rings left
    // has already dropped below Times, which covers a sound that is over by now.
    rings_when_asked.push_back(App.WaveBlock != nullptr || App.RingsLeft != Settings.Times);
    *app = reinterpret_cast<HLINEAPP>(1);
    *count = 1;
    // 0 is success in telephony calls. The handles given out are made-up values that are not null
    // and that no method here looks into.
    return 0;
  }
  LONG Open(HLINEAPP, DWORD, LPHLINE line, DWORD, DWORD, DWORD_PTR, DWORD, DWORD,
            const LINECALLPARAMS*) override {
    *line = reinterpret_cast<HLINE>(2);
    return 0;
  }
  LONG Close(HLINE) override { return 0; }
  LONG Shutdown(HLINEAPP) override { return 0; }
  LONG GetEquipmentState(HLINE, LPDWORD state, LPDWORD radio) override {
    *state = 4;
    *radio = 1;
    return 0;
  }
  // Counted, because the test wants the radio switched exactly once.
  LONG SetEquipmentState(HLINE, DWORD) override {
    ++sets;
    return 0;
  }
  LONG Register(HLINE, DWORD, LPCWSTR, DWORD) override { return 0; }
  std::vector<bool> rings_when_asked;
  int sets = 0;
};

class RadioStep : public AlertTest, public ::testing::WithParamInterface<int> {};

// The telephony calls may take a while; the first ring does not wait for them.
TEST_P(RadioStep, TheRadioIsWokenOnceAfterTheFirstRingStartedOnlyWithFlight) {
  // The parameter is the Flight setting itself: 0 must leave the telephony service alone, 1 must
  // use it.
  Settings.Flight = static_cast<int8_t>(GetParam());
  RadioOff line;
  alvora::InstallTelephonyService(&line);
  RunAlertWith({
      When("the first ring", [&] { return Rings() == 1; }),
      Do("dismiss", [] { ASSERT_TRUE(DismissKey()); }),
  });
  // Taken out before line goes out of scope, as the service was installed by address.
  alvora::InstallTelephonyService(nullptr);
  if (GetParam()) {
    // One entry means that the service was initialised once for the whole alert; its value true
    // means that the first ring had started by then.
    EXPECT_EQ(line.rings_when_asked, std::vector<bool>{true});
    EXPECT_EQ(line.sets, 1);
  } else {
    // Without Flight the service is not even initialised.
    EXPECT_TRUE(line.rings_when_asked.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Flight, RadioStep, ::testing::Values(0, 1));

}  // namespace
}  // namespace alert_test

namespace alert_test {
namespace {

// A procedure that does nothing of its own; it is there to give the class below an owner other
// than the alert.
LRESULT CALLBACK Squatter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// Nothing could ever end an alert without its window: it ends at once, ringing nothing and
// leaving no notification behind.
TEST_F(AlertTest, AnAlertThatCannotMakeItsWindowEndsAtOnce) {
  // Takes the alert's class name first, so that the alert cannot register its own class. TearDown
  // unregisters the name again.
  WNDCLASSW taken = {};
  taken.lpfnWndProc = Squatter;
  taken.lpszClassName = AlertWindowClass;
  ASSERT_NE(RegisterClassW(&taken), 0);
  // No steps are needed: RunAlert has to come back by itself, and there is no waiting step whose
  // bound could end it.
  RunAlertWith({});
  EXPECT_EQ(App.MainWindow, nullptr);
  EXPECT_EQ(Rings(), 0);
  EXPECT_FALSE(BubbleUp());
  EXPECT_FALSE(InTray());
  // The memory of the notification must be released on this early way out too, as it is after a
  // dismissal.
  EXPECT_EQ(App.Bubble, nullptr);
  EXPECT_EQ(App.BubbleHtml, nullptr);
}

}  // namespace
}  // namespace alert_test
