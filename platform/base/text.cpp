// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/text.h"

#include <clocale>
#include <cstdarg>
#include <cwctype>

#include <locale.h>

namespace {

// Classification beyond ASCII follows the C library's Unicode tables, independent of the user's
// locale settings, so that the program behaves the same whatever LANG says.
locale_t UnicodeLocale() {
  // Built on the first call, once even if several threads arrive together, and kept for the life
  // of the process.
  static locale_t locale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // Where C.UTF-8 is missing, the "C" locale stands in: characters beyond ASCII then lose their
    // case mapping, and the ranges listed in iswctype still count as letters.
    return made ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

// Either half of a surrogate pair. The functions here see one unit at a time, so a half has no
// class or case of its own.
bool IsSurrogate(WCHAR c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

}  // namespace

// Answers the bits of mask that hold for c, not just 1, so a caller can ask several questions at
// once: 'A' with _UPPER | _HEX gives both bits, 'G' only _UPPER. ASCII is decided here without the
// locale; bit 0x0100 stands for a letter of either case.
int iswctype(WCHAR c, WORD mask) {
  int result = 0;
  if (c < 0x80) {
    const unsigned char a = static_cast<unsigned char>(c);
    if ((mask & _UPPER) && a >= 'A' && a <= 'Z') result |= _UPPER;
    if ((mask & _LOWER) && a >= 'a' && a <= 'z') result |= _LOWER;
    if ((mask & _DIGIT) && a >= '0' && a <= '9') result |= _DIGIT;
    if ((mask & _SPACE) && (a == ' ' || (a >= '\t' && a <= '\r'))) result |= _SPACE;
    if ((mask & _PUNCT) && a > ' ' && a < 0x7f &&
        !((a >= '0' && a <= '9') || (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z')))
      result |= _PUNCT;
    if ((mask & _CONTROL) && (a < ' ' || a == 0x7f)) result |= _CONTROL;
    if ((mask & _BLANK) && (a == ' ' || a == '\t')) result |= _BLANK;
    if ((mask & _HEX) &&
        ((a >= '0' && a <= '9') || (a >= 'A' && a <= 'F') || (a >= 'a' && a <= 'f')))
      result |= _HEX;
    if ((mask & 0x0100) && ((a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z'))) result |= 0x0100;
    return result;
  }
  if (IsSurrogate(c)) return 0;
  const wint_t w = c;
  locale_t loc = UnicodeLocale();
  // CJK ideographs and other letters without case count as alphabetic, as in Unicode; glibc's
  // alpha class leaves some of them out.
  const bool letter_like = iswalpha_l(w, loc) || (c >= 0x3400 && c <= 0x9FFF) ||
                           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                           (c >= 0x3040 && c <= 0x30FF);
  // _DIGIT and _HEX are not tested from here on: only the ASCII digits and hex letters ever have
  // them.
  if ((mask & _UPPER) && iswupper_l(w, loc)) result |= _UPPER;
  if ((mask & _LOWER) && iswlower_l(w, loc)) result |= _LOWER;
  if ((mask & _SPACE) && iswspace_l(w, loc)) result |= _SPACE;
  if ((mask & _PUNCT) && iswpunct_l(w, loc)) result |= _PUNCT;
  if ((mask & _CONTROL) && iswcntrl_l(w, loc)) result |= _CONTROL;
  if ((mask & _BLANK) && iswblank_l(w, loc)) result |= _BLANK;
  if ((mask & 0x0100) && letter_like) result |= 0x0100;
  return result;
}

// Reads leading white space, one optional sign and then digits up to the first other character; no
// digits, or a null pointer, give 0.
LONG _wtol(LPCWSTR text) {
  if (!text) return 0;
  while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
  bool negative = false;
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  // Unsigned arithmetic makes a number that is too long wrap modulo 2^32 instead of overflowing a
  // signed type: "4294967297" gives 1. Negating in unsigned also lets "-2147483648" through
  // intact.
  uint32_t value = 0;
  while (*text >= u'0' && *text <= u'9')
    value = value * 10u + static_cast<uint32_t>(*text++ - u'0');
  return static_cast<LONG>(negative ? 0u - value : value);
}

namespace {

constexpr int kFormatLimit = 1024;  // units, with the terminator

// The output of one wsprintfW call. The buffer's real size is not known here, so the caller must
// give room for the whole result, at most kFormatLimit units.
struct Output {
  LPWSTR buffer;
  int length = 0;
  void Put(WCHAR c) {
    // Units past the limit are dropped silently. length thus stops at 1023, which leaves the place
    // for the terminator.
    if (length < kFormatLimit - 1) buffer[length++] = c;
  }
};

// Pads body to at least width units; a longer body is written whole, never cut.
void PutPadded(Output& out, const std::u16string& body, int width, bool left, WCHAR pad) {
  int fill = width - static_cast<int>(body.size());
  // Zeros go between the minus sign and the digits: -5 with width 4 becomes "-005", not "00-5".
  if (!left && pad == u'0' && fill > 0 && !body.empty() && body[0] == u'-') {
    out.Put(u'-');
    for (; fill > 0; --fill) out.Put(u'0');
    for (size_t i = 1; i < body.size(); ++i) out.Put(body[i]);
    return;
  }
  if (!left)
    for (; fill > 0; --fill) out.Put(pad);
  for (WCHAR c : body) out.Put(c);
  if (left)
    for (; fill > 0; --fill) out.Put(u' ');
}

std::u16string Digits(uint64_t value, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string text;
  // The test comes after the first digit, so that 0 gives "0" and not an empty text.
  do {
    text.insert(text.begin(), static_cast<WCHAR>(digits[value % base]));
    value /= base;
  } while (value);
  return text;
}

}  // namespace

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  Output out{buffer};
  for (const WCHAR* p = format; *p; ++p) {
    if (*p != u'%') {
      out.Put(*p);
      continue;
    }
    const WCHAR* start = p++;
    bool left = false;
    WCHAR pad = u' ';
    // The flags may come in any order and repeat; a 0 here is a flag, while one after the first
    // width digit belongs to the width.
    for (; *p == u'-' || *p == u'0'; ++p) {
      if (*p == u'-')
        left = true;
      else
        pad = u'0';
    }
    int width = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) width = width * 10 + (*p - u'0');
    char size = 0;
    if (*p == u'h' || *p == u'l') size = static_cast<char>(*p++);
    // The minus flag overrides the zero flag, since zeros after a number would change its value.
    if (left) pad = u' ';
    switch (*p) {
      case u'%':
        out.Put(u'%');
        break;
      case u'd':
      case u'i': {
        // 'l' names a LONG, which is 32 bits here, so it is read as an int like the rest.
        long value = va_arg(args, int);
        // The argument was widened to int on its way through the variable arguments; h cuts it
        // back to 16 bits, so 65535 prints as -1 with %hd.
        if (size == 'h') value = static_cast<short>(value);
        // The magnitude is taken in unsigned 64-bit arithmetic, which has room for the lowest
        // value too: -2147483648 gives the digits 2147483648.
        std::u16string body =
            Digits(value < 0 ? 0ull - static_cast<uint64_t>(value) : value, 10, false);
        if (value < 0) body.insert(body.begin(), u'-');
        PutPadded(out, body, width, left, pad);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        unsigned long value = va_arg(args, unsigned);
        if (size == 'h') value = static_cast<unsigned short>(value);
        PutPadded(out, Digits(value, *p == u'u' ? 10 : 16, *p == u'X'), width, left, pad);
        break;
      }
      case u'c': {
        std::u16string body(1, static_cast<WCHAR>(va_arg(args, int)));
        // Characters and strings are padded with spaces even when the zero flag was given.
        PutPadded(out, body, width, left, u' ');
        break;
      }
      case u's': {
        LPCWSTR text = va_arg(args, LPCWSTR);
        std::u16string body = text ? std::u16string(text) : std::u16string(u"(null)");
        PutPadded(out, body, width, left, u' ');
        break;
      }
      default:
        // Not a conversion this layer knows: the text stands as written.
        for (const WCHAR* q = start; q <= p && *q; ++q) out.Put(*q);
        // The format ended inside a conversion, as in "100%". Stepping back lets the loop's ++p
        // land on the terminator again rather than pass it.
        if (!*p) --p;
        break;
    }
  }
  va_end(args);
  buffer[out.length] = 0;
  return out.length;
}

size_t wcslen(LPCWSTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Unlike wcslen, accepts a null pointer, which counts as empty.
int lstrlenW(LPCWSTR text) {
  return text ? static_cast<int>(wcslen(text)) : 0;
}

LPWSTR wcscpy(LPWSTR dest, LPCWSTR src) {
  LPWSTR d = dest;
  while ((*d++ = *src++)) {
  }
  return dest;
}

LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR src) {
  return wcscpy(dest, src);
}

// Fills exactly count units: a short src is followed by zeros, but one of count units or more
// leaves dest without a terminator.
LPWSTR wcsncpy(LPWSTR dest, LPCWSTR src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i]; ++i) dest[i] = src[i];
  for (; i < count; ++i) dest[i] = 0;
  return dest;
}

// Terminates dest whenever max_units is positive, cutting src if need be: "abcd" with max_units 3
// gives "ab". With 0 or less, dest is left untouched.
LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int max_units) {
  if (max_units <= 0) return dest;
  int i = 0;
  for (; i < max_units - 1 && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return dest;
}

// dest must already be terminated and have room for both texts and one terminator.
LPWSTR wcscat(LPWSTR dest, LPCWSTR src) {
  wcscpy(dest + wcslen(dest), src);
  return dest;
}

LPWSTR lstrcatW(LPWSTR dest, LPCWSTR src) {
  return wcscat(dest, src);
}

// Orders by the value of the UTF-16 units, not by any language's alphabet.
int wcscmp(LPCWSTR a, LPCWSTR b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  return wcscmp(a, b);
}

WCHAR towlower(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t lower = towlower_l(c, UnicodeLocale());
  // A mapping that does not fit one unit is refused and the character stays as it is.
  return lower <= 0xFFFF ? static_cast<WCHAR>(lower) : c;
}

WCHAR towupper(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t upper = towupper_l(c, UnicodeLocale());
  return upper <= 0xFFFF ? static_cast<WCHAR>(upper) : c;
}

// Both sides are compared in lower case, which also decides the order: "_" (0x5F) comes before "A"
// (taken as 0x61), though wcscmp puts it after.
int _wcsicmp(LPCWSTR a, LPCWSTR b) {
  for (;; ++a, ++b) {
    WCHAR x = towlower(*a);
    WCHAR y = towlower(*b);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  return _wcsicmp(a, b);
}

const WCHAR* wcschr(LPCWSTR text, WCHAR c) {
  for (;; ++text) {
    // The match is tested before the end, so looking for 0 finds the terminator; wcsrchr does the
    // same.
    if (*text == c) return text;
    if (!*text) return nullptr;
  }
}

const WCHAR* wcsrchr(LPCWSTR text, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++text) {
    if (*text == c) found = text;
    if (!*text) return found;
  }
}

namespace alvora {

// Decodes the character starting at byte at, which must be below text.size(). Answers the bytes
// used, or 0 for a malformed sequence, with code then left unset. E2 82 AC: the lead gives 2, then
// 2 << 6 | 0x02 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC, and the answer is 3.
size_t DecodeUtf8(const std::string& text, size_t at, char32_t* code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // Keeps the loop below within the text when a sequence is cut off at its end.
  if (length > text.size() - at) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  // least refuses a character spelled with more bytes than it needs: C0 80 decodes to 0, below
  // 0x80.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

// Does not check code: the caller must keep out surrogates and values above 0x10FFFF, as ToUtf8
// does.
void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a pair, ten bits from each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra step of i then skips the second half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A half without its partner becomes the replacement character, since UTF-8 has no form for
      // it.
      cp = 0xFFFD;
    }
    AppendUtf8(cp, &out);
  }
  return out;
}

std::string ToUtf8(LPCWSTR text) {
  return text ? ToUtf8(std::u16string(text)) : std::string();
}

std::u16string FromUtf8(const std::string& text) {
  std::u16string out;
  // Enough for any input: no sequence yields more units than it has bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t length = DecodeUtf8(text, i, &cp);
    if (length == 0) {
      out += static_cast<char16_t>(0xFFFD);
      // Moves on by a single byte, so decoding picks up at the next good lead byte; a cut-off E2
      // 82 gives two replacement characters.
      ++i;
      continue;
    }
    i += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace alvora
