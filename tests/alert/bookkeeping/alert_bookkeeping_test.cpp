// SPDX-License-Identifier: GPL-3.0-or-later
// The alert role's bookkeeping as one table: what held the start up (the schedule lock, a main
// window that does not answer, a hive that takes no write), what the store recorded of the
// occurrence, and whether the loaded settings or the service's word ring it - each run whole and
// killed at each point of the alert's life, then started again as the service would. However it
// goes, the ring sounds exactly as often as it was owed (once or never), the day rolls over once,
// and the next alarm ends up set. In-process with the real hive and short bounds; the e2e tests
// hold the same cases with real processes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alert/alert_bookkeeping.h"
#include "core/fired_alarm.h"
#include "core/schedule.h"
#include "core/schedule_lock.h"
#include "core/settings_store.h"
#include "platform/base/handle.h"
#include "platform/base/time.h"
#include "platform/notify/notify.h"
#include "platform/notify/protocol.h"
#include "platform/notify/protocol_io.h"
#include "platform/registry/store_faults.h"
#include "platform/window/mutex.h"
#include "tests/core/schedule/local_time.h"
#include "tests/platform/notify/service_fixture.h"

namespace {

constexpr DayIndex kWed = 2;

// Another process's main window that has frozen: its window socket takes a connection and never
// answers. It stands in the runtime folder while shown and lies aside otherwise.
class FrozenWindow {
 public:
  explicit FrozenWindow(const std::string& folder) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const std::string path = folder + "/wnd-" + std::to_string(getpid());
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          listen(fd, 16) != 0) {
        _exit(1);
      }
      (void)!write(ready[1], "r", 1);
      // Every connection is kept open, unread: the asker waits out its own bound.
      for (;;) {
        if (accept(fd, nullptr, nullptr) < 0) pause();
      }
    }
    close(ready[1]);
    char byte = 0;
    if (pid_ > 0 && read(ready[0], &byte, 1) == 1) {
      shown_ = folder + "/wnd-" + std::to_string(pid_);
      aside_ = folder + "/aside-" + std::to_string(pid_);
    }
    close(ready[0]);
  }
  ~FrozenWindow() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  FrozenWindow(const FrozenWindow&) = delete;
  FrozenWindow& operator=(const FrozenWindow&) = delete;

  bool started() const { return !shown_.empty(); }
  void Show(bool shown) {
    if (shown != shown_now_) {
      std::rename(shown ? aside_.c_str() : shown_.c_str(), shown ? shown_.c_str() : aside_.c_str());
    }
    shown_now_ = shown;
  }

 private:
  pid_t pid_ = -1;
  std::string shown_, aside_;
  bool shown_now_ = true;
};

