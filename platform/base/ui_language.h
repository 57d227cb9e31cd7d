// SPDX-License-Identifier: GPL-3.0-or-later
// The user's interface language: which language the resources are looked up in. It comes from the
// desktop's environment as gettext reads it: LANGUAGE, a colon-separated list of preferences,
// unless the messages locale (LC_ALL, else LC_MESSAGES, else LANG) is C or POSIX (C.UTF-8 is
// not), which asks for the untranslated program; without LANGUAGE, the messages locale alone. A
// language the platform has no number for is passed over, so "sv:de" asks for German.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

typedef WORD LANGID;

#define MAKELANGID(primary, sub) (static_cast<WORD>((static_cast<WORD>(sub) << 10) | (primary)))
#define PRIMARYLANGID(id) (static_cast<WORD>(id) & 0x3FF)
#define SUBLANGID(id) (static_cast<WORD>(id) >> 10)

#define LANG_NEUTRAL 0x00
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0A
#define LANG_FRENCH 0x0C
#define LANG_PORTUGUESE 0x16
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_ENGLISH_UK 0x02
#define SUBLANG_GERMAN 0x01
#define SUBLANG_FRENCH 0x01
#define SUBLANG_SPANISH_MODERN 0x03
#define SUBLANG_PORTUGUESE_BRAZILIAN 0x01
#define SUBLANG_PORTUGUESE 0x02

// The first of the user's interface languages; US English when the environment names none the
// platform knows (or the C locale). A language without a region has SUBLANG_NEUTRAL.
LANGID GetUserDefaultUILanguage();

namespace alvora {

// "pt_BR.UTF-8", "pt-BR", "de", "de_DE@euro" -> the language's number; 0 for a name the platform
// has no number for, and for C and POSIX.
LANGID LanguageFromName(const char* name);

// The POSIX name of a language number: "pt_BR", "de_DE", "fr" for one without a region; empty
// for a number the platform has no name for.
std::string LanguageTag(LANGID language);

// The language the executable's texts are shown in: that of the string table FindResourceW
// chooses for the user (resource.h). US English when there is no string table. Leaves the
// thread's last error as it was.
LANGID ShownLanguage();

// Every interface language of the user in the order of preference, as the header above describes;
// empty for the C locale or when nothing is set. Read from the environment at each call (a test
// sets it), the parse of the same values kept.
std::vector<LANGID> UserUiLanguages();

}  // namespace alvora
