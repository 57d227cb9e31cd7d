// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/locale/user_locale.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Turns a locale number into a QLocale and hands finished text back to callers. The name comes
// from the override when one is set, else from the environment, and is compared with the cached
// one on each lookup, so a change takes effect at the next ResolveLocale. The override is shared
// under override_lock; the cache belongs to one thread and needs no lock.
std::mutex override_lock;
bool override_set = false;
std::string override_name;

// Building a QLocale from a name looks it up in Qt's tables; the environment rarely changes, so
// the last answer is kept for the same name.
struct Cached {
  std::string name;
  QLocale locale = QLocale::c();
  bool valid = false;
};
thread_local Cached cached;

std::string EnvironmentName() {
  // The first variable that is not empty wins: an empty LC_ALL with LANG=de_DE gives de_DE.
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return std::string();
}

}  // namespace

namespace alvora {
void SetLocaleOverride(const char* name) {
  std::lock_guard<std::mutex> guard(override_lock);
  // Null removes the override, while "" is an override of its own and leads to the C locale.
  override_set = name != nullptr;
  override_name = name ? name : "";
}
}  // namespace alvora

namespace alvora::locale {

QLocale LocaleFromName(const QString& name) {
  QString base = name;
  for (qsizetype i = 0; i < base.size(); ++i) {
    if (base.at(i) == u'.' || base.at(i) == u'@') {
      base.truncate(i);
      break;
    }
  }
  if (base.isEmpty() || base == u"C" || base == u"POSIX") return QLocale::c();
  return QLocale(base);
}

bool ResolveLocale(LCID id, QLocale* out) {
  switch (id) {
    case LOCALE_INVARIANT:
      *out = QLocale::c();
      return true;
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
  }
  std::string name;
  {
    std::lock_guard<std::mutex> guard(override_lock);
    name = override_set ? override_name : EnvironmentName();
  }
  if (!cached.valid || cached.name != name) {
    cached.locale = LocaleFromName(QString::fromStdString(name));
    cached.name = name;
    cached.valid = true;
  }
  *out = cached.locale;
  return true;
}

int Answer(const QString& text, LPWSTR data, int data_units) {
  // The terminator counts: "12:05" needs 6 units, and with 5 nothing is written.
  const int needed = static_cast<int>(text.size()) + 1;
  if (data_units < 0 || (data_units > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Tested after the argument check, which lets a null buffer through when the size is 0.
  if (data_units == 0) return needed;
  if (needed > data_units) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (qsizetype i = 0; i < text.size(); ++i) data[i] = text.at(i).unicode();
  data[text.size()] = 0;
  return needed;
}

}  // namespace alvora::locale
