// SPDX-License-Identifier: GPL-3.0-or-later
#include "alert/sound_file.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/data_folder.h"
#include "platform/base/file.h"
#include "platform/base/handle.h"
#include "platform/base/text.h"
#include "platform/base/thread.h"

namespace {

// One step handed to a helper: what it needs and what it found. Both the caller and the helper
// hold it; whichever lets go last releases it, so a caller that stopped waiting leaves it to the
// helper.
struct FileStep {
  std::atomic<int> Holders{2};
  bool Abandoned = false;  // the caller stopped waiting; written before its release
  bool Look = false;       // find the current sound's path instead of reading Path
  HWND Owner = nullptr;
  WCHAR Path[MAX_PATH] = {};
  BYTE* Bytes = nullptr;
  DWORD Size = 0;
  BOOL Found = FALSE;
};

// Helpers the caller gave up on that have not come back yet. It outlives the AppState that the
// roles clear, because those threads do.
std::atomic<int> StuckSteps{0};

void Release(FileStep* step) {
  if (step->Holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (step->Abandoned) StuckSteps.fetch_sub(1);
  std::free(step->Bytes);
  delete step;
}

void ReadWhole(FileStep* step) {
  FILE* file = _wfopen(step->Path, u"rb");
  if (!file) return;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size >= 0 && static_cast<unsigned long>(size) <= SOUND_FILE_MAX_BYTES &&
      std::fseek(file, 0, SEEK_SET) == 0) {
    auto* bytes = static_cast<BYTE*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (bytes) {
      step->Size = static_cast<DWORD>(std::fread(bytes, 1, static_cast<size_t>(size), file));
      step->Bytes = bytes;
      step->Found = TRUE;
    }
  }
  std::fclose(file);
}

DWORD WINAPI RunStep(LPVOID parameter) {
  auto* step = static_cast<FileStep*>(parameter);
  if (step->Look) {
    step->Found = GetCurrentSoundPath(step->Owner, step->Path);
  } else {
    ReadWhole(step);
  }
  Release(step);
  return 0;
}

// TRUE when the helper came back in time; the step is then the caller's alone.
bool RunBounded(FileStep* step) {
  HANDLE helper =
      StuckSteps.load() == 0 ? CreateThread(nullptr, 0, RunStep, step, 0, nullptr) : nullptr;
  if (!helper) {
    delete step;
    return false;
  }
  const DWORD waited = WaitForSingleObject(helper, SOUND_FILE_BOUND_MS);
  CloseHandle(helper);
  if (waited == WAIT_OBJECT_0) return true;
  step->Abandoned = true;
  StuckSteps.fetch_add(1);
  Release(step);
  return false;
}

}  // namespace

BYTE* LoadSoundFile(LPCWSTR path, DWORD* size) {
  *size = 0;
  if (!path || lstrlenW(path) >= MAX_PATH) return nullptr;
  auto* step = new (std::nothrow) FileStep;
  if (!step) return nullptr;
  lstrcpynW(step->Path, path, MAX_PATH);
  if (!RunBounded(step)) return nullptr;
  BYTE* bytes = step->Found ? step->Bytes : nullptr;
  *size = bytes ? step->Size : 0;
  step->Bytes = nullptr;
  Release(step);
  return bytes;
}

BOOL FindCurrentSound(HWND owner, LPWSTR path) {
  path[0] = 0;
  auto* step = new (std::nothrow) FileStep;
  if (!step) return FALSE;
  step->Look = true;
  step->Owner = owner;
  if (!RunBounded(step)) return FALSE;
  const BOOL found = step->Found && step->Path[0];
  if (found) lstrcpynW(path, step->Path, MAX_PATH);
  Release(step);
  return found;
}
