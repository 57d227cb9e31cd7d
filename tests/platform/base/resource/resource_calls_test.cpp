// SPDX-License-Identifier: GPL-3.0-or-later
// FindResourceW, LoadResource, SizeofResource and LoadStringW over a small table of the test's
// own, so every answer is known byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"

namespace {

// Looks up, measures, loads and reads resources from a table of five fixed entries and compares
// the answers with the arrays behind them. Data flows from a find call's handle to LoadResource
// and on to LockResource, which yields the bytes; strings are reached by id instead, through
// blocks of sixteen. The fixture registers the table and then sets the last error to a sentinel
// before each test, so a success can be shown to leave that value alone and a failure to replace
// it.
constexpr DWORD kSentinel = 0xDEADBEEF;

alignas(4) const BYTE kDialogBytes[] = {1, 2, 3, 4, 5};
alignas(4) const BYTE kWaveBytes[] = {'R', 'I', 'F', 'F'};
// An array cannot have zero elements, so the emptiness is stated by the entry's size of 0.
alignas(4) const BYTE kEmptyBytes[] = {0};

// String block 7 holds ids 96 to 111: 100 "Hello" (index 4), 101 "" (absent), 102 "Wörld".
alignas(4) const BYTE kStringBlock[] = {0, 0, 0,   0, 0,    0, 0,   0,                  // 96 to 99
                                        5, 0, 'H', 0, 'e',  0, 'l', 0, 'l', 0, 'o', 0,  // 100
                                        0, 0,                                           // 101
                                        5, 0, 'W', 0, 0xF6, 0, 'r', 0, 'l', 0, 'd', 0,  // 102
                                        0, 0, 0,   0, 0,    0, 0,   0, 0,   0, 0,   0,
                                        0, 0, 0,   0, 0,    0};  // 103 to 111
// Block 8 (112 to 127) claims a string longer than its bytes: it must not be read past its end.
alignas(4) const BYTE kBrokenBlock[] = {0, 0, 40, 0, 'x', 0};

// Each entry gives its type and name as a number or, if the pointer is not null, as text. String
// entries are numbered by block, not by string: id 100 is in block 100 / 16 + 1 = 7, slot 100 % 16
// = 4.
const alvora::ResourceEntry kEntries[] = {
    {5, nullptr, 103, nullptr, kDialogBytes, sizeof kDialogBytes},
    {0, u"WAVE", 0, u"DEFAULT", kWaveBytes, sizeof kWaveBytes},
    {0, u"CEUX", 0, u"EMPTY", kEmptyBytes, 0},
    {6, nullptr, 7, nullptr, kStringBlock, sizeof kStringBlock},
    {6, nullptr, 8, nullptr, kBrokenBlock, sizeof kBrokenBlock},
};
const alvora::ResourceTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0]};

class ResourceCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    alvora::RegisterResourceTable(&kTable);
    alvora::RegisterResourceTable(&kTable);  // a second registration changes nothing
    SetLastError(kSentinel);
  }
  HMODULE self = GetModuleHandleW(nullptr);
};

struct FindCase {
  const char* what;
  LPCWSTR name;
  LPCWSTR type;
  const BYTE* bytes;  // null: not found
  // Last error expected after the lookup; the sentinel stands for a success.
  DWORD error;
};

