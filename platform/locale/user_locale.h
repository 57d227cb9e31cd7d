// SPDX-License-Identifier: GPL-3.0-or-later
// Platform-internal: the QLocale behind LOCALE_USER_DEFAULT, and the shared answer convention of
// the locale calls.
#pragma once

#include <QLocale>
#include <QString>

#include "platform/locale/locale.h"

namespace alvora::locale {

// The locale a locale number stands for; false (with ERROR_INVALID_PARAMETER set) for a number
// that names none.
bool ResolveLocale(LCID id, QLocale* out);

// "en_US.UTF-8@euro" -> QLocale("en_US"); "C", "POSIX" and "" -> the C locale.
QLocale LocaleFromName(const QString& name);

// Writes text with its terminator as the locale calls answer: units written (terminator
// included), the units needed for data_units 0, 0 with ERROR_INSUFFICIENT_BUFFER when it does not
// fit, 0 with ERROR_INVALID_PARAMETER for a null buffer with a size or a negative size.
int Answer(const QString& text, LPWSTR data, int data_units);

}  // namespace alvora::locale