// Another run of the program inside its step: a thread of its own owns the schedule lock.
class LockHolder {
 public:
  ~LockHolder() { Hold(false); }
  void Hold(bool held) {
    if (held == static_cast<bool>(thread_.joinable())) return;
    if (held) {
      bool taken = false;
      thread_ = std::thread([this, &taken] {
        HANDLE lock = CreateMutexW(nullptr, FALSE, SCHEDULE_MUTEX_NAME);
        WaitForSingleObject(lock, INFINITE);
        std::unique_lock guard(mutex_);
        taken = true;
        changed_.notify_all();
        changed_.wait(guard, [this] { return release_; });
        ReleaseMutex(lock);
        CloseHandle(lock);
      });
      std::unique_lock guard(mutex_);
      changed_.wait(guard, [&taken] { return taken; });
      return;
    }
    {
      std::lock_guard guard(mutex_);
      release_ = true;
      changed_.notify_all();
    }
    thread_.join();
    release_ = false;
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool release_ = false;
};

enum class Record { kFresh, kHandledRingOwed, kHandledNothingOwed };
enum class Word { kSettingsRing, kSettingsSilent, kServicesWord };
// Where the alert's process dies: after the start's handling (before its sound), as its first
// ring's sound has begun (before a roll-over held back for it is committed), after its first try
// while the ring plays and others still hold what they held, after the ring has sounded and a try
// found nothing held, or not at all.
enum class Kill { kAfterStart, kAtTheSound, kWhileHeld, kAfterTheRing, kNever };
// The alert role's order (the sound first, then the roll-over's commit) or the ordinary one of a
// caller that handles an occurrence directly.
enum class Order { kSoundFirst, kCommitFirst };

struct Case {
  Order order;
  bool lock_held;
  bool window_frozen;
  alvora::RegistryFault save;
  Record record;
  Word word;
};

std::string Name(const Case& c, Kill kill) {
  static const char* const kSave[] = {"save lands", "disk full", "hive busy"};
  static const char* const kRecord[] = {"fresh", "handled, ring owed", "handled, nothing owed"};
  static const char* const kWord[] = {"settings ring", "settings silent", "service's word"};
  static const char* const kKill[] = {"killed after start", "killed at the sound",
                                      "killed while held", "killed after the ring", "not killed"};
  return std::string(c.order == Order::kSoundFirst ? "sound first" : "commit first") + ", " +
         (c.lock_held ? "lock held" : "lock free") + ", " +
         (c.window_frozen ? "window frozen" : "no window") + ", " +
         kSave[static_cast<int>(c.save)] + ", " + kRecord[static_cast<int>(c.record)] + ", " +
         kWord[static_cast<int>(c.word)] + ", " + kKill[static_cast<int>(kill)];
}

class AlertBookkeepingTable : public notify_test::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // The hive and the service's state on a memory file system: every step of the table writes
    // durably, and a disk's syncs would make the table slow, not truer.
    char pattern[] = "/dev/shm/alvora-book-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    memory_ = pattern;
    for (const char* name : {"config", "state", "run"}) {
      ASSERT_EQ(mkdir((memory_ + "/" + name).c_str(), 0700), 0);
    }
    setenv("XDG_CONFIG_HOME", (memory_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (memory_ + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (memory_ + "/run").c_str(), 1);
    StartService();
    SYSTEMTIME now = {2030, 6, 3, 5, 7, 0, 2, 0};  // Wednesday 2030-06-05 07:00:02
    alvora::SetLocalTimeOverride(&now);
    const std::string folder = memory_ + "/run/alvora";
    ASSERT_TRUE(mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
    window_ = std::make_unique<FrozenWindow>(folder);
    ASSERT_TRUE(window_->started());
    window_->Show(false);
  }
  void TearDown() override {
    Hold({});
    window_.reset();
    alvora::SetLocalTimeOverride(nullptr);
    ServiceTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(memory_, ignored);
  }

  // A start's bounds, short enough for a table and still longer than an answer from nobody.
  static AlertBookkeeping Book(const Case& c) {
    AlertBookkeeping book;
    book.SoundFirst = c.order == Order::kSoundFirst;
    book.LockWaitMs = 2;
    book.PeerWaitMs = 2;
    book.RetryPeerWaitMs = 2;
    return book;
  }

  void Hold(const Case& c) {
    locker_.Hold(c.lock_held);
    window_->Show(c.window_frozen);
    alvora::InjectRegistryFault(c.save);
  }

  // The service's notifications, "handle<TAB>due<TAB>..." each (over its socket: a list process
  // for each of the table's steps would cost more than the table).
  static std::vector<std::string> Listed() {
    alvora::notify::Request list;
    list.op = alvora::notify::Op::kList;
    alvora::notify::Reply reply;
    EXPECT_TRUE(alvora::notify::Exchange(list, &reply, alvora::notify::MonotonicMs() + 5000));
    std::vector<std::string> lines;
    std::istringstream text(reply.text);
    std::string line;
    std::getline(text, line);  // the wake mode
    while (std::getline(text, line)) lines.push_back(line);
    return lines;
  }

  // The store and the service as the alert finds them when the 07:00 occurrence comes due.
  static void Store(const Case& c) {
    for (const std::string& entry : Listed()) {
      CeClearUserNotification(reinterpret_cast<HANDLE>(std::stoul(entry)));
    }
    SYSTEMTIME due = {2030, 6, 3, 5, 7, 0, 0, 0};
    const DWORD pending_handle =
        static_cast<DWORD>(reinterpret_cast<uintptr_t>(SetAlarmNotification(
            reinterpret_cast<HANDLE>(static_cast<uintptr_t>(ReadQuickValue(u"AlarmHandle", 0))),
            &due)));
    ASSERT_NE(pending_handle, 0u);
    Settings = NoSlots();
    Settings.Weekly[kWed] = {1, 420};
    const bool handled = c.record != Record::kFresh;
    Settings.ThisWeek[kWed] = {static_cast<int8_t>(c.word == Word::kSettingsRing || handled), 420};
    if (handled) Settings.DoNot = SplitAlarmTime(kFired);
    SaveSettings();
    // The service's word is taken for an occurrence the store does not know.
    const AlarmTimeHalves pending = SplitAlarmTime(c.word == Word::kServicesWord ? 0 : kFired);
    WriteQuickValue(u"AlarmTimeHi", pending.High);
    WriteQuickValue(u"AlarmTimeLo", pending.Low);
    WriteQuickValue(u"AlarmHandle", c.word == Word::kServicesWord ? 0 : pending_handle);
    const AlarmTimeHalves recorded = SplitAlarmTime(handled ? kFired : 0);
    WriteQuickValue(u"HandledHi", recorded.High);
    WriteQuickValue(u"HandledLo", recorded.Low);
    WriteQuickValue(u"RingOwed", c.record == Record::kHandledRingOwed ? 1 : 0);
  }

  // The next alarm has replaced the started notification: the service starts no alert again.
  static bool NextAlarmSet() {
    const std::vector<std::string> entries = Listed();
    const bool set =
        entries.size() == 1 && entries[0].find("\t2030-06-12 07:00:00") != std::string::npos;
    if (!set) {
      for (const std::string& entry : entries) std::fprintf(stderr, "ENTRY %s\n", entry.c_str());
    }
    return set;
  }

  // One alert run to its end with nothing held; the rings it sounded.
  int RunWhole(const Case& c) {
    AlertBookkeeping book = Book(c);
    BeginAlertBookkeeping(&book);
    PassedOver passed = {};
    const int ring =
        HandleFiredOccurrence(&book, kFired, kFound, &passed, c.word == Word::kServicesWord);
    ReleaseHeldScheduleLock();
    NoteRingSounded(&book);
    FinishAlertBookkeeping(&book, FALSE);
    FinishAlertBookkeeping(&book, TRUE);
    return ring;
  }

  // The run of the case, killed where asked; then, if the notification is still the one that
  // fired, the service's second start. The rings sounded in all.
  int Run(const Case& c, Kill kill) {
    Store(c);
    Hold(c);
    AlertBookkeeping book = Book(c);
    BeginAlertBookkeeping(&book);
    PassedOver passed = {};
    const int ring =
        HandleFiredOccurrence(&book, kFired, kFound, &passed, c.word == Word::kServicesWord);
    if (c.order == Order::kSoundFirst && ring && c.record == Record::kFresh) {
      // Nothing of the occurrence reaches the disk before its sound.
      EXPECT_NE(StoredHandledOccurrence(), kFired) << "committed before the sound";
    }
    ReleaseHeldScheduleLock();
    int sounded = 0;
    // Here the first sample has reached the device.
    if (kill == Kill::kAtTheSound) sounded += ring;
    if (kill != Kill::kAfterStart && kill != Kill::kAtTheSound) {
      FinishAlertBookkeeping(&book, FALSE);
      if (kill != Kill::kWhileHeld) {
        Hold({});
        sounded += ring;
        NoteRingSounded(&book);
        FinishAlertBookkeeping(&book, FALSE);
        if (kill == Kill::kNever) {
          FinishAlertBookkeeping(&book, TRUE);
          EXPECT_FALSE(AlertBookkeepingLeft(book));
          return sounded;
        }
      }
    }
    // The kernel gives back what the dead process held; the disk or the peer may recover.
    ReleaseHeldScheduleLock();
    Hold({});
    if (!NextAlarmSet()) sounded += RunWhole(c);
    return sounded;
  }

  static inline const AlarmTime kFired = At(2030, 6, 5, 7, 0);
  static inline const AlarmTime kNext = At(2030, 6, 12, 7, 0);
  static inline const FoundLate kFound = {At(2030, 6, 5, 7, 0, 2), 2};

  std::string memory_;
  std::unique_ptr<FrozenWindow> window_;
  LockHolder locker_;
};

TEST_F(AlertBookkeepingTable, EveryStartRingsAsOwedOnceAndLeavesTheScheduleWhole) {
  using alvora::RegistryFault;
  int cases = 0;
  for (const Order order : {Order::kSoundFirst, Order::kCommitFirst}) {
    for (const bool lock_held : {false, true}) {
      for (const bool window_frozen : {false, true}) {
        for (const RegistryFault save :
             {RegistryFault::kNone, RegistryFault::kDiskFull, RegistryFault::kBusy}) {
          for (const Record record :
               {Record::kFresh, Record::kHandledRingOwed, Record::kHandledNothingOwed}) {
            for (const Word word :
                 {Word::kSettingsRing, Word::kSettingsSilent, Word::kServicesWord}) {
              const Case c = {order, lock_held, window_frozen, save, record, word};
              // A second start rings only for a ring still owed; a first one as its settings say,
              // or as the service said when the store could not know.
              const int owed = record == Record::kFresh
                                   ? (word != Word::kSettingsSilent ? 1 : 0)
                                   : (record == Record::kHandledRingOwed ? 1 : 0);
              for (const Kill kill : {Kill::kAfterStart, Kill::kAtTheSound, Kill::kWhileHeld,
                                      Kill::kAfterTheRing, Kill::kNever}) {
                SCOPED_TRACE(Name(c, kill));
                ++cases;
                // A kill while the first ring sounds may ring it once more, never more, never less.
                EXPECT_EQ(Run(c, kill), kill == Kill::kAtTheSound ? 2 * owed : owed)
                    << "rings sounded";
                Settings = NoSlots();
                LoadSettings();
                EXPECT_EQ(Settings.ThisWeek[kWed].Active, 1) << "the day rolled over";
                EXPECT_EQ(JoinAlarmTime(Settings.DoNot), kFired) << "the day rolled over";
                EXPECT_EQ(StoredHandledOccurrence(), kFired);
                EXPECT_FALSE(StoredRingOwed());
                EXPECT_TRUE(NextAlarmSet());
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 2 * 2 * 2 * 3 * 3 * 3 * 5);
}

}  // namespace
