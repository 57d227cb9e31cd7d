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

std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class StoreTest : public ::testing::Test {
 protected:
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
    n.application = "/home/ann/my apps/al%vora\tx\nß";
    state.notifications.push_back(n);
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
  std::string path = dir_ + "/deep/er/notifyd.state";
  ASSERT_TRUE(SaveState(path, Sample()));
  State loaded;
  ASSERT_TRUE(LoadState(path, &loaded));
  EXPECT_EQ(SerializeState(loaded), SerializeState(Sample()));
  EXPECT_EQ(loaded.notifications[0].application, Sample().notifications[0].application);
  EXPECT_EQ(loaded.notifications[1].arguments, "-a b=c");
  EXPECT_EQ(loaded.next_handle, 42u);
  EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "no temporary file is left behind";
}

TEST_F(StoreTest, SkipsOnlyTheDamagedLines) {
  std::string text = SerializeState(Sample());
  size_t second = text.find("\nn 9 ");
  ASSERT_NE(second, std::string::npos);
  text.replace(second + 1, 3, "n x");  // a handle that is no number
  text.insert(text.find("\ne "), "\nn 5 4 2026-02-30T00:00:00 0 =/bin/a =");  // no such date
  State loaded;
  ASSERT_TRUE(ParseState(text, &loaded));
  ASSERT_EQ(loaded.notifications.size(), 1u);
  EXPECT_EQ(loaded.notifications[0].handle, 7u);
  EXPECT_EQ(loaded.registrations.size(), 1u);
}

TEST_F(StoreTest, KeepsAForeignFileAsideAndStartsEmpty) {
  std::string path = dir_ + "/notifyd.state";
  std::ofstream(path) << "not a state file\n";
  State loaded = Sample();
  EXPECT_FALSE(LoadState(path, &loaded));
  EXPECT_TRUE(loaded.notifications.empty());
  EXPECT_EQ(Slurp(path + ".bad"), "not a state file\n");

  State missing = Sample();
  EXPECT_TRUE(LoadState(dir_ + "/none", &missing)) << "no file yet is an empty state";
  EXPECT_TRUE(missing.notifications.empty());
}

TEST_F(StoreTest, AFailedWriteLeavesTheOldFile) {
  std::string path = dir_ + "/notifyd.state";
  ASSERT_TRUE(SaveState(path, Sample()));
  std::string before = Slurp(path);
  // The temporary file cannot be made where a folder of that name stands.
  ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
  EXPECT_FALSE(SaveState(path, State()));
  EXPECT_EQ(Slurp(path), before);
  // Nor can the state folder be made below a plain file.
  std::ofstream(dir_ + "/plain") << "x";
  EXPECT_FALSE(SaveState(dir_ + "/plain/notifyd.state", Sample()));
}

}  // namespace
}  // namespace alvora::notifyd
