// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/not_durable_notice.h"

#include <string>

#include "core/resource_text.h"
#include "platform/base/error.h"
#include "platform/notify/notify.h"
#include "platform/registry/store_faults.h"
#include "platform/shell/desktop_notice.h"
#include "res/resource.h"

namespace {

// Bridges the gap between ScheduleNextAlarm, which notes the reason, and the notice, which with a
// previous alarm comes later.
DWORD noted = 0;

}  // namespace

void NoteNotDurable(DWORD reason) {
  // Any other code becomes 0 and wipes an earlier note, so the text choice below needs only two
  // cases.
  noted = reason == ERROR_DISK_FULL || reason == ERROR_WRITE_FAULT ? reason : 0;
}

void TellNotDurableIfNoted() {
  const DWORD reason = noted;
  noted = 0;
  // The order matters: with nothing noted, the claim is never made, so this process cannot use up
  // the one notice without showing it.
  if (!reason || !ClaimUnwrittenStateNotice()) return;
  WCHAR title[RESOURCE_TEXT_UNITS];
  WCHAR text[RESOURCE_TEXT_UNITS];
  LoadResourceText(IDS_NOT_DURABLE_TITLE, title, RESOURCE_TEXT_UNITS);
  LoadResourceText(
      reason == ERROR_DISK_FULL ? IDS_NOT_DURABLE_DISK_FULL : IDS_NOT_DURABLE_WRITE_FAULT, text,
      RESOURCE_TEXT_UNITS);
  PostDesktopNotice(title, text);
}

void TellDamagedStoreIfFound() {
  if (!alvora::TakeDamagedRegistryNotice(nullptr)) return;
  WCHAR title[RESOURCE_TEXT_UNITS];
  WCHAR text[RESOURCE_TEXT_UNITS];
  LoadResourceText(IDS_STORE_DAMAGED_TITLE, title, RESOURCE_TEXT_UNITS);
  LoadResourceText(IDS_STORE_DAMAGED_TEXT, text, RESOURCE_TEXT_UNITS);
  PostDesktopNotice(title, text);
}
