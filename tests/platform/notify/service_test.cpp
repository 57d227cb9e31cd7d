// SPDX-License-Identifier: GPL-3.0-or-later
// The real alvora-notifyd, driven through the program's calls, its command line and its socket.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/notify/notify.h"
#include "platform/notify/protocol.h"
#include "platform/notify/protocol_io.h"
#include "platform/notify/service_state.h"
#include "platform/notify/service_store.h"
#include "service_fixture.h"

namespace notify_test {
namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string DueText(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond);
  return text;
}

// The reading as the started application gets it.
std::string ReadingWord(const SYSTEMTIME& t) {
  std::string text = DueText(t);
  text[10] = 'T';
  return "[" + text + "]";
}

std::string HandleText(HANDLE handle) {
  return std::to_string(reinterpret_cast<uintptr_t>(handle));
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CopyFile(const std::string& from, const std::string& to, mode_t mode) {
  std::ifstream source(from, std::ios::binary);
  std::ofstream(to, std::ios::binary) << source.rdbuf();
  chmod(to.c_str(), mode);
}

// A pipe whose write end a started process inherits as descriptor 251, as from a harness further
// up; Ended() tells when every holder has let it go.
class HeldPipe {
 public:
  HeldPipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~HeldPipe() {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;
  // For the child, before exec: not close-on-exec there.
  std::function<void()> InChild() const {
    int write_end = fds_[1];
    return [write_end] { dup2(write_end, kNumber); };
  }
  void CloseOurEnd() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  bool Ended(int bound_ms) const {
    pollfd entry{fds_[0], POLLIN, 0};
    char byte;
    return poll(&entry, 1, bound_ms) == 1 && read(fds_[0], &byte, 1) == 0;
  }
  static constexpr int kNumber = 251;

 private:
  int fds_[2] = {-1, -1};
};

// Debian puts it below the multiarch folder.
std::string FakeTimeLibrary() {
  glob_t found{};
  std::string path;
  if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
    path = found.gl_pathv[0];
  }
  globfree(&found);
  return path;
}

TEST_F(ServiceTest, StartsTheApplicationAtItsDueTimeAndForgetsIt) {
  StartService();
  int64_t due_instant = 0;
  SYSTEMTIME due = LocalIn(2, &due_instant);
  HANDLE handle = Set(nullptr, due);
  ASSERT_NE(handle, nullptr);
  std::vector<std::string> entries = ListEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], HandleText(handle) + "\t" + DueText(due) + "\t" + RecordAppPath() +
                            "\tAppRunToHandleNotification");

  ASSERT_TRUE(WaitUntil([&] { return !Records().empty(); }, 8000)) << Log();
  std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 1u);
  long long started_ns = 0;
  char word[64] = {};
  char reading[64] = {};
  ASSERT_EQ(std::sscanf(records[0].c_str(), "%lld %63s %63s", &started_ns, word, reading), 3);
  EXPECT_STREQ(word, "[AppRunToHandleNotification]");
  EXPECT_EQ(reading, ReadingWord(due));
  EXPECT_GE(started_ns, due_instant * 1000000000LL) << "never before the due second";
  EXPECT_TRUE(WaitUntil([&] { return ListEntries().empty(); }, 3000))
      << "ended normally, the application is done with it";
}

// Until the application replaced its notification or ended normally, the notification is the
// service's: a start that dies is tried again, a few times, with a back-off.
TEST_F(ServiceTest, StartsAgainAnApplicationThatDiesBeforeItIsDone) {
  const struct {
    const char* how;
    int failing;  // starts that end so
    size_t starts;
  } cases[] = {
      {"kill", 2, 3},
      {"exit3", 1, 2},
      {"exit1", 5, 1},  // an ordinary end of the program
      {"kill", 100, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.failing));
    std::remove(record_.c_str());
    setenv("ALVORA_TEST_FAIL_STARTS", std::to_string(c.failing).c_str(), 1);
    setenv("ALVORA_TEST_FAIL_HOW", c.how, 1);
    StartService();
    ASSERT_NE(Set(nullptr, LocalIn(1)), nullptr);
    ASSERT_TRUE(
        WaitUntil([&] { return Records().size() >= c.starts && ListEntries().empty(); }, 12000))
        << Log();
    EXPECT_EQ(Records().size(), c.starts);
    std::vector<std::string> records = Records();
    EXPECT_NE(records.back().find("[AppRunToHandleNotification]"), std::string::npos);
    if (c.starts == 4) {
      EXPECT_NE(Log().find("given up after 4 starts"), std::string::npos);
    }
    StopService();
  }
  unsetenv("ALVORA_TEST_FAIL_STARTS");
  unsetenv("ALVORA_TEST_FAIL_HOW");
}

