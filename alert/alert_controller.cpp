// SPDX-License-Identifier: GPL-3.0-or-later
// The alert window and the life of one alert.
#include "alert/alert_controller.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "alert/alert_bookkeeping.h"
#include "alert/alert_state.h"
#include "alert/radio.h"
#include "alert/snooze_end.h"
#include "alert/vibration.h"
#include "alert/wave_player.h"
#include "core/app_state.h"
#include "core/not_durable_notice.h"
#include "core/settings.h"
#include "core/window_messages.h"
#include "platform/base/error.h"
#include "platform/base/resource.h"
#include "platform/base/thread.h"
#include "platform/device/power_requirement.h"
#include "platform/gdi/image.h"
#include "platform/window/menu.h"
#include "platform/window/message.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "res/resource.h"

const CLSID AlertNotificationClass = {
    0xFA049C80, 0x5837, 0x4758, {0x85, 0xFF, 0xB8, 0x93, 0xD2, 0x49, 0x17, 0xFE}};

const SnoozeChoice SnoozeChoices[SNOOZE_CHOICE_COUNT] = {
    {u"5 seconds", 5},     {u"10 seconds", 10},   {u"15 seconds", 15},  {u"20 seconds", 20},
    {u"30 seconds", 30},   {u"45 seconds", 45},   {u"1 minute", 60},    {u"2 minutes", 120},
    {u"5 minutes", 300},   {u"10 minutes", 600},  {u"15 minutes", 900}, {u"20 minutes", 1200},
    {u"30 minutes", 1800}, {u"45 minutes", 2700},
};

