// SPDX-License-Identifier: GPL-3.0-or-later
// CompareStringW over the locale's collation (ICU through QCollator).
#include <QCollator>
#include <memory>

#include "platform/locale/locale.h"
#include "platform/locale/user_locale.h"

namespace {

// A collator is costly to open; the program compares many short texts under one locale.
struct CachedCollator {
  QLocale locale = QLocale::c();
  DWORD flags = 0;
  std::unique_ptr<QCollator> collator;
};
// One per thread, so threads neither share nor lock a collator; only the last locale and flags are
// remembered.
thread_local CachedCollator cached;

// The reference holds until the next call on this thread with another locale or other flags, which
// replaces the collator.
QCollator& CollatorFor(const QLocale& locale, DWORD flags) {
  if (!cached.collator || cached.locale != locale || cached.flags != flags) {
    cached.collator = std::make_unique<QCollator>(locale);
    cached.collator->setCaseSensitivity((flags & NORM_IGNORECASE) ? Qt::CaseInsensitive
                                                                  : Qt::CaseSensitive);
    cached.collator->setIgnorePunctuation(flags & NORM_IGNORESYMBOLS);
    cached.locale = locale;
    cached.flags = flags;
  }
  return *cached.collator;
}

// A count of 0 or more is taken as it stands, so such a text needs no terminator.
qsizetype Length(LPCWSTR text, int count) {
  if (count >= 0) return count;
  qsizetype n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

int CompareStringW(LCID id, DWORD flags, LPCWSTR text1, int count1, LPCWSTR text2, int count2) {
  QLocale locale;
  if (!alvora::locale::ResolveLocale(id, &locale)) return 0;
  if (!text1 || !text2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~(NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const QStringView a(text1, Length(text1, count1));
  const QStringView b(text2, Length(text2, count2));
  int order;
  if (flags & NORM_IGNORENONSPACE) {
    // Accents count for nothing: compare the texts with their combining marks removed.
    auto strip = [](QStringView text) {
      // Decomposition splits an accented letter such as é into e and a combining accent; the loop
      // drops the accent and leaves e. Without it, a precomposed é would pass through whole.
      QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
      QString out;
      for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out += c;
      return out;
    };
    order = CollatorFor(locale, flags).compare(strip(a), strip(b));
  } else {
    order = CollatorFor(locale, flags).compare(a, b);
  }
  // The collator's answer matters only by its sign. Mapping it to 1, 2 or 3 leaves 0 free to mean
  // failure; callers subtract 2 to get a signed order.
  return order < 0 ? CSTR_LESS_THAN : (order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL);
}
