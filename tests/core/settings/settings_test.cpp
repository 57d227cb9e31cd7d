// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/registry_key.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/base/text.h"
#include "platform/registry/store_faults.h"
#include "tests/core/settings/generation.h"
#include "tests/platform/registry/isolated_home.h"
#include "tests/support/own_namespace.h"

extern char** environ;

namespace {

using Store = IsolatedHome;

// The defaults, leaving the live record as it is.
AlarmSettings Defaults() {
  AlarmSettings live = Settings;
  SetDefaultSettings();
  AlarmSettings defaults = Settings;
  Settings = live;
  return defaults;
}

// Writes one value of any type below the settings key.
void Put(LPCWSTR sub_key, LPCWSTR name, DWORD type, const void* data, DWORD size) {
  std::u16string path = std::u16string(SETTINGS_KEY_PATH) + sub_key;
  HKEY key = nullptr;
  ASSERT_EQ(CreateHeldKey(&key, HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  CloseHeldKey(&key);
}

void StoreDword(LPCWSTR sub_key, LPCWSTR name, DWORD value) {
  Put(sub_key, name, REG_DWORD, &value, 4);
}

DWORD Stored(LPCWSTR sub_key, LPCWSTR name) {
  std::u16string path = std::u16string(SETTINGS_KEY_PATH) + sub_key;
  HKEY key = nullptr;
  DWORD value = 0xDEADBEEF;
  EXPECT_EQ(OpenHeldKey(&key, HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(ReadDwordValue(key, name, &value), ERROR_SUCCESS);
  CloseHeldKey(&key);
  return value;
}

TEST(SettingsRecord, DefaultsAndVolumeWords) {
  Settings.Weekly[3].Active = 1;
  Settings.DoNot = {5, 6};
  SetDefaultSettings();
  EXPECT_EQ(Settings.Active, 1);
  for (int d = 0; d < 7; ++d) {
    int minute = d < 5 ? 420 : 480;
    EXPECT_EQ(Settings.Weekly[d].Active, 0);
    EXPECT_EQ(Settings.ThisWeek[d].Active, 0);
    EXPECT_EQ(Settings.Weekly[d].Minute, minute);
    EXPECT_EQ(Settings.ThisWeek[d].Minute, minute);
  }
  EXPECT_EQ(Settings.Times, 10);
  EXPECT_EQ(Settings.Every, 60);
  EXPECT_EQ(Settings.Snooze, 300);
  EXPECT_EQ(Settings.Volume, 2);
  EXPECT_EQ(Settings.AllowSnoozeAdj + Settings.Vibra + Settings.Flight + Settings.LinkFiles +
                Settings.AlreadyWelcome,
            0);
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), 0u);

  const std::pair<LONG, DWORD> words[] = {{0, 0x00000000u},  {1, 0xAAAAAAAAu},  {2, 0xDDDDDDDDu},
                                          {3, 0xFFFFFFFFu},  {4, 0x77777777u},  {5, 0xFFFFFFFFu},
                                          {-1, 0xFFFFFFFFu}, {260, 0xFFFFFFFFu}};
  for (auto [volume, word] : words) EXPECT_EQ(VolumeLevelWord(volume), word) << volume;
  // Ascending: eight steps of 0x11111111 reach full volume exactly, never wrapping on the way.
  DWORD word = VolumeLevelWord(4);
  for (int step = 0; step < 8; ++step) {
    ASSERT_LT(word, 0xFFFFFFFFu);
    word += 0x11111111u;
  }
  EXPECT_EQ(word, 0xFFFFFFFFu);
}

TEST_F(Store, FirstRunLoadsExactlyTheDefaults) {
  Settings.Volume = 4;
  Settings.Weekly[0].Active = 1;
  LoadSettings();
  EXPECT_TRUE(SameSettings(Settings, Defaults()));
}

TEST_F(Store, SaveThenLoadGivesBackEveryField) {
  SetDefaultSettings();
  Settings.Active = 0;
  Settings.Times = 999;
  Settings.Every = -1;  // widened with its sign
  Settings.Snooze = 1;
  Settings.AllowSnoozeAdj = 1;
  Settings.Vibra = 1;
  Settings.Flight = 1;
  Settings.Volume = 4;
  Settings.LinkFiles = 1;
  Settings.AlreadyWelcome = 1;
  Settings.DoNot = SplitAlarmTime(128884860000000000ull);
  for (int d = 0; d < 7; ++d) {
    Settings.Weekly[d] = AlarmSlot{static_cast<int8_t>(d % 2), 100 + d};
    Settings.ThisWeek[d] = AlarmSlot{static_cast<int8_t>((d + 1) % 2), 1439 - d};
  }
  AlarmSettings saved = Settings;
  SaveSettings();
  SetDefaultSettings();
  LoadSettings();
  EXPECT_TRUE(SameSettings(Settings, saved));

  // The stored form: signed fields widened, DoNot split into halves, slots by day digit.
  EXPECT_EQ(Stored(u"", u"Every"), 0xFFFFFFFFu);
  EXPECT_EQ(Stored(u"", u"DoNotHi"), 30008344u);
  EXPECT_EQ(Stored(u"", u"DoNotLo"), 3912882176u);
  EXPECT_EQ(Stored(u"Weekly", u"Minute6"), 106u);
  EXPECT_EQ(Stored(u"ThisWeek", u"Active0"), 1u);
}

TEST_F(Store, EachUnusableValueKeepsItsDefault) {
  StoreDword(u"", u"Volume", 260);   // cut to 8 bits: 4
  StoreDword(u"", u"Times", 65536);  // cut to 16 bits: 0
  StoreDword(u"", u"Every", 30);
  Put(u"", u"Snooze", REG_SZ, u"1", 4);                       // fits, but not a DWORD
  Put(u"", u"Vibra", REG_BINARY, "\x01\x00\x00\x00\x00", 5);  // longer than 4 bytes
  // The DoNot halves take whatever fits in 4 bytes, of any type.
  Put(u"", u"DoNotHi", REG_SZ, u"A", 4);
  Put(u"", u"DoNotLo", REG_BINARY, "12345678", 8);
  Put(u"ThisWeek", u"Active3", REG_SZ, u"1", 4);
  StoreDword(u"ThisWeek", u"Active4", 1);
  StoreDword(u"Weekly", u"Minute2", 0xFFFFFFFFu);

  LoadSettings();
  AlarmSettings expected = Defaults();
  expected.Volume = 4;
  expected.Times = 0;
  expected.Every = 30;
  expected.DoNot.High = 0x00000041u;
  expected.ThisWeek[4].Active = 1;
  expected.Weekly[2].Minute = -1;
  EXPECT_TRUE(SameSettings(Settings, expected));

  HKEY key = nullptr;
  ASSERT_EQ(OpenHeldKey(&key, HKEY_CURRENT_USER, SETTINGS_KEY_PATH u"ThisWeek"), ERROR_SUCCESS);
  DWORD buffer = 0;
  EXPECT_EQ(ReadDwordValue(key, u"Active3", &buffer), ERROR_INVALID_DATA);
  EXPECT_EQ(ReadDwordValue(key, u"Active5", &buffer), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(OpenHeldKey(&key, HKEY_CURRENT_USER, SETTINGS_KEY_PATH), ERROR_SUCCESS);
  EXPECT_EQ(ReadDwordValue(key, u"Vibra", &buffer), ERROR_MORE_DATA);
  CloseHeldKey(&key);
}

TEST_F(Store, OneMissingColumnKeepsItsDefaults) {
  StoreDword(u"", u"Volume", 4);
  StoreDword(u"Weekly", u"Active1", 1);
  StoreDword(u"Weekly", u"Minute1", 555);
  LoadSettings();
  AlarmSettings expected = Defaults();
  expected.Volume = 4;
  expected.Weekly[1] = AlarmSlot{1, 555};
  EXPECT_TRUE(SameSettings(Settings, expected));
}

// A window's record against a store another process wrote meanwhile (an alarm's roll-over): what
// the other changed comes in, winning where both changed, and the window's own edits stay.
TEST_F(Store, OthersStoredChangesComeInAndTheLiveEditsStay) {
  Settings.Weekly[2] = AlarmSlot{1, 420};
  Settings.ThisWeek[2] = AlarmSlot{1, 360};
  ASSERT_TRUE(SaveSettings());
  EXPECT_FALSE(TakeOthersStoredChanges()) << "nobody else wrote";

  // The window's edits in memory: Monday's weekly time, Wednesday's one-off, the volume.
  Settings.Weekly[0] = AlarmSlot{1, 390};
  Settings.ThisWeek[2] = AlarmSlot{1, 375};
  Settings.Volume = 3;
  // Another process rolls Wednesday over and sets DoNot.
  StoreDword(u"ThisWeek", u"Minute2", 420);
  StoreDword(u"", u"DoNotHi", 7);
  StoreDword(u"", u"DoNotLo", 9);
  EXPECT_TRUE(TakeOthersStoredChanges());
  EXPECT_EQ(Settings.ThisWeek[2].Minute, 420) << "the store's change wins";
  EXPECT_EQ(JoinAlarmTime(Settings.DoNot), (7ull << 32) | 9u);
  EXPECT_EQ(Settings.Weekly[0].Minute, 390) << "the window's edit stays";
  EXPECT_EQ(Settings.Volume, 3);
  EXPECT_FALSE(TakeOthersStoredChanges()) << "taken once";
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(Stored(u"ThisWeek", u"Minute2"), 420u);
  EXPECT_EQ(Stored(u"Weekly", u"Minute0"), 390u);
}

TEST_F(Store, KeyHolderClosesWhatItHeldOnlyOnSuccess) {
  StoreDword(u"Weekly", u"Minute1", 1);
  HKEY held = nullptr;
  ASSERT_EQ(OpenHeldKey(&held, HKEY_CURRENT_USER, SETTINGS_KEY_PATH), ERROR_SUCCESS);
  HKEY first = held;
  EXPECT_EQ(OpenHeldKey(&held, HKEY_CURRENT_USER, u"Software\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(held, first);
  ASSERT_EQ(OpenHeldKey(&held, HKEY_CURRENT_USER, SETTINGS_KEY_PATH u"Weekly"), ERROR_SUCCESS);
  EXPECT_NE(held, first);
  EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);  // already closed by the exchange
  CloseHeldKey(&held);
  EXPECT_EQ(held, nullptr);
}

// A save that fails leaves the stored settings and the live record as they were, whichever
// value it failed at, and says so in one line, not one per value, nor one per save while the
// store keeps failing the same way.
TEST_F(Store, AFailedSaveChangesNothingAndSaysSoOnce) {
  SetDefaultSettings();
  Settings.Volume = 3;
  SaveSettings();
  Settings.Volume = 1;
  Settings.Weekly[2].Active = 1;
  AlarmSettings live = Settings;
  testing::internal::CaptureStderr();
  alvora::InjectRegistryFault(alvora::RegistryFault::kDiskFull);
  SaveSettings();
  SaveSettings();
  alvora::InjectRegistryFault(alvora::RegistryFault::kNone);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("disk is full"), std::string::npos) << said;
  EXPECT_TRUE(SameSettings(Settings, live));
  LoadSettings();
  EXPECT_EQ(Settings.Volume, 3);
  EXPECT_EQ(Settings.Weekly[2].Active, 0);

  // Once a save has worked, the next failure is said again.
  SaveSettings();
  testing::internal::CaptureStderr();
  alvora::InjectRegistryFault(alvora::RegistryFault::kDiskFull);
  SaveSettings();
  alvora::InjectRegistryFault(alvora::RegistryFault::kNone);
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(Store, CorruptHiveLoadsDefaultsAndSavesNothing) {
  std::filesystem::create_directories(root_ + "/config/alvora");
  std::ofstream(HivePath()) << "not a database, just text that is long enough to be looked at";
  testing::internal::CaptureStderr();
  LoadSettings();
  EXPECT_TRUE(SameSettings(Settings, Defaults()));
  Settings.Volume = 0;
  SaveSettings();
  LoadSettings();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(SameSettings(Settings, Defaults()));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(HivePath()), std::string::npos) << said;
}

// A child process of the tests, killed and reaped however the test ends.
class Child {
 public:
  explicit Child(std::vector<std::string> args, const std::string& err_path = "") {
    std::string path = ALVORA_BUILD_DIR "/tests/settings_child";
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (!err_path.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    Kill();
    if (out_ >= 0) close(out_);
  }
  bool Started() const { return pid_ > 0; }

  // The rest of the output once the child has closed it, within the bound.
  std::string Output(std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      ssize_t got = read(out_, chunk, sizeof(chunk));
      if (got <= 0) break;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
    return buffer_;
  }

  // Reads output until a line starting with prefix arrives; false after the bound.
  bool WaitForLine(const std::string& prefix, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      size_t end;
      while ((end = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.rfind(prefix, 0) == 0) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char chunk[4096];
      ssize_t got = read(out_, chunk, sizeof(chunk));
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  // The exit status after it ends by itself, within the bound; -1 if it did not.
  int Wait(std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (pid_ > 0) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      pollfd none{-1, 0, 0};
      poll(&none, 0, 5);
    }
    return -1;
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string answer = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return answer;
}

// A save is one transaction: loads made while another process saves over and over, and the
// load after it was killed in the middle of a save, each find every value of one save.
TEST_F(Store, KillDuringSavesLeavesOneWholeGeneration) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Child child({"save-loop"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForLine("saved 1", std::chrono::seconds(30)));
    for (int load = 0; load < 100; ++load) {
      LoadSettings();
      ASSERT_GE(WholeGeneration(), 1) << load;
    }
    // Let it get well into its loop, then kill it wherever it is.
    int last = 200 + 37 * round;
    ASSERT_TRUE(child.WaitForLine("saved " + std::to_string(last), std::chrono::seconds(30)));
    child.Kill();

    EXPECT_EQ(IntegrityCheck(HivePath()), "ok");
    LoadSettings();
    EXPECT_GE(WholeGeneration(), last);
  }
}

// A process that dies while it holds the settings key open, its save not yet committed: what
// it wrote is gone, readers saw the save before it meanwhile, and the hive is not left locked.
TEST_F(Store, AProcessDyingWithTheKeyOpenLeavesTheSaveBefore) {
  FillGeneration(5);
  SaveSettings();
  {
    Child child({"save-held", "6"});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForLine("held", std::chrono::seconds(30)));
    LoadSettings();
    EXPECT_EQ(WholeGeneration(), 5);
    child.Kill();
  }
  LoadSettings();
  EXPECT_EQ(WholeGeneration(), 5);
  alvora::SetRegistryBusyTimeout(200);
  FillGeneration(7);
  SaveSettings();
  alvora::SetRegistryBusyTimeout(5000);
  LoadSettings();
  EXPECT_EQ(WholeGeneration(), 7);
}

TEST_F(Store, SeveralProcessesWriteAtOnceAndLoseNothing) {
  const int kWriters = 4;
  const int kValues = 150;
  std::vector<std::unique_ptr<Child>> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::make_unique<Child>(
        std::vector<std::string>{"write", "P" + std::to_string(i) + "_", std::to_string(kValues)}));
    ASSERT_TRUE(writers.back()->Started());
  }
  // Meanwhile this process loads and saves as well.
  for (int i = 0; i < 20; ++i) {
    LoadSettings();
    SaveSettings();
  }
  for (auto& writer : writers) EXPECT_EQ(writer->Wait(std::chrono::seconds(60)), 0);

  HKEY key = nullptr;
  ASSERT_EQ(OpenHeldKey(&key, HKEY_CURRENT_USER, u"Software\\Concurrent"), ERROR_SUCCESS);
  for (int i = 0; i < kWriters; ++i) {
    for (int v = 0; v < kValues; ++v) {
      std::u16string name = alvora::FromUtf8("P" + std::to_string(i) + "_" + std::to_string(v));
      DWORD value = 0xDEADBEEF;
      ASSERT_EQ(ReadDwordValue(key, name.c_str(), &value), ERROR_SUCCESS) << i << " " << v;
      EXPECT_EQ(value, static_cast<DWORD>(v));
    }
  }
  CloseHeldKey(&key);
}

// One run of the helper: its exit code, what it printed and what it said on stderr.
struct ChildRun {
  int code = -1;
  std::string out;
  std::string err;
};

ChildRun RunChild(const std::vector<std::string>& args, const std::string& err_path) {
  ChildRun run;
  Child child(args, err_path);
  if (!child.Started()) return run;
  run.out = child.Output(std::chrono::seconds(30));
  run.code = child.Wait(std::chrono::seconds(30));
  std::ifstream stream(err_path);
  std::stringstream text;
  text << stream.rdbuf();
  run.err = text.str();
  return run;
}

// A small file system of its own as XDG_CONFIG_HOME, to be filled up or made read-only.
class SmallDisk : public Store {
 protected:
  void SetUp() override {
    Store::SetUp();
    std::string why;
    ASSERT_TRUE(test_support::EnterOwnMountNamespace(&why)) << why;
    disk_ = root_ + "/config";
    ASSERT_EQ(mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=1m,mode=0700"), 0)
        << "cannot mount a tmpfs: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    Store::TearDown();
  }

  void Fill() {
    std::ofstream filler(disk_ + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }
  void Free() { std::filesystem::remove(disk_ + "/filler"); }
  bool ReadOnly(bool on) {
    return mount(nullptr, disk_.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0),
                 "size=1m,mode=0700") == 0;
  }
  static int Generation(const ChildRun& run) {
    return run.out.rfind("generation ", 0) == 0 ? std::atoi(run.out.c_str() + 11) : -2;
  }

  std::string disk_;
  bool mounted_ = false;
};

// With the hive on a full or read-only disk the stored settings are still loaded, so a due alarm
// rings as it was set; a save that cannot be made says so in one line and leaves them whole.
// Without the -wal and -shm files (as an older version left the folder) nothing new can be made
// there, not even for reading.
TEST_F(SmallDisk, AFullOrReadOnlyDiskStillLoadsTheStoredSettings) {
  struct Case {
    const char* what;
    bool read_only;
    bool without_log;
  };
  const Case cases[] = {
      {"full", false, false},
      {"full, without -wal and -shm", false, true},
      {"read-only", true, false},
      {"read-only, without -wal and -shm", true, true},
  };
  const std::string err = root_ + "/child.err";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(disk_ + "/alvora");
    ASSERT_EQ(RunChild({"save", "5"}, err).code, 0);
    if (c.without_log) {
      std::filesystem::remove(HivePath() + "-wal");
      std::filesystem::remove(HivePath() + "-shm");
    }
    if (c.read_only) {
      ASSERT_TRUE(ReadOnly(true));
    } else {
      Fill();
    }

    ChildRun load = RunChild({"load"}, err);
    EXPECT_EQ(load.code, 0);
    EXPECT_EQ(Generation(load), 5);
    EXPECT_EQ(load.err, "");
    ChildRun save = RunChild({"save", "6"}, err);
    EXPECT_EQ(save.code, 0);
    int stored = Generation(RunChild({"load"}, err));
    // A persisted log may still have room for one more save; anywhere else it cannot be made.
    if (c.read_only || c.without_log) {
      EXPECT_EQ(stored, 5);
    }
    EXPECT_TRUE(stored == 5 || stored == 6) << stored;
    EXPECT_EQ(std::count(save.err.begin(), save.err.end(), '\n'), stored == 5 ? 1 : 0) << save.err;
    if (stored == 5) {
      EXPECT_NE(save.err.find("not saved"), std::string::npos) << save.err;
    }

    // Once there is room again, saves work again.
    if (c.read_only) {
      ASSERT_TRUE(ReadOnly(false));
    } else {
      Free();
    }
    ASSERT_EQ(RunChild({"save", "7"}, err).code, 0);
    EXPECT_EQ(Generation(RunChild({"load"}, err)), 7);
  }
}

}  // namespace
