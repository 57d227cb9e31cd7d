// SPDX-License-Identifier: GPL-3.0-or-later
// The named mutex across processes and within one.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/base/paths.h"
#include "platform/window/mutex.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using window_test::Child;

// Opens named mutexes from this process and from peer processes, and reads from the last error
// whether the name was already taken: zero means it was free, ERROR_ALREADY_EXISTS that another
// handle holds it. A peer reports the same as "first" or "exists". Several tests share one name,
// so a handle left open would change what a later test in the same run sees.
class MutexTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window_test::IsolateUserFolders(); }

  static HANDLE Open(LPCWSTR name, DWORD* error) {
    // Starting from a junk value means a zero afterwards was set by CreateMutexW itself.
    SetLastError(0xDEADBEEF);
    HANDLE handle = CreateMutexW(nullptr, FALSE, name);
    *error = GetLastError();
    return handle;
  }

  // The peer prints its line after opening the name and then blocks on stdin with the handle open,
  // so reading that line also confirms the name is held.
  static std::unique_ptr<Child> Holder(const char* name) {
    return std::make_unique<Child>(
        std::vector<std::string>{window_test::PeerProgram(), "mutex", name});
  }
};

TEST_F(MutexTest, ASecondHandleInTheSameProcessFindsTheName) {
  DWORD error = 0;
  HANDLE first = Open(u"_VUQ_ALVORA_EXE_MUTEX_", &error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(error, 0u);
  HANDLE second = Open(u"_VUQ_ALVORA_EXE_MUTEX_", &error);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_TRUE(CloseHandle(first));
  // With both handles closed the name is free, so this counts as a first opening again.
  HANDLE third = Open(u"_VUQ_ALVORA_EXE_MUTEX_", &error);
  EXPECT_EQ(error, 0u);
  CloseHandle(third);
  EXPECT_FALSE(CloseHandle(third));
}

TEST_F(MutexTest, AnotherProcessSeesItHeldUntilItIsClosed) {
  DWORD error = 0;
  HANDLE mine = Open(u"_VUQ_ALVORA_EXE_MUTEX_", &error);
  ASSERT_EQ(error, 0u);
  {
    // The inner scope ends this peer before the second one starts; its open handle would otherwise
    // keep the name taken.
    auto other = Holder("_VUQ_ALVORA_EXE_MUTEX_");
    EXPECT_EQ(other->ReadLine(), "exists");
  }
  CloseHandle(mine);
  auto other = Holder("_VUQ_ALVORA_EXE_MUTEX_");
  EXPECT_EQ(other->ReadLine(), "first");
}

TEST_F(MutexTest, TheNameIsFreedWhenItsHolderDies) {
  auto holder = Holder("_VUQ_ALVORA_EXE_MUTEX_");
  ASSERT_EQ(holder->ReadLine(), "first");
  DWORD error = 0;
  HANDLE second = Open(u"_VUQ_ALVORA_EXE_MUTEX_", &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Closed before the kill, because this handle alone would keep the name alive and hide whether
  // the peer's death freed it.
  CloseHandle(second);
  holder->Kill();  // SIGKILL: no clean-up of its own
  HANDLE after = Open(u"_VUQ_ALVORA_EXE_MUTEX_", &error);
  EXPECT_EQ(error, 0u);
  CloseHandle(after);
}

// The name's file taken by a process that is no opener at all (or an opener stopped inside its
// test): every opener gives up waiting within a fraction of a second, counts the name as held, and
// can still own it, so that the schedule's lock works all the same.
TEST_F(MutexTest, AFileHeldByAnyProcessHoldsNoOpenerBack) {
  const std::string file = alvora::RuntimeDir() + "/mutex-_VUQ_ALVORA_SCHEDULE_MUTEX_";
  auto holder = std::make_unique<Child>(
      std::vector<std::string>{window_test::PeerProgram(), "hold-file", file});
  ASSERT_EQ(holder->ReadLine(), "held");
  DWORD error = 0;
  HANDLE opened = nullptr;
  std::atomic<bool> done{false};
  std::thread opener([&] {
    opened = Open(u"_VUQ_ALVORA_SCHEDULE_MUTEX_", &error);
    done = true;
  });
  // An opener that waits for the hold to end would wait for ever: the holder is let go after the
  // bound, so that the test ends and says so.
  for (int waited = 0; waited < 10000 && !done; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool returned = done;
  if (!returned) holder.reset();
  opener.join();
  ASSERT_TRUE(returned) << "the opener waited for the holder";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0) << "ownership is not held by the file";
  auto other = Holder("_VUQ_ALVORA_SCHEDULE_MUTEX_");
  EXPECT_EQ(other->ReadLine(), "exists") << "another process's opener returns too";
  EXPECT_TRUE(ReleaseMutex(opened));
  CloseHandle(opened);
  other.reset();
  holder.reset();
  HANDLE after = Open(u"_VUQ_ALVORA_SCHEDULE_MUTEX_", &error);
  EXPECT_EQ(error, 0u) << "the name is free once the holder let go";
  CloseHandle(after);
}

TEST_F(MutexTest, AnyNameStaysInsideTheRuntimeFolder) {
  DWORD error = 0;
  HANDLE a = Open(u"../escape/ä", &error);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(error, 0u);
  HANDLE b = Open(u"..%2fescape%2f\u00e4", &error);  // a different name, however it is escaped
  // If both spellings were mapped to one name, this would be ERROR_ALREADY_EXISTS, since `a` is
  // still open.
  EXPECT_EQ(error, 0u);
  std::string folder = alvora::RuntimeDir();
  EXPECT_NE(access((folder + "/../escape").c_str(), F_OK), 0);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(MutexTest, InitialOwnershipIsNotProvided) {
  SetLastError(0xDEADBEEF);
  // Ownership has to be taken by waiting on the handle after opening it with FALSE.
  EXPECT_EQ(CreateMutexW(nullptr, TRUE, u"owned"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