TEST_F(ServiceTest, PassesTheArgumentsAsOneWordAndNeverThroughAShell) {
  StartService();
  std::string planted = root_ + "/planted";
  std::u16string arguments = alvora::FromUtf8("two words; touch " + planted + " $(touch " +
                                              planted + ") `touch " + planted + "`");
  std::u16string app = ProgramPath(RecordAppPath());
  SYSTEMTIME due = LocalIn(1);
  for (DWORD kind : {static_cast<DWORD>(CNT_CLASSICTIME), static_cast<DWORD>(CNT_TIME)}) {
    CE_NOTIFICATION_TRIGGER trigger{};
    trigger.dwSize = CE_NOTIFICATION_TRIGGER_SIZE;
    trigger.dwType = kind;
    trigger.lpszApplication = app.data();
    trigger.lpszArguments = arguments.data();
    trigger.stStartTime = due;
    ASSERT_NE(CeSetUserNotificationEx(nullptr, &trigger, nullptr), nullptr);
  }
  ASSERT_TRUE(WaitUntil([&] { return Records().size() == 2; }, 6000)) << Log();
  std::string word = "[" + alvora::ToUtf8(arguments) + "]";
  std::set<std::string> argument_lists;
  // The lateness word ("[+0]", or a second more on a busy machine) is checked where it matters.
  const std::regex lateness(" \\[\\+[0-9]+\\]");
  for (const std::string& line : Records()) {
    argument_lists.insert(std::regex_replace(line.substr(line.find(' ') + 1), lateness, ""));
  }
  EXPECT_EQ(argument_lists,
            (std::set<std::string>{"[AppRunToHandleNotification] " + ReadingWord(due) + " " + word,
                                   word}));
  EXPECT_NE(access(planted.c_str(), F_OK), 0) << "nothing was interpreted";
}

TEST_F(ServiceTest, ReplacesClearsAndRegistersAsThePlatformDoes) {
  StartService();
  HANDLE first = Set(nullptr, LocalIn(3600));
  ASSERT_NE(first, nullptr);
  SYSTEMTIME later = LocalIn(7200);
  EXPECT_EQ(Set(first, later), first) << "a pending handle is replaced in place";
  std::vector<std::string> entries = ListEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find(DueText(later)), std::string::npos);

  HANDLE stale = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(4242));
  EXPECT_EQ(Set(stale, LocalIn(9000)), first) << "a stale handle: the program's own is replaced";
  const std::u16string other = ProgramPath(ServicePath());
  HANDLE fresh = Set(stale, LocalIn(10800), other);
  EXPECT_NE(fresh, nullptr) << "a handle no longer pending gets a new notification";
  EXPECT_NE(fresh, stale);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(ListEntries().size(), 2u);

  EXPECT_TRUE(CeClearUserNotification(first));
  SetLastError(kSentinel);
  EXPECT_FALSE(CeClearUserNotification(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ListEntries().size(), 1u);

  std::u16string app = ProgramPath(RecordAppPath());
  EXPECT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_TIME_CHANGE));
  EXPECT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_TIME_CHANGE));
  EXPECT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_TZ_CHANGE));
  entries = ListEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1], "event\t1\t" + RecordAppPath());
  EXPECT_EQ(entries[2], "event\t12\t" + RecordAppPath());
  EXPECT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_NONE));
  EXPECT_EQ(ListEntries().size(), 1u) << "event 0 removes the application's registrations";
}

