// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/handle.h"

#include <mutex>
#include <unordered_map>

#include "platform/base/error.h"
#include "platform/base/kernel_object.h"

namespace alvora {
namespace {

// Handle values are small counters, never reused within a process, so a stale handle of a closed
// object is refused instead of reaching a newer object that happens to live at the same address.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x100;
};

HandleTable& Table() {
  static auto* table = new HandleTable;  // outlives static destructors that still close handles
  return *table;
}

}  // namespace

DWORD KernelObject::Wait(DWORD /*milliseconds*/) {
  return WAIT_FAILED;
}

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard guard(table.lock);
  auto found = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return found == table.objects.end() ? nullptr : found->second;
}

}  // namespace alvora

BOOL CloseHandle(HANDLE object) {
  std::shared_ptr<alvora::KernelObject> released;  // destroyed outside the table's lock
  {
    alvora::HandleTable& table = alvora::Table();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(reinterpret_cast<uintptr_t>(object));
    if (found == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    released = std::move(found->second);
    table.objects.erase(found);
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  std::shared_ptr<alvora::KernelObject> target = alvora::LookupHandle(object);
  if (!target) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  DWORD result = target->Wait(milliseconds);
  if (result == WAIT_FAILED) SetLastError(ERROR_INVALID_HANDLE);
  return result;
}
