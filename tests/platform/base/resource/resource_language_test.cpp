// SPDX-License-Identifier: GPL-3.0-or-later
// The language of a resource: FindResourceW takes the user's interface language from the
// environment, falls back to English, and LoadStringW falls back string by string;
// FindResourceExW, EnumResourceNamesW and EnumResourceLanguagesW over a table of the test's own.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "tests/support/language_environment.h"

namespace {

// Checks which language version of a resource the lookups pick, given environment variables or an
// explicit language id. The table offers one dialog in four languages, one neutral, one in Spanish
// alone, and a string block in English and German; each dialog is a single letter naming its
// language, so the pick can be read off the result. Each environment is held by an object kept
// alive for the lookups made under it. In these ids the low ten bits are the language and the rest
// the region: 0x0416 and 0x0816 share 0x16, Portuguese.
constexpr WORD kEnUs = 0x0409, kDeDe = 0x0407, kPtBr = 0x0416, kFrCa = 0x0C0C, kEsEs = 0x0C0A;

// One byte each, naming their language, so a found resource says which one it is.
alignas(4) const BYTE kEn[] = {'e'}, kDe[] = {'d'}, kPt[] = {'p'}, kFr[] = {'f'}, kEs[] = {'s'},
                      kNeutral[] = {'n'};

// String block 21 (ids 320 to 335): English has 320 "One" and 321 "Two", German only 320.
alignas(4) const BYTE kEnglishStrings[] = {3, 0, 'O', 0, 'n', 0, 'e', 0, 3, 0, 'T', 0, 'w', 0, 'o',
                                           0, 0, 0,   0, 0,   0, 0,   0, 0, 0, 0,   0, 0,   0, 0,
                                           0, 0, 0,   0, 0,   0, 0,   0, 0, 0, 0,   0, 0,   0};
// Id 320 is in block 320 / 16 + 1 = 21, slot 0. Slot 1 has length 0, so German has the block but
// not string 321, and the fallback has to work per string.
alignas(4) const BYTE kGermanStrings[] = {4, 0, 'E', 0, 'i', 0, 'n', 0, 's', 0, 0, 0, 0, 0,
                                          0, 0, 0,   0, 0,   0, 0,   0, 0,   0, 0, 0, 0, 0,
                                          0, 0, 0,   0, 0,   0, 0,   0, 0,   0, 0, 0};

const alvora::ResourceEntry kEntries[] = {
    {5, nullptr, 200, nullptr, kEn, 1, kEnUs},
    {5, nullptr, 200, nullptr, kDe, 1, kDeDe},
    {5, nullptr, 200, nullptr, kPt, 1, kPtBr},
    {5, nullptr, 200, nullptr, kFr, 1, kFrCa},
    {5, nullptr, 201, nullptr, kNeutral, 1, 0},
    {5, nullptr, 202, nullptr, kEs, 1, kEsEs},
    {6, nullptr, 21, nullptr, kEnglishStrings, sizeof kEnglishStrings, kEnUs},
    {6, nullptr, 21, nullptr, kGermanStrings, sizeof kGermanStrings, kDeDe},
};
const alvora::ResourceTable kTable = {kEntries, sizeof kEntries / sizeof kEntries[0]};

class ResourceLanguage : public ::testing::Test {
 protected:
  void SetUp() override { alvora::RegisterResourceTable(&kTable); }
};

// '-' stands for nothing found, a character no entry holds.
char Found(WORD dialog) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(dialog), MAKEINTRESOURCEW(5));
  if (!found) return '-';
  return *static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
}

std::u16string String(UINT id) {
  WCHAR buffer[16] = {};
  LoadStringW(nullptr, id, buffer, 16);
  return buffer;
}

