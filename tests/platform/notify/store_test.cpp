// SPDX-License-Identifier: GPL-3.0-or-later
// The state file: what goes in comes out, damage costs only the damaged entry, a failed write
// leaves the old file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/notify/notify.h"
#include "platform/notify/service_store.h"

namespace alvora::notifyd {
namespace {

// A file that cannot be opened or is empty comes back as an empty string, so comparing the result
// with text that is not empty also proves that the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class StoreTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not a
  // pointer to a literal.
  void SetUp() override {
    char pattern[] = "/tmp/notify-store-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  static State Sample() {
    State state;
    state.next_handle = 42;
    Notification n;
    n.handle = 7;
    n.kind = CNT_CLASSICTIME;
    n.due_local = {2026, 12, 24, 6, 30, 0};
    n.requested = 1781438400;
    // A space, a percent sign, a tab, a line break and a non-ASCII letter: the state is kept as
    // lines of fields split by spaces, so these have to survive the writing and the reading.
    n.application = "/home/ann/my apps/al%vora\tx\nß";
    state.notifications.push_back(n);
    // The same object is changed and pushed again, so the second notification keeps the due time,
    // request time and application of the first.
    n.handle = 9;
    n.kind = CNT_TIME;
    n.arguments = "-a b=c";
    state.notifications.push_back(n);
    state.registrations.push_back({NOTIFICATION_EVENT_TZ_CHANGE, "/usr/bin/alvora"});
    return state;
  }

  std::string dir_;
};

TEST_F(StoreTest, RoundTripsEveryFieldWithAwkwardTexts) {
  // Neither "deep" nor "er" exists yet, so saving has to make both folders.
  std::string path = dir_ + "/deep/er/notifyd.state";
  ASSERT_TRUE(SaveState(path, Sample()));
  State loaded;
  ASSERT_TRUE(LoadState(path, &loaded));
  // A field that the serializer left out would be missing on both sides of this comparison, so the
  // checks below look at some fields directly.
  EXPECT_EQ(SerializeState(loaded), SerializeState(Sample()));
  EXPECT_EQ(loaded.notifications[0].application, Sample().notifications[0].application);
  EXPECT_EQ(loaded.notifications[1].arguments, "-a b=c");
  EXPECT_EQ(loaded.next_handle, 42u);
  EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "no temporary file is left behind";
}

TEST_F(StoreTest, SkipsOnlyTheDamagedLines) {
  std::string good = SerializeState(Sample());  // notifications 7 and 9, one registration
  // The search finds the line break before the registration; adding 1 steps onto its "e", so the
  // inserted text forms whole lines of its own.
  size_t at_registration = good.find("\ne ") + 1;
  const struct {
    const char* what;
    std::string inserted;  // before the registration
  } cases[] = {
      {"a handle that is no number", "n x 4 2026-02-03T00:00:00 0 =/bin/a =\n"},
      {"no such date", "n 5 4 2026-02-30T00:00:00 0 =/bin/a =\n"},
      {"a field too many", "n 5 4 2026-02-03T00:00:00 0 =/bin/a = =more\n"},
      {"a handle already loaded", "n 7 4 2027-01-01T00:00:00 0 =/bin/other =\n"},
      {"a registration twice", "e 12 =/usr/bin/alvora\ne 12 =/usr/bin/alvora\n"},
      {"a next handle with junk", "next 99 x\n"},
  };
  for (const auto& c : cases) {
    std::string text = good;
    text.insert(at_registration, c.inserted);
    testing::internal::CaptureStderr();
    State loaded;
    ASSERT_TRUE(ParseState(text, &loaded)) << c.what;
    std::string logged = testing::internal::GetCapturedStderr();
    // For the duplicates this means that the first one loaded wins: handle 7 keeps its
    // application, and of three equal registrations one remains.
    EXPECT_EQ(SerializeState(loaded), good) << c.what << ": the rest is kept as it was";
    EXPECT_NE(logged.find("skipping"), std::string::npos) << c.what << ": it is logged";
  }
}

TEST_F(StoreTest, KeepsAForeignFileAsideAndStartsEmpty) {
  std::string path = dir_ + "/notifyd.state";
  std::ofstream(path) << "not a state file\n";
  // Filled beforehand, so that the empty list below proves that loading clears the old content
  // even when it answers false.
  State loaded = Sample();
  EXPECT_FALSE(LoadState(path, &loaded));
  EXPECT_TRUE(loaded.notifications.empty());
  EXPECT_EQ(Slurp(path + ".bad"), "not a state file\n");

  State missing = Sample();
  EXPECT_TRUE(LoadState(dir_ + "/none", &missing)) << "no file yet is an empty state";
  EXPECT_TRUE(missing.notifications.empty());
}

// Whatever stands in the file's place is read only when it is a regular file of a state's size:
// a link to a device would be read without end, a pipe never answer.
TEST_F(StoreTest, OnlyARegularFileOfAStatesSizeIsReadAndAnythingElseIsMovedAside) {
  std::string path = dir_ + "/notifyd.state";
  const struct {
    const char* what;
    std::string make;  // shell command
    const char* said;
  } cases[] = {
      {"a link to a device", "ln -s /dev/zero '" + path + "'", "symbolic link"},
      {"a link to a good file",
       "printf 'alvora-notifyd state 1\\nend\\n' > '" + dir_ + "/good'; ln -s '" + dir_ +
           "/good' '" + path + "'",
       "symbolic link"},
      {"a folder", "mkdir '" + path + "'", "a folder"},
      {"a pipe", "mkfifo '" + path + "'", "a pipe"},
      {"too large", "truncate -s " + std::to_string(kMaxStateBytes + 1) + " '" + path + "'",
       "larger"},
  };
  for (const auto& c : cases) {
    std::system(("rm -rf '" + path + "' '" + path + ".bad'").c_str());
    ASSERT_EQ(std::system(c.make.c_str()), 0) << c.what;
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0) << c.what;
    testing::internal::CaptureStderr();
    State loaded = Sample();
    EXPECT_FALSE(LoadState(path, &loaded)) << c.what;
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded.notifications.empty()) << c.what;
    EXPECT_NE(logged.find(c.said), std::string::npos) << c.what << ": " << logged;
    EXPECT_NE(logged.find("kept as " + path + ".bad"), std::string::npos) << logged;
    struct stat aside {};
    ASSERT_EQ(lstat((path + ".bad").c_str(), &aside), 0) << c.what;
    EXPECT_EQ(aside.st_ino, before.st_ino) << c.what << ": the thing itself, moved";
    EXPECT_NE(lstat(path.c_str(), &aside), 0) << c.what << ": the place is free for a write";
    ASSERT_TRUE(SaveState(path, Sample())) << c.what;
  }
  // A folder of that name already aside is not overwritten: the next free name is taken.
  std::system(("rm -rf '" + path + "'; mkdir '" + path + "'").c_str());
  testing::internal::CaptureStderr();
  State loaded;
  EXPECT_FALSE(LoadState(path, &loaded));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("kept as " + path + ".bad.1"),
            std::string::npos);
}