TEST_F(ServiceTest, RefusesBadRequestsWithTheirErrorCodesAndChangesNothing) {
  StartService();
  ASSERT_NE(Set(nullptr, LocalIn(3600)), nullptr);
  std::vector<std::string> before = ListEntries();

  std::u16string app = ProgramPath(RecordAppPath());
  std::u16string relative = u"notify_record_app";
  std::u16string missing = ProgramPath(root_ + "/no-such-program");
  SYSTEMTIME good = LocalIn(3600);
  SYSTEMTIME february30 = good;
  february30.wMonth = 2;
  february30.wDay = 30;
  WCHAR title[] = u"title";
  struct Case {
    const char* what;
    DWORD size;
    DWORD type;
    std::u16string* application;
    SYSTEMTIME due;
    bool with_title;
    DWORD error;
  };
  const Case cases[] = {
      {"size 0", 0, CNT_CLASSICTIME, &app, good, false, ERROR_INVALID_PARAMETER},
      {"size 51", 51, CNT_CLASSICTIME, &app, good, false, ERROR_INVALID_PARAMETER},
      {"no application", CE_NOTIFICATION_TRIGGER_SIZE, CNT_CLASSICTIME, nullptr, good, false,
       ERROR_INVALID_PARAMETER},
      {"relative path", CE_NOTIFICATION_TRIGGER_SIZE, CNT_CLASSICTIME, &relative, good, false,
       ERROR_INVALID_PARAMETER},
      {"no such date", CE_NOTIFICATION_TRIGGER_SIZE, CNT_CLASSICTIME, &app, february30, false,
       ERROR_INVALID_PARAMETER},
      {"period kind", CE_NOTIFICATION_TRIGGER_SIZE, CNT_PERIOD, &app, good, false,
       ERROR_NOT_SUPPORTED},
      {"event kind", CE_NOTIFICATION_TRIGGER_SIZE, CNT_EVENT, &app, good, false,
       ERROR_NOT_SUPPORTED},
      {"a dialog asked for", CE_NOTIFICATION_TRIGGER_SIZE, CNT_CLASSICTIME, &app, good, true,
       ERROR_NOT_SUPPORTED},
      {"missing program", CE_NOTIFICATION_TRIGGER_SIZE, CNT_CLASSICTIME, &missing, good, false,
       ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    CE_NOTIFICATION_TRIGGER trigger{};
    trigger.dwSize = c.size;
    trigger.dwType = c.type;
    trigger.lpszApplication = c.application ? c.application->data() : nullptr;
    trigger.stStartTime = c.due;
    CE_USER_NOTIFICATION user{};
    if (c.with_title) user.pwszDialogTitle = title;
    SetLastError(kSentinel);
    EXPECT_EQ(CeSetUserNotificationEx(nullptr, &trigger, &user), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  SetLastError(kSentinel);
  EXPECT_EQ(CeSetUserNotificationEx(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(kSentinel);
  EXPECT_FALSE(CeRunAppAtEvent(app.c_str(), 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  SetLastError(kSentinel);
  EXPECT_FALSE(CeRunAppAtEvent(missing.c_str(), NOTIFICATION_EVENT_TZ_CHANGE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(Log().find("no such program"), std::string::npos);

  // The record's size on a machine with 64-bit pointers is accepted as well as the designed 52.
  CE_NOTIFICATION_TRIGGER native{};
  native.dwSize = sizeof native;
  native.dwType = CNT_CLASSICTIME;
  native.lpszApplication = app.data();
  native.stStartTime = good;
  HANDLE handle = CeSetUserNotificationEx(nullptr, &native, nullptr);
  EXPECT_NE(handle, nullptr);
  EXPECT_TRUE(CeClearUserNotification(handle));
  EXPECT_EQ(ListEntries(), before);
}

TEST_F(ServiceTest, LosesNothingToAStopOrAKill) {
  StartService();
  HANDLE first = Set(nullptr, LocalIn(3600));
  HANDLE second = Set(nullptr, LocalIn(7200));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  std::u16string app = ProgramPath(RecordAppPath());
  ASSERT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_TZ_CHANGE));
  std::vector<std::string> before = ListEntries();
  ASSERT_EQ(before.size(), 3u);

  // Killed while pending: what was answered is on the disk.
  service_->Signal(SIGKILL);
  ASSERT_NE(service_->Wait(3000), -1);
  service_.reset();
  StartService();
  EXPECT_EQ(ListEntries(), before) << "after a kill";

  StopService();
  StartService();
  EXPECT_EQ(ListEntries(), before) << "after a stop";
  // Handles stay unique across restarts.
  HANDLE third = Set(nullptr, LocalIn(10800));
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
}

TEST_F(ServiceTest, AtStartUpStartsWhatCameDueAsItselfHoweverLate) {
  // Due in 1 h; the clock has moved on while the service was stopped: 5 minutes and 20 hours late.
  for (const char* shift : {"+3900", "+75600"}) {
    const long expected_late = std::stol(shift) - 3600;
    StartService();
    SYSTEMTIME due = LocalIn(3600);
    ASSERT_NE(Set(nullptr, due), nullptr);
    StopService();
    std::remove(record_.c_str());
    StartService({"/usr/bin/faketime", "-f", shift});
    EXPECT_TRUE(WaitUntil([&] { return !Records().empty(); }, 5000)) << Log();
    EXPECT_TRUE(WaitUntil([&] { return ListEntries().empty(); }, 3000)) << shift;
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 1u) << shift;
    EXPECT_NE(records[0].find("[AppRunToHandleNotification] " + ReadingWord(due)),
              std::string::npos)
        << "the program decides what a late alarm does: " << records[0];
    // How late in real seconds, which the program cannot tell from local readings across a change
    // of the offset.
    const size_t word = records[0].find("[+");
    ASSERT_NE(word, std::string::npos) << records[0];
    const long late = std::stol(records[0].substr(word + 2));
    EXPECT_GE(late, expected_late) << records[0];
    EXPECT_LE(late, expected_late + 10) << records[0];
    EXPECT_NE(Log().find("s late"), std::string::npos) << Log();
    StopService();
  }
}

// Frames the service must close without acting on them.
std::vector<std::pair<std::string, std::string>> BadFrames() {
  using alvora::notify::EncodeRequest;
  using alvora::notify::Op;
  using alvora::notify::Request;
  Request clear;
  clear.op = Op::kClear;
  clear.handle = 1;
  std::string whole_clear = EncodeRequest(clear);
  Request set;
  set.op = Op::kSet;
  set.kind = CNT_CLASSICTIME;
  set.due = {2030, 1, 1, 7, 0, 0};
  set.application = ALVORA_BUILD_DIR "/tests/notify_record_app";
  std::string whole_set = EncodeRequest(set);

  std::string oversized = whole_set.substr(0, 4);
  uint32_t huge = alvora::notify::kMaxPayload + 1;
  oversized.append(reinterpret_cast<const char*>(&huge), 4);
  oversized.append(std::string(alvora::notify::kMaxPayload + 1, 'x'));
  std::string unknown_op = whole_clear;
  unknown_op[8] = 99;
  std::string longer_than_said = whole_set;
  longer_than_said[4] = static_cast<char>(longer_than_said[4] + 4);
  longer_than_said += "junk";
  std::string nul_in_path = whole_set;
  nul_in_path[nul_in_path.find("/tests/")] = '\0';

  return {
      {"garbage", "hello, service: please clear everything\n"},
      {"truncated clear", whole_clear.substr(0, whole_clear.size() - 2)},
      {"truncated set", whole_set.substr(0, whole_set.size() / 2)},
      {"oversized", oversized},
      {"unknown operation", unknown_op},
      {"payload longer than its record", longer_than_said},
      {"NUL inside a path", nul_in_path},
      {"nothing at all", ""},
  };
}

TEST_F(ServiceTest, ClosesOnGarbageTruncatedOrOversizedRequestsAndChangesNothing) {
  StartService();
  ASSERT_NE(Set(nullptr, LocalIn(3600)), nullptr);
  std::vector<std::string> before = ListEntries();
  ASSERT_EQ(before.size(), 1u);
  for (const auto& [what, bytes] : BadFrames()) {
    int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
    ASSERT_GE(fd, 0) << what;
    alvora::notify::SendAll(fd, bytes, alvora::notify::MonotonicMs() + 2000);  // may be cut off
    shutdown(fd, SHUT_WR);
    std::string reply;
    EXPECT_FALSE(alvora::notify::ReadFrame(fd, alvora::notify::kMaxReplyPayload, &reply,
                                           alvora::notify::MonotonicMs() + 4000))
        << what << ": no answer";
    EXPECT_NE(errno, ETIMEDOUT) << what << ": the service closed the connection";
    close(fd);
    EXPECT_EQ(ListEntries(), before) << what;
  }
  // A client that connects and says nothing is let go; the service goes on serving.
  int silent = alvora::notify::ConnectToService(alvora::notify::SocketPath());
  ASSERT_GE(silent, 0);
  std::string reply;
  EXPECT_FALSE(alvora::notify::ReadFrame(silent, alvora::notify::kMaxReplyPayload, &reply,
                                         alvora::notify::MonotonicMs() + 5000));
  EXPECT_NE(errno, ETIMEDOUT);
  close(silent);
  EXPECT_EQ(ListEntries(), before);
}

TEST_F(ServiceTest, KeepsServingWhileOtherClientsAreIdleOrSlowToRead) {
  // A listing far larger than a socket's buffer, so that a client that does not read it stalls.
  alvora::notifyd::State big;
  for (uint32_t handle = 1; handle <= 20000; ++handle) {
    alvora::notifyd::Notification n;
    n.handle = handle;
    n.kind = CNT_CLASSICTIME;
    n.due_local = {2090, 1, 1, 7, 0, 0};
    n.requested = time(nullptr);
    n.application = RecordAppPath();
    big.notifications.push_back(n);
  }
  big.next_handle = 20001;
  ASSERT_TRUE(alvora::notifyd::SaveState(alvora::notifyd::StateFilePath(), big));
  StartService();

  std::vector<int> clients;
  alvora::notify::Request list;
  list.op = alvora::notify::Op::kList;
  for (int i = 0; i < 8; ++i) {  // ask for the listing and never take it
    int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(alvora::notify::SendAll(fd, alvora::notify::EncodeRequest(list),
                                        alvora::notify::MonotonicMs() + 2000));
    clients.push_back(fd);
  }
  for (int i = 0; i < 100; ++i) {  // connect and say nothing
    int fd = alvora::notify::ConnectToService(alvora::notify::SocketPath());
    ASSERT_GE(fd, 0) << i;
    clients.push_back(fd);
  }
  // Within the 5 s a client waits: a service that waited the 2 s bound on each stuck reader would
  // answer only after 16 s, one that refused connections beyond a few dozen not at all.
  EXPECT_EQ(ListEntries().size(), 20000u);
  EXPECT_NE(Set(nullptr, LocalIn(3600)), nullptr) << GetLastError();
  for (int fd : clients) close(fd);
}

TEST_F(ServiceTest, AfterAZoneChangeFiresWhatCameDueAndStartsTheZoneApplications) {
  const struct {
    const char* what;
    bool symlink;
  } cases[] = {{"a new file renamed over the zone file", false}, {"the zone link replaced", true}};
  for (const auto& c : cases) {
    std::remove(record_.c_str());
    std::remove(zone_.c_str());
    if (c.symlink) {
      ASSERT_EQ(symlink("/usr/share/zoneinfo/UTC", zone_.c_str()), 0);
    } else {
      CopyFile("/usr/share/zoneinfo/UTC", zone_, 0644);
    }
    StartService();
    std::u16string app = ProgramPath(RecordAppPath());
    ASSERT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_TZ_CHANGE));
    ASSERT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_TIME_CHANGE));
    ASSERT_NE(Set(nullptr, LocalIn(1800)), nullptr);  // 30 minutes ahead in UTC
    HANDLE later = Set(nullptr, LocalIn(7200));
    ASSERT_NE(later, nullptr);

    // One hour east: the first reading has passed, the second is now an hour nearer.
    std::string next = zone_ + ".new";
    if (c.symlink) {
      ASSERT_EQ(symlink("/usr/share/zoneinfo/Etc/GMT-1", next.c_str()), 0);
    } else {
      CopyFile("/usr/share/zoneinfo/Etc/GMT-1", next, 0644);
    }
    ASSERT_EQ(rename(next.c_str(), zone_.c_str()), 0);

    EXPECT_TRUE(WaitUntil(
        [&] {
          std::vector<std::string> records = Records();
          return Contains(records, "AppRunToHandleNotification") &&
                 Contains(records, "AppRunAfterTzChange");
        },
        5000))
        << c.what << "\n"
        << Log();
    std::vector<std::string> entries = ListEntries();
    ASSERT_EQ(entries.size(), 3u) << c.what;
    EXPECT_EQ(entries[0].substr(0, entries[0].find('\t')), HandleText(later));
    EXPECT_FALSE(Contains(Records(), "AppRunAfterTimeChange")) << "the clock was not set";
    StopService();
    std::remove((root_ + "/state/alvora/notifyd.state").c_str());
  }
}

TEST_F(ServiceTest, AfterASetOfTheClockFiresWhatCameDueThenStartsTheTimeChangeApplications) {
  // The wall clock of the service moves by the offset in this file; its boot-time clock does not,
  // as when the system time is set. The kernel does not cancel the timer for a faked clock, so a
  // request wakes the service instead; it compares the clocks after every wake-up alike.
  std::string library = FakeTimeLibrary();
  ASSERT_FALSE(library.empty()) << "libfaketime (Debian faketime) is needed";
  std::string shift = root_ + "/clock-shift";
  std::ofstream(shift) << "+0\n";
  StartService({}, [&] {
    setenv("LD_PRELOAD", library.c_str(), 1);
    setenv("FAKETIME_TIMESTAMP_FILE", shift.c_str(), 1);
    setenv("FAKETIME_NO_CACHE", "1", 1);
  });
  std::u16string app = ProgramPath(RecordAppPath());
  ASSERT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_TIME_CHANGE));
  ASSERT_TRUE(CeRunAppAtEvent(app.c_str(), NOTIFICATION_EVENT_TZ_CHANGE));
  ASSERT_NE(Set(nullptr, LocalIn(3600)), nullptr);
  ASSERT_NE(Set(nullptr, LocalIn(3 * 3600)), nullptr);
  EXPECT_EQ(ListEntries().size(), 4u);
  EXPECT_TRUE(Records().empty()) << "nothing moved yet";

  std::ofstream(shift) << "+7200\n";  // two hours on: the first notification is an hour late
  ListEntries();                      // the request wakes the service
  EXPECT_TRUE(WaitUntil([&] { return ListEntries().size() == 3u; }, 5000)) << Log();
  ASSERT_TRUE(WaitUntil([&] { return Records().size() >= 2; }, 5000)) << Log();
  std::vector<std::string> records = Records();
  EXPECT_TRUE(Contains(records, "AppRunToHandleNotification"));
  EXPECT_TRUE(Contains(records, "AppRunAfterTimeChange"));
  EXPECT_FALSE(Contains(records, "AppRunAfterTzChange"));
}

