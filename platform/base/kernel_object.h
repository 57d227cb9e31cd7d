// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: the object table behind HANDLE. A service that hands out kernel handles
// (threads here, the named mutex in platform/window) derives from KernelObject and registers it.
#pragma once

#include <memory>

#include "platform/base/types.h"

namespace alvora {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // WAIT_OBJECT_0 when signalled within the bound, WAIT_TIMEOUT otherwise; WAIT_FAILED for an
  // object that cannot be waited on (the default).
  virtual DWORD Wait(DWORD milliseconds);
};

// A new handle holding one reference to the object; never null, never INVALID_HANDLE_VALUE.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
// The object behind an open handle, or null (GetLastError untouched).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace alvora