TEST_F(ResourceLanguage, FollowsTheEnvironmentAndFallsBackToEnglish) {
  // The search runs anew for each resource. With LANGUAGE es:pt_PT:de, dialog 200 has no Spanish
  // and takes the Brazilian Portuguese one, while string 320 has neither and goes on to German.
  // LC_ALL wins over LC_MESSAGES; an empty LANGUAGE counts as unset, and a locale of plain C makes
  // it ignored.
  struct Case {
    std::map<std::string, std::string> environment;
    char dialog_200, dialog_202;
    const char16_t* string_320;
  } cases[] = {
      {{}, 'e', 's', u"One"},
      {{{"LANG", "de_DE.UTF-8"}}, 'd', 's', u"Eins"},
      {{{"LANG", "de_CH.UTF-8"}}, 'd', 's', u"Eins"},  // the language without its region
      {{{"LANG", "pt_PT"}}, 'p', 's', u"One"},
      {{{"LANG", "fr_FR@euro"}}, 'f', 's', u"One"},
      {{{"LC_MESSAGES", "pt-BR"}}, 'p', 's', u"One"},
      {{{"LC_ALL", "de_DE"}, {"LC_MESSAGES", "pt_BR"}}, 'd', 's', u"Eins"},
      // LANGUAGE's first language that the resource has, each one by region then language.
      {{{"LANGUAGE", "es:pt_PT:de"}, {"LANG", "es_ES"}}, 'p', 's', u"Eins"},
      {{{"LANGUAGE", ""}, {"LANG", "de_DE"}}, 'd', 's', u"Eins"},
      {{{"LANGUAGE", "de"}, {"LANG", "C"}}, 'e', 's', u"One"},
      {{{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}}, 'd', 's', u"Eins"},  // C.UTF-8 is no C
      {{{"LANG", "ja_JP.UTF-8"}}, 'e', 's', u"One"},
      {{{"LANG", "xx"}}, 'e', 's', u"One"},
  };
  for (const Case& c : cases) {
    test_support::LanguageEnvironment environment(c.environment);
    SCOPED_TRACE(test_support::LanguageEnvironment::Describe(c.environment));
    EXPECT_EQ(Found(200), c.dialog_200);
    EXPECT_EQ(Found(201), 'n');           // a neutral resource serves every language
    EXPECT_EQ(Found(202), c.dialog_202);  // one in another language rather than none
    EXPECT_EQ(String(320), c.string_320);
    EXPECT_EQ(String(321), u"Two");  // missing in German: the English one
  }
}

TEST_F(ResourceLanguage, UserDefaultUiLanguage) {
  // The answer comes from the environment, not from the table: pt_PT keeps its own id though the
  // table has Brazilian alone. A language without region gives the bare language id, 0x000C for
  // fr, and C or an unknown one gives US English.
  const std::map<std::string, WORD> cases = {
      {"de_DE.UTF-8", 0x0407}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"es_ES", 0x0C0A},
      {"fr", 0x000C},          {"C", 0x0409},     {"xx_YY", 0x0409},
  };
  for (const auto& [lang, id] : cases) {
    test_support::LanguageEnvironment environment("LANG", lang);
    EXPECT_EQ(GetUserDefaultUILanguage(), id) << lang;
  }
}

TEST_F(ResourceLanguage, FindResourceExTakesOnlyTheLanguageAsked) {
  test_support::LanguageEnvironment environment("LANG", "de_DE");
  auto bytes = [](HRSRC found) {
    return found ? *static_cast<const char*>(LockResource(LoadResource(nullptr, found))) : '-';
  };
  // Type comes before name here, the reverse of FindResourceW. The language asked for wins over
  // the German environment.
  EXPECT_EQ(bytes(FindResourceExW(nullptr, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(200), kPtBr)),
            'p');
  // Language 0 leaves the choice to the environment, hence German.
  EXPECT_EQ(bytes(FindResourceExW(nullptr, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(200), 0)), 'd');
  SetLastError(0);
  // Dialog 200 exists but not in Spanish; 203 does not exist at all, so the two codes differ.
  EXPECT_EQ(FindResourceExW(nullptr, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(200), kEsEs), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_EQ(FindResourceExW(nullptr, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(203), kEnUs), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST_F(ResourceLanguage, EnumeratesEachNameOnceAndEveryLanguageOfOne) {
  std::vector<WORD> names;
  ASSERT_TRUE(EnumResourceNamesW(
      nullptr, MAKEINTRESOURCEW(5),
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
        // param carries the vector's address. The name is a number packed in a pointer, as the
        // dialogs of this table are all numbered; a text name could not be cast this way.
        reinterpret_cast<std::vector<WORD>*>(param)->push_back(
            static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&names)));
  // Four entries share 200 but give one call; a vector, unlike a set, would show a repeat.
  EXPECT_EQ(names, (std::vector<WORD>{200, 201, 202}));

  std::set<WORD> languages;
  ASSERT_TRUE(EnumResourceLanguagesW(
      nullptr, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(200),
      [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) -> BOOL {
        reinterpret_cast<std::set<WORD>*>(param)->insert(language);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&languages)));
  EXPECT_EQ(languages, (std::set<WORD>{kEnUs, kDeDe, kPtBr, kFrCa}));

  // A callback that answers FALSE ends the enumeration; an unknown type is an error.
  int calls = 0;
  // Three names exist, yet one call is made, and the stopped enumeration returns FALSE.
  EXPECT_FALSE(EnumResourceNamesW(
      nullptr, MAKEINTRESOURCEW(5),
      [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR param) -> BOOL {
        ++*reinterpret_cast<int*>(param);
        return FALSE;
      },
      reinterpret_cast<LONG_PTR>(&calls)));
  EXPECT_EQ(calls, 1);
  SetLastError(0);
  // No entry has type 9. The callback would answer TRUE, so the FALSE comes from the call itself.
  EXPECT_FALSE(EnumResourceNamesW(
      nullptr, MAKEINTRESOURCEW(9), [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR) -> BOOL { return TRUE; },
      0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

}  // namespace
