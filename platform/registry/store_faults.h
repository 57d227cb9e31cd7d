// SPDX-License-Identifier: GPL-3.0-or-later
// For tests and tools: where the hive lives, and faults of the store injected in-process.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace alvora {

// $XDG_CONFIG_HOME/alvora/registry.db (default ~/.config/alvora/registry.db), read afresh at
// every call so that a test moving XDG_CONFIG_HOME moves the hive.
std::string RegistryFilePath();

// Whether the hive can be used: ERROR_SUCCESS; ERROR_REGISTRY_CORRUPT for a damaged file (kept
// as it is, with a copy aside: registry.db.bad); ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND when it
// cannot be opened. With try_write, also whether a save would land: a write of a save's size is
// tried beside the file (ERROR_DISK_FULL, ERROR_WRITE_FAULT, ERROR_ACCESS_DENIED for read-only
// storage).
LONG RegistryStoreCondition(BOOL try_write);

// TRUE once, in the one process that found the hive damaged and kept the copy aside (so that the
// user is told once, whichever process meets it first); *kept_as the copy's path.
BOOL TakeDamagedRegistryNotice(std::string* kept_as);

enum class RegistryFault {
  kNone,
  kDiskFull,  // every write fails as on a full file system
  kBusy,      // every write fails as if another process kept the hive locked
};

// While set, every statement that would change the hive fails with the fault instead; reads work.
void InjectRegistryFault(RegistryFault fault);

// How long a call waits for another process's write lock before it answers ERROR_BUSY
// (default kRegistryBusyTimeoutMs). Takes effect for the next connection and the current one.
void SetRegistryBusyTimeout(int milliseconds);

}  // namespace alvora

namespace alvora {

// For tools: every registry call of the process between Begin and Commit joins one transaction,
// so that a batch of changes (an import) lands whole or not at all. Begin takes the hive's write
// lock (waiting as for any write); ERROR_INVALID_FUNCTION when one is already open. Commit answers
// an error, with nothing changed, when a call inside failed in a way that undid the transaction.
LONG BeginRegistryTransaction();
LONG CommitRegistryTransaction();
void RollbackRegistryTransaction();

}  // namespace alvora