TEST_F(ServiceTest, DropsANotificationWhoseProgramIsGoneAtItsDueTime) {
  StartService();
  std::string copy = root_ + "/vanishing_app";
  CopyFile(RecordAppPath(), copy, 0755);
  ASSERT_NE(Set(nullptr, LocalIn(2), ProgramPath(copy)), nullptr);
  ASSERT_EQ(unlink(copy.c_str()), 0);
  EXPECT_TRUE(WaitUntil([&] { return ListEntries().empty(); }, 8000));
  EXPECT_TRUE(
      WaitUntil([&] { return Log().find("dropping notification") != std::string::npos; }, 2000))
      << Log();
}

TEST_F(ServiceTest, TheFirstCallStartsOneServiceBesideTheCallingProgram) {
  // No service beside this test program: the call fails at once instead of hanging.
  SetLastError(kSentinel);
  int64_t started = alvora::notify::MonotonicMs();
  EXPECT_EQ(Set(nullptr, LocalIn(3600)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  EXPECT_LT(alvora::notify::MonotonicMs() - started, 6000);

  std::string bin = root_ + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  CopyFile(ServicePath(), bin + "/alvora-notifyd", 0755);
  CopyFile(ALVORA_BUILD_DIR "/tests/notify_client_probe", bin + "/probe", 0755);
  // Its output and errors go to a pipe, as when a harness waits for a program's output to end,
  // and it holds one more pipe from further up.
  HeldPipe held;
  Process probe({bin + "/probe", RecordAppPath()}, log_, true, held.InChild(), true);
  held.CloseOurEnd();
  ASSERT_EQ(probe.Wait(8000), 0) << Log();
  std::string output = probe.Output();
  EXPECT_TRUE(probe.ended()) << "the detached service keeps none of the caller's streams";
  EXPECT_TRUE(held.Ended(2000)) << "nor any other descriptor of the caller";
  unsigned long handle = 0;
  unsigned long error = 1;
  ASSERT_EQ(std::sscanf(output.c_str(), "%lu %lu", &handle, &error), 2) << output;
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(error, 0u);
  std::vector<std::string> entries = ListEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].substr(0, entries[0].find('\t')), std::to_string(handle));

  struct stat log {};
  EXPECT_EQ(stat((root_ + "/state/alvora/notifyd.log").c_str(), &log), 0) << "it logs to its file";

  // A second instance for the same user finds the first and leaves at once.
  Process second({bin + "/alvora-notifyd"}, log_);
  EXPECT_EQ(second.Wait(3000), 0);
  EXPECT_EQ(ListEntries().size(), 1u);
}

