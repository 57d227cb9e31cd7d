// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching the executable's compiled resources from a test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/base/module.h"
#include "platform/base/resource.h"

struct ResourceBytes {
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// The bytes of a resource; a failed assertion (and empty bytes) when it is missing.
inline ResourceBytes FindBytes(LPCWSTR name, LPCWSTR type) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(self, name, type);
  EXPECT_NE(found, nullptr);
  if (!found) return {};
  return {static_cast<const BYTE*>(LockResource(LoadResource(self, found))),
          SizeofResource(self, found)};
}

inline WORD WordAt(const BYTE* p) {
  return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD DwordAt(const BYTE* p) {
  return WordAt(p) | (static_cast<DWORD>(WordAt(p + 2)) << 16);
}
