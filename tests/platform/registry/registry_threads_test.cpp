// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/isolated_home.h"

namespace {

using RegistryThreads = IsolatedHome;

// The process shares one connection and one handle table; threads opening, writing, reading and
// closing at once must neither race nor lose a write.
TEST_F(RegistryThreads, ThreadsShareTheHiveSafely) {
  // Each thread writes under a key of its own, so the values never collide and any failure must
  // come from what the threads share.
  const int kThreads = 4;
  const int kValues = 100;
  std::vector<std::thread> threads;
  // One slot for each thread, made before the threads start, so no lock is needed and the vector
  // never moves.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The number is captured by value, because the loop goes on changing it while the thread runs.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kValues; ++i) {
        HKEY key = nullptr;
        std::u16string path = alvora::FromUtf8("Software\\Threads\\T" + std::to_string(t));
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
          ++failures[t];
          // There is no handle to close when the create failed.
          continue;
        }
        std::u16string name = alvora::FromUtf8("V" + std::to_string(i));
        DWORD value = static_cast<DWORD>(i);
        DWORD back = 0;
        DWORD size = 4;
        // Success is 0, so the first call with another result ends the chain and counts as one
        // failure.
        if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4) ||
            RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&back),
                             &size) ||
            back != value) {
          ++failures[t];
        }
        RegCloseKey(key);
      }
    });
  }
  // The counters may only be read after every thread has finished.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << t;
    HKEY key = nullptr;
    std::u16string path = alvora::FromUtf8("Software\\Threads\\T" + std::to_string(t));
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    WCHAR name[16];
    DWORD units = 16;
    // With 100 values the last index is 99 and index 100 must be empty, so no write was lost or
    // stored twice.
    EXPECT_EQ(RegEnumValueW(key, kValues - 1, name, &units, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    units = 16;
    EXPECT_EQ(RegEnumValueW(key, kValues, name, &units, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
  }
}

}  // namespace