// A type without entries gives the type error, a known type without the name gives the name error.
// "#103" is read as the number 103, while "103" is a text name that no entry has.
TEST_F(ResourceCalls, FindsByNumberOrCaseInsensitiveNameAndTellsWhatIsMissing) {
  const FindCase cases[] = {
      {"numbers", MAKEINTRESOURCEW(103), RT_DIALOG, kDialogBytes, kSentinel},
      {"\"#\" numbers", u"#103", u"#5", kDialogBytes, kSentinel},
      {"names", u"DEFAULT", u"WAVE", kWaveBytes, kSentinel},
      {"names in any case", u"Default", u"wave", kWaveBytes, kSentinel},
      {"a name is not its number", u"103", RT_DIALOG, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"missing name", MAKEINTRESOURCEW(104), RT_DIALOG, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"name of another type", u"DEFAULT", u"CEUX", nullptr, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"missing type", MAKEINTRESOURCEW(103), RT_MENU, nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"missing named type", u"DEFAULT", u"WAV", nullptr, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const FindCase& c : cases) {
    SetLastError(kSentinel);
    HRSRC found = FindResourceW(nullptr, c.name, c.type);
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    if (!c.bytes) {
      EXPECT_EQ(found, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.what;
    EXPECT_EQ(FindResourceW(self, c.name, c.type), found) << c.what;
    HGLOBAL loaded = LoadResource(self, found);
    // Compares addresses: the bytes are the table's own, not a copy.
    EXPECT_EQ(LockResource(loaded), c.bytes) << c.what;
  }
}

TEST_F(ResourceCalls, SizesAndLoadsOnlyWhatItFound) {
  HRSRC wave = FindResourceW(self, u"DEFAULT", u"WAVE");
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(SizeofResource(self, wave), 4u);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, wave)), "RIFF", 4), 0);

  HRSRC empty = FindResourceW(self, u"EMPTY", u"CEUX");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SizeofResource(self, empty), 0u);
  EXPECT_NE(LoadResource(self, empty), nullptr);  // an empty resource still loads
  EXPECT_EQ(GetLastError(), kSentinel);

  int not_a_resource = 0;
  HRSRC bogus = reinterpret_cast<HRSRC>(&not_a_resource);
  EXPECT_EQ(LoadResource(self, bogus), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(kSentinel);
  EXPECT_EQ(SizeofResource(self, bogus), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST_F(ResourceCalls, OnlyTheExecutableHasResources) {
  static int another_module = 0;
  HMODULE other = reinterpret_cast<HMODULE>(&another_module);
  EXPECT_EQ(FindResourceW(other, u"DEFAULT", u"WAVE"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Found through the right module, so the refusal below can come from the other module alone.
  HRSRC wave = FindResourceW(self, u"DEFAULT", u"WAVE");
  SetLastError(kSentinel);
  EXPECT_EQ(LoadResource(other, wave), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(ResourceCalls, LoadStringCopiesCutsOrPointsAtTheText) {
  WCHAR buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(LoadStringW(self, 100, buffer, 16), 5);
  EXPECT_EQ(std::u16string(buffer), u"Hello");
  // Slot 6 is reached by stepping over the five characters of slot 4 and the zero length of slot
  // 5.
  EXPECT_EQ(LoadStringW(self, 102, buffer, 16), 5);
  EXPECT_EQ(std::u16string(buffer), u"W\u00f6rld");

  // Cut to the room there is, always terminated.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The room counts the terminator: 4 leaves three characters, and the fifth element stays
  // untouched. Room 1 leaves none, which is still no error.
  EXPECT_EQ(LoadStringW(self, 100, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Hel");
  EXPECT_EQ(buffer[4], u'#');
  EXPECT_EQ(LoadStringW(self, 100, buffer, 1), 0);
  EXPECT_EQ(buffer[0], 0);

  // Room 0: a pointer to the resource's own text, not terminated, and its whole length.
  const WCHAR* text = nullptr;
  // The buffer argument is here the address of the pointer to fill in, hence the cast.
  EXPECT_EQ(LoadStringW(self, 100, reinterpret_cast<LPWSTR>(&text), 0), 5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, 5), u"Hello");
  EXPECT_EQ(GetLastError(), kSentinel);
}

TEST_F(ResourceCalls, LoadStringReportsMissingStringsAndBadBlocks) {
  // Ids map to block id / 16 + 1: 200 falls in block 13, which the table lacks, and 113 in slot 1
  // of block 8, which claims 40 characters where one follows.
  struct Case {
    UINT id;
    const char* what;
  } cases[] = {{101, "an empty slot"},
               {96, "the first slot of a block"},
               {200, "a block that is absent"},
               {113, "a length past the block's end"},
               {0x10000, "an id beyond 16 bits"}};
  for (const Case& c : cases) {
    // Starts as '#', so the zero expected below must be written by the call even though it fails.
    WCHAR buffer[8] = {u'#', u'#'};
    SetLastError(kSentinel);
    EXPECT_EQ(LoadStringW(self, c.id, buffer, 8), 0) << c.what;
    EXPECT_EQ(buffer[0], 0) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND)) << c.what;
  }
  SetLastError(kSentinel);
  EXPECT_EQ(LoadStringW(self, 100, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
