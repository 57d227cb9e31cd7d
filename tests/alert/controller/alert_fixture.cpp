// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/alert/controller/alert_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "alert/alert_controller.h"
#include "alert/alert_state.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "core/window_messages.h"
#include "platform/audio/sample_volume.h"
#include "platform/base/resource.h"
#include "platform/base/thread.h"
#include "platform/locale/locale.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "res/resource.h"

namespace alert_test {

namespace {

using Clock = std::chrono::steady_clock;

// The patterns run at a tenth of their pace, so that a ring's pattern ends before the next ring.
void QuickSleep(DWORD ms) {
  // A tenth of a millisecond is 100 microseconds: a pause of 500 ms becomes 50,000 microseconds,
  // or 50 ms.
  std::this_thread::sleep_for(std::chrono::microseconds(ms * 100));
}

}  // namespace

// The counters are atomic, so a pattern may switch on one thread while a test reads them on
// another.
BOOL RecordingVibrator::Switch(BOOL on) {
  (on ? ons : offs).fetch_add(1);
  return TRUE;
}

// Read from the resource once, on the first call. A missing or too short resource gives an empty
// vector, which SetUp turns into a failure.
const std::vector<BYTE>& BuiltInSamples() {
  static const std::vector<BYTE> samples = [] {
    HRSRC found = FindResourceW(nullptr, u"DEFAULT", u"WAVE");
    const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    DWORD size = SizeofResource(nullptr, found);
    if (!bytes || size <= 44) return std::vector<BYTE>();
    return std::vector<BYTE>(bytes + 44, bytes + size);
  }();
  return samples;
}

// The result is as long as the input, so RingVolumes can compare it with an equal slice of the
// played bytes.
std::vector<BYTE> ScaledBuiltIn(DWORD volume) {
  const std::vector<BYTE>& from = BuiltInSamples();
  std::vector<BYTE> to(from.size());
  alvora::ScaleSamples(from.data(), to.data(), from.size(), alvora::PcmFormat{1, 8000, 8}, volume);
  return to;
}

// The environment comes first, since Qt picks its platform when the application object is made. A
// failed ASSERT leaves SetUp at once.
void AlertTest::SetUp() {
  char pattern[] = "/tmp/alvora-alert-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder = pattern;
  setenv("HOME", folder.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
    setenv(name, folder.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  ASSERT_FALSE(BuiltInSamples().empty());
  alvora::SetLocaleOverride("en_US");
  alvora::SetSleepOverride(QuickSleep);
  alvora::InstallVibratorDevice(&vibrator);

  // The defaults fill every setting, then the values below make a short series: two rings a second
  // apart and a snooze of one second.
  SetDefaultSettings();
  Settings.Times = 2;
  Settings.Every = 1;
  Settings.Snooze = 1;
  Settings.Volume = VOLUME_MEDIUM;
  Settings.Vibra = 0;
  Settings.Flight = 0;
  Settings.AllowSnoozeAdj = 0;
  // The settings and both states are global and outlive a test in the same process, so each test
  // starts by clearing them.
  ClearAppState();
  ClearAlertState();
  App.Instance = nullptr;
}

void AlertTest::TearDown() {
  // Joined first: the vibrator and the sleep override that its patterns use are taken away further
  // down.
  Alert.Worker.StopAndJoin();
  // The window stays after the alert, as it would until the process ends; this process runs the
  // next test, so it goes here, with the quit its destruction posts.
  if (App.MainWindow && IsWindow(App.MainWindow)) DestroyWindow(App.MainWindow);
  // Possible only once the class has no window left. It also frees the name when a test has
  // registered it for itself.
  UnregisterClassW(AlertWindowClass, nullptr);
  MSG message;
  // Drains by time and not until the first empty queue, so that messages arriving late go too. A
  // WM_QUIT left behind would end the next test's loop at its start.
  for (auto end = Clock::now() + std::chrono::milliseconds(50); Clock::now() < end;)
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  if (App.WaveLock.Impl) DeleteCriticalSection(&App.WaveLock);
  ClearAppState();
  ClearAlertState();
  alvora::InstallVibratorDevice(nullptr);
  alvora::SetSleepOverride(nullptr);
  alvora::SetLocaleOverride(nullptr);
  std::filesystem::remove_all(folder);
}

// RunAlert blocks in its message loop, so a 5 ms timer on the same thread runs the script between
// messages. The bound watches only steps still waiting: the last step has to end the alert, or
// RunAlert must end by itself.
void AlertTest::RunAlertWith(std::vector<Step> steps, int bound_ms) {
  size_t next = 0;
  bool timed_out = false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(bound_ms);
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(5);
  // A tick runs all steps that are ready in a row. The index moves on before act() is entered, so
  // a tick arriving inside act() does not run the same step twice.
  QObject::connect(timer.get(), &QTimer::timeout, [&] {
    if (timed_out) return;
    while (next < steps.size() && steps[next].ready()) steps[next++].act();
    if (next < steps.size() && Clock::now() > deadline) {
      timed_out = true;
      ADD_FAILURE() << "still waiting for: " << steps[next].what;
      // Ends the alert's loop, so that a stuck script fails the test instead of hanging it.
      PostQuitMessage(0);
    }
  });
  timer->start();
  RunAlert();
  // The timer's slot refers to this function's locals, so it goes before they do.
  timer.reset();
  if (!timed_out && next < steps.size()) {
    ADD_FAILURE() << "the alert ended before: " << steps[next].what;
  }
}

// Cuts the played bytes into slices of one ring and scales the built-in sound by each candidate
// until its volume word is known.
std::vector<DWORD> AlertTest::RingVolumes() {
  std::vector<DWORD> candidates = {0xAAAAAAAAu, 0xDDDDDDDDu};
  // Adds the words of equal digits: step 7 gives 0x77777777, step 15 gives 0xFFFFFFFF.
  for (DWORD step = 0; step <= 15; ++step) candidates.push_back(step * 0x11111111u);
  const std::vector<BYTE> played = backend.Played();
  const size_t ring = BuiltInSamples().size();
  std::vector<DWORD> volumes;
  // Relies on SetUp having checked that the sound is not empty; with a ring of 0 bytes the loop
  // would not advance.
  for (size_t at = 0; at + ring <= played.size(); at += ring) {
    std::vector<BYTE> one(played.begin() + at, played.begin() + at + ring);
    DWORD found = 0xDEADBEEFu;
    for (DWORD volume : candidates)
      if (one == ScaledBuiltIn(volume)) found = volume;
    volumes.push_back(found);
  }
  // A ring cut short leaves a remainder: 2,300 bytes played with a ring of 1,000 give two words
  // and one 0xDEADBEEF.
  if (played.size() % ring) volumes.push_back(0xDEADBEEFu);
  return volumes;
}

int AlertTest::Rings() {
  return backend.Opens();
}

QWidget* VisibleWindow(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name && widget->isVisible()) return widget;
  return nullptr;
}

// Null stands both for a window that is not visible and for a button it lacks.
QAbstractButton* ButtonOf(const char* window, const char* button) {
  QWidget* top = VisibleWindow(window);
  return top ? top->findChild<QAbstractButton*>(button) : nullptr;
}

bool BubbleUp() {
  return VisibleWindow("notificationBubble") != nullptr;
}

bool InTray() {
  return VisibleWindow("notificationTray") != nullptr;
}

// The button's handlers have run when this returns. True says that the button was found; Qt
// ignores the click of a disabled one.
bool Click(const char* window, const char* button) {
  QAbstractButton* found = ButtonOf(window, button);
  if (!found) return false;
  found->click();
  return true;
}

namespace {

// Searches depth first and matches the exact text. An item that opens a submenu is entered but is
// never a match itself.
QAction* FindAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->menu()) {
      if (QAction* inner = FindAction(action->menu(), text)) return inner;
    } else if (action->text() == text) {
      return action;
    }
  }
  return nullptr;
}

}  // namespace

