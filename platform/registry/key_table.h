// SPDX-License-Identifier: GPL-3.0-or-later
// Inside platform/registry: the open key handles of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"

namespace alvora::registry {

// What an enumeration by index walks through, read once per handle and kept while the hive is
// unchanged, so that enumerating n entries reads the key's list once instead of n times.
struct EnumList {
  bool valid = false;
  HiveVersion version;
  std::vector<int64_t> rows;          // values: their row ids, in the order first written
  std::vector<std::u16string> names;  // subkeys: their names, letter case aside in order
};

struct OpenKey {
  int64_t id = 0;
  REGSAM access = 0;
  EnumList values;
  EnumList subkeys;
};

// The entry of an open handle (HKEY_CURRENT_USER is always open, with every access), or null for
// a handle that is not open. Call with HiveMutex() held.
OpenKey* FindKey(HKEY key);

// The hive row and the access of an open handle. False for a handle that is not open.
bool LookupKey(HKEY key, int64_t* id, REGSAM* access);

// How many handles are open, HKEY_CURRENT_USER aside.
size_t OpenKeyCount();

}  // namespace alvora::registry
