// SPDX-License-Identifier: GPL-3.0-or-later
// The decision on an occurrence that has fired and the roll-over of its day to next week:
// plain arithmetic on the live settings.
#pragma once

#include "core/settings.h"

// On the live Settings: answers 1 when the occurrence fired at `fired` rings, 0 when it is
// silent (DoNot names it, its day's ThisWeek slot is inactive, or the master switch is off). Then
// sets the day's ThisWeek slot again from Weekly (or clears it when the day has no weekly alarm)
// and, when Weekly is active, makes DoNot the AlarmTime of that Weekly alarm on the fired date.
int RollOverFiredDay(AlarmTime fired);