// Triggers the item without opening the drop-down, whose own event loop would hold up the script.
bool ChooseFromSnoozeMenu(const char* text) {
  auto* key = qobject_cast<QPushButton*>(ButtonOf("notificationBubble", "softKeyRight"));
  if (!key || !key->menu()) return false;
  QAction* action = FindAction(key->menu(), QString::fromUtf8(text));
  if (!action) return false;
  action->trigger();
  return true;
}

std::string BubbleText() {
  QWidget* bubble = VisibleWindow("notificationBubble");
  QLabel* text = bubble ? bubble->findChild<QLabel*>("bubbleText") : nullptr;
  return text ? text->text().toStdString() : std::string();
}

Step Do(std::string what, std::function<void()> act) {
  return Step{std::move(what), [] { return true; }, std::move(act)};
}

// The wait starts when ready() is first asked, which is when the step's turn comes: After(1500)
// reached at 2 s is ready at 3.5 s.
Step After(int ms, std::string what, std::function<void()> act) {
  // Shared pointers, because the steps are copied into the script's vector and all copies must see
  // the same start.
  auto start = std::make_shared<Clock::time_point>();
  auto armed = std::make_shared<bool>(false);
  return Step{std::move(what),
              [=] {
                if (!*armed) {
                  *armed = true;
                  *start = Clock::now();
                }
                return Clock::now() - *start >= std::chrono::milliseconds(ms);
              },
              std::move(act)};
}

// ready() is asked on each tick until it holds, so it should be quick and change nothing.
Step When(std::string what, std::function<bool()> ready, std::function<void()> act) {
  return Step{std::move(what), std::move(ready), std::move(act)};
}

}  // namespace alert_test
