// SPDX-License-Identifier: GPL-3.0-or-later
// The word to the user that an alarm is set but held only in the memory of the alarm service,
// which cannot write it to its disk: it rings while the session runs and is lost to a restart
// before that is mended. Said once in each spell of the service's unwritten state, whichever
// process and however many alarms meet it (the service gives the word to one of them), through a
// desktop notice that never waits for its answer.
#pragma once

#include "platform/base/types.h"

// The reason the last schedule of this process gave (ERROR_DISK_FULL, ERROR_WRITE_FAULT), or 0
// when its alarm is on the disk or none was set: what TellNotDurableIfNoted says, if anything.
void NoteNotDurable(DWORD reason);

// Says what was noted, if this process is the spell's one to say it, and forgets it. The
// service's answer is one exchange of its own; the notice is posted, not waited for. The alert
// calls it once its first ring sounds.
void TellNotDurableIfNoted();

// The settings store was found damaged, and this process is the one that kept the file's copy
// aside: the user is told once, by a desktop notice that is posted, never waited for.
void TellDamagedStoreIfFound();