namespace {

constexpr DWORD kFullVolume = 0xFFFFFFFFu;
constexpr DWORD kVolumeStep = 0x11111111u;

// The Options dialog takes 1 to 999 for Times, Every and Snooze, but an edited store can hold
// anything 16 bits do: Every 0 would restart the sound at the timer's floor, many times a second,
// Every -1 would wait some 49 days for the second ring, Snooze -1 would never come back. The
// alert rings with the values brought into that range; the store keeps what it holds.
DWORD InOptionRange(int16_t value) {
  return static_cast<DWORD>(std::clamp<int>(value, OPTION_NUMBER_MIN, OPTION_NUMBER_MAX));
}

// The next alarm, the roll-over if still left, and then the word that the alarm could not be made
// durable: once the first ring has sounded. Later calls find nothing left.
void RingSounded(HWND window) {
  KillTimer(window, TIMER_RING_SOUNDED);
  NoteRingSounded(&Alert.Bookkeeping);
  if (FinishAlertBookkeeping(&Alert.Bookkeeping, FALSE)) {
    KillTimer(window, TIMER_BOOKKEEPING);
    TellNotDurableIfNoted();
  }
}

void StartSeries(HWND window) {
  RingOnce(window);
  if (App.RingsLeft > 0)
    SetTimer(window, TIMER_REPEAT, InOptionRange(Settings.Every) * 1000u, nullptr);
}

void Snooze(HWND window, DWORD seconds) {
  // The snooze's own notification ends the service's care for the occurrence as well.
  RingSounded(window);
  ReshowBubble(SHNF_STRAIGHTTOTRAY);
  // Setting the same id again replaces a snooze that still runs.
  SetTimer(window, TIMER_SNOOZE, seconds * 1000u, nullptr);
  RegisterSnoozeEnd(seconds);
}

void EndAlert() {
  // What is left of the bookkeeping is done once the loop has ended, with the ordinary bounds.
  NoteRingSounded(&Alert.Bookkeeping);
  WithdrawSnoozeEnd();
  Alert.Worker.RequestStop();
  StopWave();
  PostQuitMessage(0);
}

LRESULT OnNotify(HWND window, const NMHDR* header) {
  if (!header) return 0;
  switch (static_cast<int>(header->code)) {
    case SHNN_SHOW:
      // A bubble reopened from the tray, or re-added at the end of a snooze, does not ring.
      if (!App.BubbleHidden) StartSeries(window);
      App.BubbleHidden = 0;
      break;
    case SHNN_DISMISS:
      // The removal that a re-show makes is the program's own, not a silencing by the user.
      if (!App.ReshowPending) {
        KillTimer(window, TIMER_REPEAT);
        Alert.Worker.RequestStop();
        StopWave();
      }
      App.BubbleHidden = 1;
      App.ReshowPending = 0;
      break;
    default:
      break;
  }
  return 0;
}

LRESULT OnCommand(HWND window, UINT command) {
  switch (command) {
    case CMD_DISMISS:
      EndAlert();
      break;
    case CMD_SNOOZE:
      Snooze(window, InOptionRange(Settings.Snooze));
      break;
    default:
      if (command >= CMD_SNOOZE_FIRST && command <= CMD_SNOOZE_LAST) {
        Snooze(window, SnoozeChoices[command - CMD_SNOOZE_FIRST].Seconds);
      }
      break;
  }
  return 0;
}

LRESULT OnTimer(HWND window, UINT_PTR id) {
  switch (id) {
    case TIMER_REPEAT:
      Alert.Worker.RequestStop();
      RingOnce(window);
      if (App.RingsLeft <= 0) KillTimer(window, TIMER_REPEAT);
      break;
    case TIMER_BOOKKEEPING:
      if (FinishAlertBookkeeping(&Alert.Bookkeeping, FALSE)) {
        KillTimer(window, TIMER_BOOKKEEPING);
        TellNotDurableIfNoted();
      }
      break;
    case TIMER_RING_SOUNDED:
      RingSounded(window);
      break;
    case TIMER_SNOOZE:
      KillTimer(window, TIMER_SNOOZE);
      WithdrawSnoozeEnd();
      if (App.BubbleHidden) {
        App.ReshowPending = 1;
        ReshowBubble(SHNF_FORCEMESSAGE | SHNF_DISPLAYON);
      }
      // A new series starts low again under Ascending.
      App.CurrentVolume = VolumeLevelWord(Settings.Volume);
      App.RingsLeft = static_cast<LONG>(InOptionRange(Settings.Times));
      StartSeries(window);
      break;
    default:
      break;
  }
  return 0;
}

void FillBubble(HWND window) {
  SHNOTIFICATIONDATA* bubble = App.Bubble;
  bubble->cbStruct = ALERT_BUBBLE_BYTES;
  bubble->dwID = static_cast<DWORD>(App.NotificationId);
  bubble->npPriority = SHNP_INFORM;
  bubble->csDuration = 0xFFFFFFFFu;
  bubble->hicon = static_cast<HICON>(
      LoadImageW(App.Instance, MAKEINTRESOURCEW(IDI_ALERT), IMAGE_ICON, 16, 16, 0));
  bubble->grfFlags = ALERT_BUBBLE_FLAGS;
  bubble->clsid = AlertNotificationClass;
  bubble->hwndSink = window;
  bubble->pszHTML = App.BubbleHtml;
  bubble->pszTitle = u"VUQ:: Alvora";
  bubble->lParam = 0;
  const int menu = Settings.AllowSnoozeAdj ? IDM_BUBBLE_SNOOZE : IDM_BUBBLE;
  bubble->skm.hMenu = LoadMenuW(App.Instance, MAKEINTRESOURCEW(menu));
}

HWND CreateAlertWindow() {
  WNDCLASSW window_class = {};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = AlertWindowProc;
  window_class.hInstance = App.Instance;
  window_class.lpszClassName = AlertWindowClass;
  if (!RegisterClassW(&window_class)) return nullptr;
  return CreateWindowExW(0, AlertWindowClass, AlertWindowTitle, WS_DISABLED, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                         App.Instance, nullptr);
}

void ReleaseAlertMemory() {
  std::free(App.Bubble);
  App.Bubble = nullptr;
  std::free(App.BubbleHtml);
  App.BubbleHtml = nullptr;
}

}  // namespace

void RingOnce(HWND owner) {
  if (Settings.Vibra) Alert.Worker.Start(VibrationPattern);
  PlayCurrentSound(owner, App.CurrentVolume);
  // The ring just started keeps the old volume; the next one is louder, up to full and no further.
  if (App.Ascending && App.CurrentVolume != kFullVolume) App.CurrentVolume += kVolumeStep;
  App.RingsLeft -= 1;
}

void ReshowBubble(DWORD flags) {
  SHNotificationRemove(&AlertNotificationClass, static_cast<DWORD>(App.NotificationId));
  App.NotificationId += 1;
  BuildBubbleHtml();
  if (!App.Bubble) return;
  App.Bubble->grfFlags = flags | ALERT_RESHOW_FLAGS;
  App.Bubble->dwID = static_cast<DWORD>(App.NotificationId);
  SHNotificationAdd(App.Bubble);
}

