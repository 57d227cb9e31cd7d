// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/base/text.h"

namespace {

// Exercises the wide-string calls of the platform layer on 16-bit units: formatting, number
// parsing, character classes, copying, comparing and UTF-8 conversion. Format runs wsprintfW into
// a local buffer, checks the returned length against the distance to the first null unit, and
// hands back a string that the formatting tests compare. Many expectations sit in small tables of
// input and result, so a new case is usually one more row.
std::u16string Format(LPCWSTR format, auto... args) {
  // Larger than the 1024 units that the truncation test expects as the limit, so a slight overrun
  // would still land inside the buffer and show up as a wrong size.
  WCHAR buffer[1100];
  // With filler instead of zeros, a terminator that was not written lets the measured size run on
  // past the returned length.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  int length = wsprintfW(buffer, format, args...);
  EXPECT_EQ(static_cast<size_t>(length), std::u16string(buffer).size());
  return buffer;
}

// A width counts the sign, so -42 under %05d gives -0042. An unknown conversion such as %q is
// copied through as text, and a null string prints as (null).
TEST(Wsprintf, FormatsTheConversionsTheProgramUses) {
  LPCWSTR folder = u"\\Storage Card";
  struct Case {
    std::u16string got, want;
  } cases[] = {
      {Format(u"Minute%hu", static_cast<unsigned short>(3)), u"Minute3"},
      {Format(u"Active%hu", 65536 + 6), u"Active6"},  // h keeps the low 16 bits
      {Format(u"%c%04u%s", u'B', 7u, folder), u"B0007\\Storage Card"},
      {Format(u"%d|%5d|%-5d|%05d", -42, 42, 42, -42), u"-42|   42|42   |-0042"},
      {Format(u"%x %X %lu %ld", 0xbeefu, 0xbeefu, 4000000000u, -7), u"beef BEEF 4000000000 -7"},
      {Format(u"%s%s%s", u"a", u"", u"c"), u"ac"},
      {Format(u"100%% %q"), u"100% %q"},
      {Format(u"<b>%s</b>", static_cast<LPCWSTR>(nullptr)), u"<b>(null)</b>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Of the 2000 units, 1023 survive and the terminator takes the 1024th.
TEST(Wsprintf, StopsAt1024UnitsWithTheTerminator) {
  std::u16string long_text(2000, u'x');
  std::u16string out = Format(u"%s", long_text.c_str());
  EXPECT_EQ(out.size(), 1023u);
}

// Leading white space and one sign are taken, and reading stops at the first other character, so
// "12:30" gives 12. Without digits the result is 0. 4294967297 is 2^32 + 1 and wraps to 1.
TEST(Wtol, ReadsASignedDecimalPrefix) {
  struct {
    LPCWSTR text;
    LONG want;
  } cases[] = {{u"42", 42}, {u"  -7x", -7}, {u"+15", 15},  {u"", 0},          {u"abc", 0},
               {u"007", 7}, {u"12:30", 12}, {u"\t\n9", 9}, {u"4294967297", 1}};
  for (const auto& c : cases) EXPECT_EQ(_wtol(c.text), c.want) << alvora::ToUtf8(c.text);
}

TEST(Iswctype, ClassifiesByTheMasksTheProgramPasses) {
  // Holds the digit bit 4 as well, so a character that passes kDigit passes this mask too.
  constexpr WORD kAlnum = 0x107;
  constexpr WORD kDigit = 4;
  struct {
    WCHAR c;
    bool alnum, digit;
  } cases[] = {{u'a', true, false},      {u'Z', true, false},      {u'5', true, true},
               {u' ', false, false},     {u':', false, false},     {u'-', false, false},
               {u'\u00e9', true, false}, {u'\u5348', true, false},  // a CJK ideograph is a letter
               {u'\u0663', true, false},  // Arabic-Indic three: kept by a trim, but not a digit
               {u'\xd800', false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(iswctype(c.c, kAlnum) != 0, c.alnum) << static_cast<int>(c.c);
    EXPECT_EQ(iswctype(c.c, kDigit) != 0, c.digit) << static_cast<int>(c.c);
  }
}

TEST(Strings, CopyAppendCompare) {
  WCHAR buffer[16] = {};
  lstrcpyW(buffer, u"Weekly");
  lstrcatW(buffer, u"\\");
  EXPECT_EQ(std::u16string(buffer), u"Weekly\\");
  // The count of 5 includes the terminator, which leaves room for four units.
  lstrcpynW(buffer, u"ThisWeekAndMore", 5);
  EXPECT_EQ(std::u16string(buffer), u"This");
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_LT(lstrcmpW(u"abc", u"abd"), 0);
  EXPECT_EQ(lstrcmpiW(u"QUICK\\", u"quick\\"), 0);
  EXPECT_EQ(lstrcmpiW(u"\u00c9t\u00e9", u"\u00e9T\u00c9"), 0);
  EXPECT_NE(lstrcmpiW(u"abc", u"abcd"), 0);
  LPCWSTR dotted = u"\\home\\ann\\.config\\alvora";
  // The dot of ".config" is the last one in the path and stands at index 10.
  EXPECT_EQ(wcsrchr(dotted, u'.'), dotted + 10);
  EXPECT_EQ(wcschr(dotted, u'x'), nullptr);
}

TEST(Utf8, RoundTripsAndReplacesWhatIsBroken) {
  const std::u16string text = u"Caf\u00e9 \u23f0 \U0001F600";
  EXPECT_EQ(alvora::FromUtf8(alvora::ToUtf8(text)), text);
  // A low surrogate on its own has no UTF-8 form and becomes U+FFFD, which is EF BF BD.
  EXPECT_EQ(alvora::ToUtf8(std::u16string(1, u'\xdc00')), "\xef\xbf\xbd");
  // The literal is split because "\xffb" would be read as one longer hex escape.
  EXPECT_EQ(alvora::FromUtf8("a\xff"
                             "b"),
            u"a\ufffdb");
  EXPECT_EQ(alvora::FromUtf8("\xe2\x82"), u"\ufffd\ufffd");  // cut in the middle of a sequence
}

// The one decoder, at each boundary of the form: what it takes and what it refuses.
TEST(Utf8, DecodesEachSequenceAtItsBoundaries) {
  struct Case {
    const char* bytes;
    size_t length;  // 0: no sequence starts there
    char32_t code;
  } const cases[] = {
      {"\x7f", 1, 0x7F},
      {"\xc2\x80", 2, 0x80},
      {"\xdf\xbf", 2, 0x7FF},
      {"\xe0\xa0\x80", 3, 0x800},
      {"\xed\x9f\xbf", 3, 0xD7FF},
      {"\xee\x80\x80", 3, 0xE000},
      {"\xef\xbf\xbf", 3, 0xFFFF},
      {"\xf0\x90\x80\x80", 4, 0x10000},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"\x80", 0, 0},                  // a continuation byte alone
      {"\xc0\x80", 0, 0},              // overlong NUL
      {"\xc1\xbf", 0, 0},              // overlong
      {"\xe0\x9f\xbf", 0, 0},          // overlong
      {"\xf0\x8f\xbf\xbf", 0, 0},      // overlong
      {"\xed\xa0\x80", 0, 0},          // a surrogate half
      {"\xed\xbf\xbf", 0, 0},          // a surrogate half
      {"\xf4\x90\x80\x80", 0, 0},      // past U+10FFFF
      {"\xf8\x88\x80\x80\x80", 0, 0},  // a five-byte form
      {"\xe2\x82", 0, 0},              // cut short
      {"\xe2\x28\xa1", 0, 0},          // a byte that does not continue
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    // Decoded where it starts inside a longer text, which the decoder must not read past.
    const std::string text = std::string("a") + c.bytes;
    char32_t code = 0xDEAD;
    EXPECT_EQ(alvora::DecodeUtf8(text, 1, &code), c.length);
    if (c.length) {
      EXPECT_EQ(code, c.code);
      std::string again;
      alvora::AppendUtf8(code, &again);
      EXPECT_EQ(again, c.bytes);
    }
  }
}

}  // namespace
