// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-16 text helpers in the platform's names. WCHAR is char16_t; literals are u"...".
#pragma once

#include <string>

#include "platform/base/types.h"

// Character classes for iswctype, with their customary values.
#define _UPPER 0x0001
#define _LOWER 0x0002
#define _DIGIT 0x0004
#define _SPACE 0x0008
#define _PUNCT 0x0010
#define _CONTROL 0x0020
#define _BLANK 0x0040
#define _HEX 0x0080
#define _ALPHA (0x0100 | _UPPER | _LOWER)

// Nonzero when the character belongs to any class of the mask. Classes follow Unicode (a letter
// of any script is alphabetic; only ASCII 0-9 are digits, as the platform's C library has it).
int iswctype(WCHAR c, WORD mask);

// Leading white space, an optional sign, then decimal digits; stops at the first other character.
// No digits gives 0; a value beyond 32 bits wraps as the platform's does.
LONG _wtol(LPCWSTR text);

// The formats the program uses: %d %i %u %x %X %c %s (a WCHAR string) %% with the flags '-' and
// '0', a width, and the size prefixes h and l. Writes at most 1024 units with the terminator, as
// the platform does, and answers the units written without it. An unknown conversion is copied
// through as text.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);

int lstrlenW(LPCWSTR text);
LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src);
LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int max_units);  // max_units includes the terminator
LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
// Case-insensitive by Unicode simple case folding.
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

size_t wcslen(LPCWSTR text);
LPWSTR wcscpy(LPWSTR dest, LPCWSTR src);
LPWSTR wcsncpy(LPWSTR dest, LPCWSTR src, size_t count);
LPWSTR wcscat(LPWSTR dest, LPCWSTR src);
int wcscmp(LPCWSTR a, LPCWSTR b);
int _wcsicmp(LPCWSTR a, LPCWSTR b);
const WCHAR* wcschr(LPCWSTR text, WCHAR c);
const WCHAR* wcsrchr(LPCWSTR text, WCHAR c);
WCHAR towlower(WCHAR c);
WCHAR towupper(WCHAR c);

namespace alvora {
// For platform/ and tools/: conversions at the boundary. Unpaired surrogates and invalid UTF-8
// become U+FFFD.
std::string ToUtf8(LPCWSTR text);
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);

// The one UTF-8 decoder: the bytes of the sequence that starts at text[at] (1 to 4), with its code
// point in *code; 0 when none does (a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate half, anything past U+10FFFF). at must be inside text.
size_t DecodeUtf8(const std::string& text, size_t at, char32_t* code);
// The one encoder: a code point up to U+10FFFF appended as UTF-8.
void AppendUtf8(char32_t code, std::string* out);
}  // namespace alvora