LRESULT CALLBACK AlertWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY:
      return OnNotify(window, reinterpret_cast<const NMHDR*>(lParam));
    case WM_COMMAND:
      return OnCommand(window, LOWORD(wParam));
    case WM_TIMER:
      return OnTimer(window, static_cast<UINT_PTR>(wParam));
    case MSG_WAVE_DONE:
      OnWaveDone(lParam);
      // The playback has ended: the sound has played to its end.
      if (!App.WaveBlock) RingSounded(window);
      return 1;
    case MSG_ALERT_QUIT:
      EndAlert();
      return App.NotificationId;
    case WM_DESTROY:
      EndAlert();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void RunAlert() {
  InitializeCriticalSection(&App.WaveLock);
  // With no older alert the send gives -1 and the first id is 0; an older one answers its own
  // current id, which the new notifications must never reuse. A hung one counts as none after
  // the sender's bound.
  App.NotificationId = SendToWindowWithin(MSG_ALERT_QUIT, AlertWindowClass, AlertWindowTitle,
                                          kRingPeerWaitMs, nullptr) +
                       1;
  App.MainWindow = CreateAlertWindow();
  if (App.MainWindow && AlertBookkeepingLeft(Alert.Bookkeeping)) {
    SetTimer(App.MainWindow, TIMER_BOOKKEEPING, kBookkeepingRetryMs, nullptr);
  }

  App.CurrentVolume = VolumeLevelWord(Settings.Volume);
  App.Ascending = Settings.Volume == VOLUME_ASCENDING ? 1 : 0;
  App.RingsLeft = static_cast<LONG>(InOptionRange(Settings.Times));

  App.BubbleHtml = static_cast<WCHAR*>(std::calloc(ALERT_HTML_UNITS, sizeof(WCHAR)));
  App.Bubble = static_cast<SHNOTIFICATIONDATA*>(std::calloc(1, ALERT_BUBBLE_BYTES));
  // Nothing could end an alert without its window, and there is nothing to show without memory.
  if (!App.MainWindow || !App.BubbleHtml || !App.Bubble) {
    ReleaseAlertMemory();
    return;
  }
  // The first ring needs the window and the sound device only. Bringing up the window system,
  // the fonts and the bubble, and the desktop's services on the bus, costs tens of milliseconds
  // and on a loaded or cold machine many more: the alarm sounds first and its bubble follows.
  // The bubble is not on screen yet, so its first show notice finds the series already running.
  App.BubbleHidden = 1;
  StartSeries(App.MainWindow);
  SetTimer(App.MainWindow, TIMER_RING_SOUNDED, kRingSoundedBoundMs, nullptr);
  // The sound has begun: what the start left (the roll-over it only decided, when the sound came
  // first) is tried now, however slowly the disk syncs, while the device plays what was queued.
  // A kill before its commit leaves the occurrence unrecorded, and the service's second start
  // rings it.
  FinishAlertBookkeeping(&Alert.Bookkeeping, FALSE);

  BuildBubbleHtml();
  FillBubble(App.MainWindow);
  const LRESULT added = SHNotificationAdd(App.Bubble);
  // The screen stays on and the machine awake until the alert ends, snoozes included; where the
  // desktop honours none of it the alert rings all the same. Asked once the bubble has brought
  // up the application whose loop hears the answers.
  HANDLE awake = SetPowerRequirement(const_cast<WCHAR*>(u"BKL1:"), D0, POWER_NAME, nullptr, 0);

  if (Settings.Flight) WakeRadio();

  // A bubble that cannot be shown at all (no window system could be reached) never sends its
  // show notice: the alert takes it as shown, so that a snooze's end rings without re-adding it.
  // Dismiss or a newer alert still reaches the window.
  if (added != ERROR_SUCCESS) {
    NMHDR shown = {};
    shown.idFrom = static_cast<UINT_PTR>(App.NotificationId);
    shown.code = static_cast<UINT>(SHNN_SHOW);
    AlertWindowProc(App.MainWindow, WM_NOTIFY, shown.idFrom, reinterpret_cast<LPARAM>(&shown));
  }

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  SHNotificationRemove(&AlertNotificationClass, static_cast<DWORD>(App.NotificationId));
  if (awake) ReleasePowerRequirement(awake);
  ReleaseAlertMemory();
}
