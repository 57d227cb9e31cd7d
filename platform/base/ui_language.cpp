// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/ui_language.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Turns locale names from the environment into language numbers and back, using one table for both
// directions. UserUiLanguages picks the variables that count, Parse makes them a list in order of
// preference without duplicates, and GetUserDefaultUILanguage takes its front or falls back to US
// English. The last list is kept in static variables under a mutex, together with the two texts it
// was parsed from, and is rebuilt when either text differs.
struct Region {
  const char* code;
  WORD sub;
};

// The languages with a number here: those the program ships and the desktop's common ones, so
// that GetUserDefaultUILanguage names a language it does not ship too. Regions without an entry
// give SUBLANG_NEUTRAL: the language matches by its primary number alone.
struct Language {
  const char* code;
  WORD primary;
  // Unused places are zero-filled, so their code is null and has to be tested before it is
  // compared. A sixth region needs a larger array.
  Region regions[5];
};

// Both searches stop at the first match, so a code or primary number entered twice would hide the
// later row.
constexpr Language kLanguages[] = {
    {"en", LANG_ENGLISH, {{"US", 0x01}, {"GB", 0x02}, {"AU", 0x03}, {"CA", 0x04}, {"NZ", 0x05}}},
    {"de", LANG_GERMAN, {{"DE", 0x01}, {"CH", 0x02}, {"AT", 0x03}, {"LU", 0x04}, {"LI", 0x05}}},
    {"fr", LANG_FRENCH, {{"FR", 0x01}, {"BE", 0x02}, {"CA", 0x03}, {"CH", 0x04}, {"LU", 0x05}}},
    {"es", LANG_SPANISH, {{"ES", 0x03}, {"MX", 0x02}, {"GT", 0x04}, {"CR", 0x05}, {"AR", 0x0B}}},
    {"pt", LANG_PORTUGUESE, {{"BR", 0x01}, {"PT", 0x02}}},
    {"it", 0x10, {{"IT", 0x01}, {"CH", 0x02}}},
    {"nl", 0x13, {{"NL", 0x01}, {"BE", 0x02}}},
    {"sv", 0x1D, {{"SE", 0x01}, {"FI", 0x02}}},
    {"da", 0x06, {{"DK", 0x01}}},
    {"nb", 0x14, {{"NO", 0x01}}},
    {"fi", 0x0B, {{"FI", 0x01}}},
    {"pl", 0x15, {{"PL", 0x01}}},
    {"cs", 0x05, {{"CZ", 0x01}}},
    {"ru", 0x19, {{"RU", 0x01}}},
    {"tr", 0x1F, {{"TR", 0x01}}},
    {"ja", 0x11, {{"JP", 0x01}}},
    {"ko", 0x12, {{"KR", 0x01}}},
    {"zh", 0x04, {{"TW", 0x01}, {"CN", 0x02}, {"HK", 0x03}, {"SG", 0x04}}},
};

// An empty variable counts as unset, so an empty LC_ALL lets LC_MESSAGES decide.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

bool IsCLocale(const char* name) {
  return std::strcmp(name, "C") == 0 || std::strncmp(name, "C.", 2) == 0 ||
         std::strcmp(name, "POSIX") == 0;
}

std::vector<LANGID> Parse(const std::string& language, const std::string& messages) {
  std::vector<LANGID> list;
  auto add = [&list](const std::string& name) {
    LANGID id = alvora::LanguageFromName(name.c_str());
    if (id == 0) return;
    // The first mention keeps its place. "de_DE:de:de_DE" gives two entries, as "de" alone is a
    // different number from "de_DE".
    for (LANGID known : list) {
      if (known == id) return;
    }
    list.push_back(id);
  };
  // As gettext does: only the plain C locale turns LANGUAGE off; C.UTF-8 does not.
  if (messages == "C" || messages == "POSIX") return list;
  if (language.empty()) {
    add(messages);
    return list;
  }
  size_t start = 0;
  // For "sv:de" the pieces start at 0 and 3, and the next start, 6, ends the loop. Empty pieces,
  // as from a doubled or trailing colon, give 0 and are dropped by add.
  while (start <= language.size()) {
    size_t end = language.find(':', start);
    if (end == std::string::npos) end = language.size();
    add(language.substr(start, end - start));
    start = end + 1;
  }
  return list;
}

}  // namespace

namespace alvora {

LANGID LanguageFromName(const char* name) {
  if (!name || !*name || IsCLocale(name)) return 0;
  std::string code;
  const char* p = name;
  // Reading stops at the first character that is no letter, which leaves out suffixes such as
  // ".UTF-8" and "@euro". The cast is needed because isalpha is undefined for negative char
  // values.
  while (std::isalpha(static_cast<unsigned char>(*p)))
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(*p++)));
  std::string region;
  if (*p == '_' || *p == '-') {
    ++p;
    while (std::isalpha(static_cast<unsigned char>(*p)))
      region += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
  }
  for (const Language& language : kLanguages) {
    if (code != language.code) continue;
    for (const Region& r : language.regions) {
      // "pt_BR" gives 0x16 with 1 shifted left by ten bits, 0x416.
      if (r.code && region == r.code) return MAKELANGID(language.primary, r.sub);
    }
    // A missing or unlisted region still yields the language: "es_419" has no letters after the
    // separator and becomes plain Spanish.
    return MAKELANGID(language.primary, SUBLANG_NEUTRAL);
  }
  return 0;
}

std::string LanguageTag(LANGID language) {
  for (const Language& known : kLanguages) {
    if (known.primary != PRIMARYLANGID(language)) continue;
    for (const Region& r : known.regions) {
      if (r.code && r.sub == SUBLANGID(language)) return std::string(known.code) + "_" + r.code;
    }
    // A region number without an entry falls back to the bare language code, so the tag may be
    // less exact than the number.
    return known.code;
  }
  return std::string();
}

std::vector<LANGID> UserUiLanguages() {
  const char* language = Environment("LANGUAGE");
  // The first variable that is set decides alone, even if it names a locale unknown here; the
  // later ones are then not consulted.
  const char* messages = Environment("LC_ALL");
  if (!messages) messages = Environment("LC_MESSAGES");
  if (!messages) messages = Environment("LANG");
  // Every resource lookup asks; the environment seldom changes, so the last parse is kept.
  static std::mutex lock;
  // Copies of the texts, not the pointers from getenv, whose contents may change when the
  // environment does.
  static std::string last_language, last_messages;
  static std::vector<LANGID> last;
  static bool parsed = false;
  std::string language_text = language ? language : "";
  std::string messages_text = messages ? messages : "";
  std::lock_guard<std::mutex> guard(lock);
  if (!parsed || language_text != last_language || messages_text != last_messages) {
    last = Parse(language_text, messages_text);
    last_language = language_text;
    last_messages = messages_text;
    parsed = true;
  }
  // The caller's copy is made while the lock is still held, so another thread cannot replace the
  // list during copying.
  return last;
}

}  // namespace alvora

LANGID GetUserDefaultUILanguage() {
  std::vector<LANGID> languages = alvora::UserUiLanguages();
  return languages.empty() ? MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) : languages.front();
}