TEST_F(ServiceTest, ADetachedServiceAndWhatItStartsHoldOnlyTheStandardDescriptors) {
  // Started by hand with a descriptor of the caller's: the starter returns, and the pipe ends
  // while the service runs on.
  std::string fds = root_ + "/fds";
  setenv("ALVORA_TEST_FDS", fds.c_str(), 1);
  HeldPipe held;
  Process starter({ServicePath(), "--background"}, log_, false, held.InChild());
  held.CloseOurEnd();
  ASSERT_EQ(starter.Wait(5000), 0) << Log();
  EXPECT_TRUE(held.Ended(2000)) << "the service holds its starter's descriptor";
  ASSERT_EQ(ListEntries().size(), 0u);

  std::u16string app = ProgramPath(RecordAppPath());
  ASSERT_NE(Set(nullptr, LocalIn(1)), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !Records().empty(); }, 5000)) << Log();
  std::ifstream file(fds);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "0 1 2") << "the started application's descriptors";
  unsetenv("ALVORA_TEST_FDS");
}

TEST_F(ServiceTest, ApplicationsStartedInTheForegroundGetOnlyTheStandardDescriptors) {
  std::string fds = root_ + "/fds";
  setenv("ALVORA_TEST_FDS", fds.c_str(), 1);
  HeldPipe held;
  StartService({}, held.InChild());  // as a unit manager may pass one on
  held.CloseOurEnd();
  std::u16string app = ProgramPath(RecordAppPath());
  ASSERT_NE(Set(nullptr, LocalIn(1)), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !Records().empty(); }, 5000)) << Log();
  std::ifstream file(fds);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "0 1 2");
  unsetenv("ALVORA_TEST_FDS");
}

