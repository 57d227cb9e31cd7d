// SPDX-License-Identifier: GPL-3.0-or-later
// Ownership of a named mutex: recursive for its thread, exclusive across threads and processes,
// freed by the end of its owner, and a wait that keeps the waiting thread's windows answering.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/error.h"
#include "platform/base/handle.h"
#include "platform/window/message.h"
#include "platform/window/mutex.h"
#include "platform/window/window.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using window_test::Child;

constexpr DWORD kSentinel = 0xDEADBEEF;
const char16_t kName[] = u"_VUQ_ALVORA_SCHEDULE_MUTEX_";

class MutexWait : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window_test::IsolateUserFolders(); }

  static std::unique_ptr<Child> Owner() {
    auto owner = std::make_unique<Child>(
        std::vector<std::string>{window_test::PeerProgram(), "own", "_VUQ_ALVORA_SCHEDULE_MUTEX_"});
    EXPECT_EQ(owner->ReadLine(), "owned");
    return owner;
  }

  static DWORD WaitOnOtherThread(HANDLE mutex, DWORD milliseconds) {
    DWORD result = kSentinel;
    std::thread([&] { result = WaitForSingleObject(mutex, milliseconds); }).join();
    return result;
  }
};

TEST_F(MutexWait, TheOwningThreadTakesItAgainAndReleasesEachLevel) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitOnOtherThread(mutex, 50), WAIT_TIMEOUT) << "the same handle on another thread";
  SetLastError(kSentinel);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitOnOtherThread(mutex, 50), WAIT_TIMEOUT) << "one level is still held";
  EXPECT_TRUE(ReleaseMutex(mutex));
  SetLastError(kSentinel);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  HANDLE second = CreateMutexW(nullptr, FALSE, kName);
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    SetLastError(kSentinel);
    EXPECT_TRUE(ReleaseMutex(second));
  });
  other.join();
  SetLastError(kSentinel);
  EXPECT_FALSE(ReleaseMutex(second)) << "this thread never owned it";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(second);
  CloseHandle(mutex);

  HANDLE unnamed = CreateMutexW(nullptr, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(unnamed, 0), WAIT_FAILED);
  SetLastError(kSentinel);
  EXPECT_FALSE(ReleaseMutex(unnamed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(unnamed);
}

TEST_F(MutexWait, AnotherProcessOwnsItUntilItEnds) {
  auto owner = Owner();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(mutex, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(mutex, 200), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  std::atomic<bool> killed{false};
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    killed = true;
    owner->Kill();  // SIGKILL: no release of its own
  });
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(killed);
  killer.join();
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  // Closed without a release, a handle gives the name up too.
  mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  CloseHandle(mutex);
  auto next = Owner();
}

LRESULT CALLBACK CallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 1) return 500 + static_cast<LRESULT>(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// The owner may itself be waiting for an answer from a window of the waiting thread (a role that
// holds the schedule and asks the open main window to save): the wait serves it.
TEST_F(MutexWait, TheWaitingThreadsWindowsAnswerAnotherProcess) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CallerProc;
  wc.lpszClassName = u"CallerClass";
  RegisterClassW(&wc);
  HWND caller = CreateWindowExW(0, u"CallerClass", u"Caller", WS_DISABLED, 0, 0, 1, 1, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(caller, nullptr);
  Child peer({window_test::PeerProgram(), "PeerClass", "Peer Title", "loop"});
  ASSERT_EQ(peer.ReadLine(), "ready");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  auto owner = Owner();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);

  // Another thread has the peer send to Caller, whose thread is in the wait below; the owner ends
  // only once the answer came back.
  std::atomic<LRESULT> answer{0};
  std::thread asker([&] {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(found, WM_APP + 4, 3, 0, SMTO_NORMAL, 5000, &result)) answer = result;
    owner->Kill();
  });
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
  asker.join();
  EXPECT_EQ(answer.load(), 504);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  DestroyWindow(caller);
}

}  // namespace