TEST_F(StoreTest, AFailedWriteLeavesTheOldFile) {
  std::string path = dir_ + "/notifyd.state";
  ASSERT_TRUE(SaveState(path, Sample()));
  std::string before = Slurp(path);
  // The temporary file cannot be made where a folder of that name stands.
  ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
  // An empty state differs from the sample, so a write that got through would show in the
  // comparison.
  EXPECT_FALSE(SaveState(path, State()));
  EXPECT_EQ(Slurp(path), before);
  // Nor can the state folder be made below a plain file.
  std::ofstream(dir_ + "/plain") << "x";
  EXPECT_FALSE(SaveState(dir_ + "/plain/notifyd.state", Sample()));
}

// A state file as users' machines hold it, kept literally: the reader takes every kind of line the
// writer writes, and the writer gives the same bytes back. Changing the format and its reader
// together fails here, where a round trip through both would not notice.
TEST_F(StoreTest, ReadsAndWritesTheKeptFileByteForByte) {
  const std::string golden = Slurp(ALVORA_SOURCE_DIR "/tests/platform/notify/golden/notifyd.state");
  ASSERT_FALSE(golden.empty());
  State loaded;
  ASSERT_TRUE(ParseState(golden, &loaded));
  EXPECT_EQ(loaded.next_handle, 42u);
  ASSERT_EQ(loaded.notifications.size(), 2u);
  const Notification& first = loaded.notifications[0];
  EXPECT_EQ(first.handle, 7u);
  EXPECT_EQ(first.kind, static_cast<uint32_t>(CNT_CLASSICTIME));
  EXPECT_EQ(first.due_local.year, 2026);
  EXPECT_EQ(first.due_local.month, 12);
  EXPECT_EQ(first.due_local.day, 24);
  EXPECT_EQ(first.due_local.hour, 6);
  EXPECT_EQ(first.due_local.minute, 30);
  EXPECT_EQ(first.requested, 1781438400);
  EXPECT_EQ(first.application, "/home/ann/my apps/al%vora\tx\nß");
  EXPECT_EQ(first.arguments, "");
  const Notification& second = loaded.notifications[1];
  EXPECT_EQ(second.handle, 9u);
  EXPECT_EQ(second.kind, static_cast<uint32_t>(CNT_TIME));
  EXPECT_EQ(second.arguments, "-a b=c");
  ASSERT_EQ(loaded.registrations.size(), 1u);
  EXPECT_EQ(loaded.registrations[0].event, static_cast<int32_t>(NOTIFICATION_EVENT_TZ_CHANGE));
  EXPECT_EQ(loaded.registrations[0].application, "/usr/bin/alvora");
  EXPECT_EQ(SerializeState(loaded), golden);
  EXPECT_EQ(SerializeState(Sample()), golden);
}

}  // namespace
}  // namespace alvora::notifyd