TEST_F(ServiceTest, RefusesARuntimeFolderThatIsNotPrivateAtOnceAndSaysWhy) {
  std::string bin = root_ + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
  CopyFile(ServicePath(), bin + "/alvora-notifyd", 0755);
  CopyFile(ALVORA_BUILD_DIR "/tests/notify_client_probe", bin + "/probe", 0755);
  std::string dir = root_ + "/run/alvora";
  std::string elsewhere = root_ + "/elsewhere";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"open to others",
       [&] {
         mkdir(dir.c_str(), 0700);
         chmod(dir.c_str(), 0755);
       }},
      {"a symbolic link",
       [&] {
         mkdir(elsewhere.c_str(), 0700);
         EXPECT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
       }},
      {"another user's",
       [&] {
         mkdir(dir.c_str(), 0700);
         EXPECT_EQ(chown(dir.c_str(), 65534, 65534), 0);
       }},
  };
  for (const auto& c : cases) {
    if (std::string(c.what) == "another user's" && geteuid() != 0) continue;
    std::system(("rm -rf '" + dir + "' '" + elsewhere + "'").c_str());
    c.make();
    struct stat before {};
    ASSERT_EQ(lstat(dir.c_str(), &before), 0) << c.what;

    // The service, its command line and a program's first call: each fails within its bound.
    Process service({bin + "/alvora-notifyd"}, log_, true, {}, true);
    EXPECT_EQ(service.Wait(3000), 1) << c.what;
    EXPECT_NE(service.Output(1000).find("refusing the runtime folder " + dir), std::string::npos)
        << c.what;
    Process list({bin + "/alvora-notifyd", "list"}, log_, true, {}, true);
    EXPECT_EQ(list.Wait(3000), 1) << c.what;
    EXPECT_NE(list.Output(1000).find("refusing the runtime folder"), std::string::npos) << c.what;
    Process probe({bin + "/probe", RecordAppPath()}, log_, true, {}, true);
    EXPECT_EQ(probe.Wait(6000), 1) << c.what;
    std::string said = probe.Output(1000);
    EXPECT_NE(said.find(std::to_string(ERROR_SERVICE_NOT_ACTIVE)), std::string::npos) << said;

    struct stat after {};
    ASSERT_EQ(lstat(dir.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what << ": left as it was";
    EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(ServiceTest, ItsSocketAndFolderAreOnlyForItsUser) {
  StartService();
  struct stat info {};
  ASSERT_EQ(stat(alvora::notify::SocketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(stat((root_ + "/run/alvora").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(ServiceTest, EndsWhenItsRuntimeFolderIsRemoved) {
  StartService();
  ASSERT_NE(Set(nullptr, LocalIn(3600)), nullptr);
  std::system(("rm -rf '" + root_ + "/run/alvora'").c_str());
  EXPECT_EQ(service_->Wait(3000), 0) << Log();
  service_.reset();
  StartService();  // a new folder, a new instance, the same notification
  EXPECT_EQ(ListEntries().size(), 1u);
}

TEST_F(ServiceTest, SaysWhetherItCanWakeTheMachine) {
  bool can_wake = false;
  if (int fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC); fd >= 0) {
    can_wake = true;
    close(fd);
  }
  if (can_wake) {
    StartService();
    EXPECT_EQ(WakeLine().rfind("wake\tthe machine is woken", 0), 0u) << WakeLine();
    StopService();
  }
  // Without CAP_WAKE_ALARM (dropped from the bounding set before the service starts).
  StartService({}, [] { prctl(PR_CAPBSET_DROP, 35 /* CAP_WAKE_ALARM */, 0, 0, 0); });
  EXPECT_EQ(WakeLine().rfind("wake\tno wake-up from suspend", 0), 0u) << WakeLine();
}

TEST_F(ServiceTest, AnswersOnlyItsOwnUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  StartService();
  // Open the way for the stranger, so that only the service's own check stands.
  std::string socket_path = alvora::notify::SocketPath();
  chmod(root_.c_str(), 0755);
  chmod((root_ + "/run").c_str(), 0755);
  chmod((root_ + "/run/alvora").c_str(), 0755);
  chmod(socket_path.c_str(), 0777);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // Connected without our own check of the peer (which would refuse a root service).
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    alvora::notify::Request list;
    list.op = alvora::notify::Op::kList;
    alvora::notify::SendAll(fd, alvora::notify::EncodeRequest(list),
                            alvora::notify::MonotonicMs() + 2000);
    std::string reply;
    bool answered = alvora::notify::ReadFrame(fd, alvora::notify::kMaxReplyPayload, &reply,
                                              alvora::notify::MonotonicMs() + 3000);
    _exit(answered ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod((root_ + "/run/alvora").c_str(), 0700);  // private again, or no client of ours uses it
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the stranger got an answer (1) or could not try (3, 4)";
  EXPECT_NE(Log().find("refused a connection from another user"), std::string::npos);
}

// An alarm refused would be an alarm lost: what cannot be written is held in memory and served,
// the caller hears why it is not durable, and the write succeeds once it can.
TEST_F(ServiceTest, ServesWhatItCannotPersistAndWritesItOnceItCan) {
  // A plain file where the state folder belongs: nothing can be written below it.
  std::ofstream(root_ + "/state/alvora") << "in the way";
  StartService();
  SetLastError(kSentinel);
  HANDLE handle = Set(nullptr, LocalIn(2));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(ListEntries().size(), 1u);
  // One caller of the spell is told to say so, however many ask.
  EXPECT_TRUE(ClaimUnwrittenStateNotice());
  EXPECT_FALSE(ClaimUnwrittenStateNotice());
  ASSERT_TRUE(WaitUntil([&] { return !Records().empty(); }, 6000)) << "it rings all the same";
  HANDLE later = Set(nullptr, LocalIn(3600));
  ASSERT_NE(later, nullptr);
  EXPECT_FALSE(ClaimUnwrittenStateNotice());
  std::remove((root_ + "/state/alvora").c_str());
  ASSERT_TRUE(WaitUntil([&] { return Log().find("written again") != std::string::npos; }, 8000))
      << Log();
  EXPECT_NE(FileText(root_ + "/state/alvora/notifyd.state").find("n " + HandleText(later)),
            std::string::npos);
  EXPECT_FALSE(ClaimUnwrittenStateNotice()) << "nothing to tell once it is written";
  SetLastError(kSentinel);
  EXPECT_TRUE(CeClearUserNotification(later));
  EXPECT_EQ(GetLastError(), 0u);

  // Mended and broken again: a new spell, told again.
  std::filesystem::remove_all(root_ + "/state/alvora");
  std::ofstream(root_ + "/state/alvora") << "in the way";
  ASSERT_NE(Set(nullptr, LocalIn(3600)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_TRUE(ClaimUnwrittenStateNotice());
}

}  // namespace
}  // namespace notify_test
