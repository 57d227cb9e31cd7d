// Inside platform/registry: the open key handles of the process.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace alvora::registry {

// The hive row and the access of an open handle (HKEY_CURRENT_USER is always open, with every
// access). False for a handle that is not open. Call with HiveMutex() held.
bool LookupKey(HKEY key, int64_t* id, REGSAM* access);

}  // namespace alvora::registry
