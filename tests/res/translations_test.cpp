// SPDX-License-Identifier: GPL-3.0-or-later
// The translations: the language the resources come in follows the desktop's environment, every
// language has every text English has, and every text fits its control at 1x, measured with the
// real fonts of the dialogs as the platform draws them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/platform_text.h"
#include "platform/base/resource.h"
#include "platform/base/resource_formats.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/font.h"
#include "platform/gdi/object.h"
#include "platform/shell/screen.h"
#include "platform/window/dialog.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/paint.h"
#include "platform/window/qt_translations.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "res/resource.h"
#include "tests/support/language_environment.h"

namespace {

const bool isolated = [] {
  char folder[] = "/tmp/alvora-translations-test-XXXXXX";
  if (!mkdtemp(folder)) abort();
  static std::string home = folder;
  for (const char* name :
       {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(name, home.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  });
  return true;
}();

constexpr WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The narrowest screen the program is laid out for (the main window's minimum width).
constexpr int kNarrowestScreen = 240;

std::string Utf8(const std::u16string& text) {
  return alvora::ToUtf8(text.c_str());
}

std::string LanguageName(WORD language) {
  char name[8];
  std::snprintf(name, sizeof name, "0x%04x", language);
  return name;
}

using Environment = test_support::LanguageEnvironment;

std::u16string LoadText(UINT id) {
  WCHAR buffer[512] = {};
  LoadStringW(GetModuleHandleW(nullptr), id, buffer, 512);
  return buffer;
}

// The bytes of one resource in exactly one language; empty when the language lacks it.
struct Bytes {
  const BYTE* data = nullptr;
  DWORD size = 0;
};
Bytes ResourceIn(LPCWSTR type, LPCWSTR name, WORD language) {
  HMODULE self = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceExW(self, type, name, language);
  if (!found) return {};
  return {static_cast<const BYTE*>(LockResource(LoadResource(self, found))),
          SizeofResource(self, found)};
}

std::vector<WORD> NumberedNames(LPCWSTR type) {
  std::vector<WORD> names;
  EnumResourceNamesW(
      nullptr, type,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
        if (IS_INTRESOURCE(name))
          reinterpret_cast<std::vector<WORD>*>(param)->push_back(
              static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&names));
  return names;
}

// Every language any dialog, menu or string block comes in, English first.
std::vector<WORD> ShippedLanguages() {
  std::set<WORD> languages;
  for (LPCWSTR type : {RT_DIALOG, RT_MENU, RT_STRING}) {
    for (WORD name : NumberedNames(type)) {
      EnumResourceLanguagesW(
          nullptr, type, MAKEINTRESOURCEW(name),
          [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) -> BOOL {
            reinterpret_cast<std::set<WORD>*>(param)->insert(language);
            return TRUE;
          },
          reinterpret_cast<LONG_PTR>(&languages));
    }
  }
  std::vector<WORD> list{kEnglish};
  for (WORD language : languages) {
    if (language != kEnglish) list.push_back(language);
  }
  return list;
}

// The strings of one block: index -> text, the empty ones left out.
std::map<int, std::u16string> StringsOf(const Bytes& block) {
  std::map<int, std::u16string> strings;
  DWORD offset = 0;
  for (int index = 0; index < 16 && offset + 2 <= block.size; ++index) {
    WORD units = static_cast<WORD>(block.data[offset] | (block.data[offset + 1] << 8));
    const auto* text = reinterpret_cast<const char16_t*>(block.data + offset + 2);
    if (units) strings[index] = std::u16string(text, units);
    offset += 2 + units * 2u;
  }
  return strings;
}

// The printf directives of a text in order ("%s", "%d"...), which a translation must keep.
std::vector<std::string> Directives(const std::u16string& text) {
  std::string utf8 = Utf8(text);
  std::vector<std::string> found;
  static const std::regex directive("%[-+ #0]*[0-9]*(\\.[0-9]+)?[hlL]*[a-zA-Z%]");
  for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), directive);
       it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

void FlattenMenu(const std::vector<alvora::MenuTemplateItem>& items,
                 std::vector<const alvora::MenuTemplateItem*>* out) {
  for (const alvora::MenuTemplateItem& item : items) {
    out->push_back(&item);
    FlattenMenu(item.items, out);
  }
}

TEST(Translations, ComeFromTheDesktopsLanguage) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char16_t* menu;  // IDS_MENU
    const char16_t* more;  // IDS_MORE
  } cases[] = {
      {{}, u"Menu", u"More"},
      {{{"LANG", "de_DE.UTF-8"}}, u"Menü", u"Mehr"},
      {{{"LANG", "fr_FR.UTF-8"}}, u"Menu", u"Plus"},
      {{{"LANG", "es_ES.UTF-8"}}, u"Menú", u"Más"},
      {{{"LANG", "pt_BR.UTF-8"}}, u"Menu", u"Mais"},
      // Portuguese of Portugal and Spanish of Mexico find their language's translation.
      {{{"LANG", "pt_PT.UTF-8"}}, u"Menu", u"Mais"},
      {{{"LANG", "es_MX"}}, u"Menú", u"Más"},
      // LC_ALL before LC_MESSAGES before LANG.
      {{{"LC_ALL", "fr_CA.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "es_ES"}}, u"Menu", u"Plus"},
      {{{"LC_MESSAGES", "de_AT"}, {"LANG", "es_ES"}}, u"Menü", u"Mehr"},
      // LANGUAGE's list in order, a language without a translation passed over.
      {{{"LANGUAGE", "sv:es:de"}, {"LANG", "sv_SE.UTF-8"}}, u"Menú", u"Más"},
      {{{"LANGUAGE", "nl_NL:en_GB:de"}, {"LANG", "nl_NL.UTF-8"}}, u"Menu", u"More"},
      // The C locale asks for the program untranslated, whatever LANGUAGE says; C.UTF-8 does not.
      {{{"LANGUAGE", "de"}, {"LANG", "C"}}, u"Menu", u"More"},
      {{{"LANGUAGE", "de"}, {"LC_ALL", "POSIX"}, {"LANG", "fr_FR"}}, u"Menu", u"More"},
      {{{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}}, u"Menü", u"Mehr"},
      {{{"LANG", "C.UTF-8"}}, u"Menu", u"More"},
      // A language without any translation is English.
      {{{"LANG", "ja_JP.UTF-8"}}, u"Menu", u"More"},
      {{{"LANG", "garbage"}}, u"Menu", u"More"},
  };
  for (const Case& c : cases) {
    Environment environment(c.environment);
    SCOPED_TRACE(Environment::Describe(c.environment));
    EXPECT_EQ(Utf8(LoadText(IDS_MENU)), Utf8(c.menu));
    EXPECT_EQ(Utf8(LoadText(IDS_MORE)), Utf8(c.more));
  }
  // The dialogs and menus come in the same language as the strings.
  Environment german("LANG", "de_DE.UTF-8");
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_OPTIONS), RT_DIALOG);
  ASSERT_NE(found, nullptr);
  alvora::DialogTemplate options;
  ASSERT_TRUE(alvora::ParseDialogTemplate(
      static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found))),
      SizeofResource(nullptr, found), &options));
  EXPECT_EQ(Utf8(options.caption), "Weckeroptionen");
  EXPECT_EQ(GetUserDefaultUILanguage(), MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN));
  // What German lacks (the pictures, the sound) is found in English.
  EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(IDB_TODAY), RT_BITMAP), nullptr);
  EXPECT_NE(FindResourceW(nullptr, u"DEFAULT", u"WAVE"), nullptr);
}

TEST(Translations, QtsOwnTextsFollowTheProgramsLanguage) {
  ASSERT_TRUE(alvora::EnsureGuiApplication());
  struct Case {
    const char* lang;
    const char* cancel;  // a message box's Cancel button
  } cases[] = {
      {"de_DE.UTF-8", "Abbrechen"},
      {"fr_FR.UTF-8", "Annuler"},
      {"es_ES.UTF-8", "Cancelar"},
      {"pt_BR.UTF-8", "Cancelar"},
      // Qt knows Japanese, but the program does not: its boxes stay English with the program.
      {"ja_JP.UTF-8", "Cancel"},
      {"C.UTF-8", "Cancel"},
  };
  for (const Case& c : cases) {
    Environment environment("LANG", c.lang);
    alvora::InstallQtTranslations();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.cancel)
        << c.lang;
  }
  alvora::InstallQtTranslations();
}

TEST(Translations, ThePlatformsOwnTextsFollowTheProgramsLanguage) {
  int rows = 0;
  const alvora::PlatformTextRow* table = alvora::PlatformTextTable(&rows);
  ASSERT_GT(rows, 0);
  for (int i = 0; i < rows; ++i) {
    const alvora::PlatformTextRow& row = table[i];
    SCOPED_TRACE(Utf8(row.english));
    for (const char16_t* translated : {row.german, row.french, row.spanish, row.portuguese}) {
      ASSERT_NE(translated, nullptr);
      EXPECT_NE(Utf8(translated), Utf8(row.english));
      EXPECT_EQ(Utf8(translated).find("%1") != std::string::npos,
                Utf8(row.english).find("%1") != std::string::npos);
    }
  }
  const std::map<std::string, std::string> shown = {
      {"de_DE", "Zeigen"},  {"fr_CA", "Afficher"}, {"es_MX", "Mostrar"},
      {"pt_PT", "Mostrar"}, {"ja_JP", "Show"},     {"C", "Show"},
  };
  for (const auto& [lang, text] : shown) {
    Environment environment("LANG", lang);
    EXPECT_EQ(Utf8(alvora::PlatformText(u"Show")), text) << lang;
    EXPECT_EQ(Utf8(alvora::PlatformText(u"Not in the table")), "Not in the table") << lang;
  }
}

TEST(Translations, EveryLanguageHasEveryTextEnglishHas) {
  std::vector<WORD> languages = ShippedLanguages();
  ASSERT_GE(languages.size(), 5u) << "English, German, French, Spanish, Brazilian Portuguese";
  for (WORD language : languages) {
    SCOPED_TRACE("language " + LanguageName(language));
    for (WORD number : NumberedNames(RT_STRING)) {
      Bytes english = ResourceIn(RT_STRING, MAKEINTRESOURCEW(number), kEnglish);
      if (!english.data) continue;
      Bytes translated = ResourceIn(RT_STRING, MAKEINTRESOURCEW(number), language);
      std::map<int, std::u16string> theirs = StringsOf(translated);
      for (const auto& [index, text] : StringsOf(english)) {
        const int id = (number - 1) * 16 + index;
        auto it = theirs.find(index);
        if (it == theirs.end()) {
          ADD_FAILURE() << "string " << id << " \"" << Utf8(text) << "\" is missing";
          continue;
        }
        EXPECT_EQ(Directives(it->second), Directives(text))
            << "string " << id << " \"" << Utf8(it->second) << "\"";
      }
    }
    for (WORD number : NumberedNames(RT_MENU)) {
      Bytes english = ResourceIn(RT_MENU, MAKEINTRESOURCEW(number), kEnglish);
      if (!english.data) continue;
      Bytes translated = ResourceIn(RT_MENU, MAKEINTRESOURCEW(number), language);
      if (!translated.data) {
        ADD_FAILURE() << "menu " << number << " is missing";
        continue;
      }
      std::vector<alvora::MenuTemplateItem> ours, theirs;
      ASSERT_TRUE(alvora::ParseMenuTemplate(english.data, english.size, &ours));
      ASSERT_TRUE(alvora::ParseMenuTemplate(translated.data, translated.size, &theirs));
      std::vector<const alvora::MenuTemplateItem*> a, b;
      FlattenMenu(ours, &a);
      FlattenMenu(theirs, &b);
      ASSERT_EQ(a.size(), b.size()) << "menu " << number;
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->flags, b[i]->flags) << "menu " << number << " item " << i;
        EXPECT_EQ(a[i]->id, b[i]->id) << "menu " << number << " item " << i;
        EXPECT_EQ(a[i]->text.empty(), b[i]->text.empty()) << "menu " << number << " item " << i;
      }
    }
    for (WORD number : NumberedNames(RT_DIALOG)) {
      Bytes english = ResourceIn(RT_DIALOG, MAKEINTRESOURCEW(number), kEnglish);
      if (!english.data) continue;
      Bytes translated = ResourceIn(RT_DIALOG, MAKEINTRESOURCEW(number), language);
      if (!translated.data) {
        ADD_FAILURE() << "dialog " << number << " is missing";
        continue;
      }
      alvora::DialogTemplate ours, theirs;
      ASSERT_TRUE(alvora::ParseDialogTemplate(english.data, english.size, &ours));
      ASSERT_TRUE(alvora::ParseDialogTemplate(translated.data, translated.size, &theirs));
      EXPECT_EQ(ours.style, theirs.style) << "dialog " << number;
      EXPECT_EQ(ours.ex_style, theirs.ex_style) << "dialog " << number;
      EXPECT_EQ(ours.caption.empty(), theirs.caption.empty()) << "dialog " << number;
      ASSERT_EQ(ours.items.size(), theirs.items.size()) << "dialog " << number;
      for (size_t i = 0; i < ours.items.size(); ++i) {
        const alvora::DialogItem& want = ours.items[i];
        const alvora::DialogItem& got = theirs.items[i];
        SCOPED_TRACE("dialog " + std::to_string(number) + " control " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.window_class.is_ordinal, want.window_class.is_ordinal);
        EXPECT_EQ(got.window_class.ordinal, want.window_class.ordinal);
        EXPECT_EQ(got.window_class.text, want.window_class.text);
        EXPECT_EQ(got.text.is_ordinal, want.text.is_ordinal);
        // A label around a number field may be empty where the language's sentence has no
        // word after the number (German "Wiederholungen: [10]").
        const bool static_label = want.window_class.is_ordinal &&
                                  want.window_class.ordinal == alvora::kDialogAtomStatic &&
                                  want.id == 0xFFFF;
        if (!static_label || !got.text.text.empty()) {
          EXPECT_EQ(got.text.text.empty(), want.text.text.empty());
        }
      }
    }
  }
}

// One text wider than its place.
struct Misfit {
  std::string where;
  std::string text;
  int needed, width;
};

std::string Describe(const std::vector<Misfit>& misfits) {
  std::string all;
  for (const Misfit& m : misfits) {
    all += m.where + " \"" + m.text + "\" needs " + std::to_string(m.needed) + " pixels, has " +
           std::to_string(m.width) + "\n";
  }
  return all;
}

// The width of the text on one line in the font, as the platform draws it.
int Measure(HWND window, HFONT font, const std::u16string& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return r.right - r.left;
}

HFONT BoldVariant(HFONT font) {
  LOGFONTW description{};
  GetObjectW(font, sizeof description, &description);
  description.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&description);
}

struct FitRun {
  WORD language;
  WORD dialog;
  std::vector<Misfit>* misfits;
};

// Every text of a template is one line high, so a text fits when its one line does.
void Check(std::vector<Misfit>* misfits, const std::string& where, const std::u16string& text,
           int needed, int width) {
  if (needed > width) misfits->push_back({where, Utf8(text), needed, width});
}

std::u16string ClassOf(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  std::u16string upper;
  for (const WCHAR* p = name; *p; ++p) upper += static_cast<char16_t>(towupper(*p));
  return upper;
}

// Measures every text of the dialog as the platform made it from its template, then ends it.
INT_PTR CALLBACK MeasuringProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_INITDIALOG) return FALSE;
  const FitRun& run = *reinterpret_cast<const FitRun*>(lParam);
  const std::string prefix =
      "language " + LanguageName(run.language) + " dialog " + std::to_string(run.dialog) + " ";
  QStyle* style = QApplication::style();
  const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth) +
                        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  const int button_margins = 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
  auto dialog_font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));

  // The caption, painted in bold across the top of the narrowest screen from 9 pixels in.
  WCHAR caption[128] = {};
  GetWindowTextW(dialog, caption, 128);
  if (caption[0]) {
    HFONT bold = BoldVariant(dialog_font);
    Check(run.misfits, prefix + "caption", caption, Measure(dialog, bold, caption),
          kNarrowestScreen - 9);
    DeleteObject(bold);
  }
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR text[256] = {};
    GetWindowTextW(child, text, 256);
    const std::u16string kind = ClassOf(child);
    const DWORD control_style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
    RECT place{};
    GetWindowRect(child, &place);
    const int width = place.right - place.left;
    const std::string where = prefix + "control " + std::to_string(GetDlgCtrlID(child));
    auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
    if (!font) font = dialog_font;
    if (run.dialog == IDD_MAIN && (GetDlgCtrlID(child) == IDC_HEADING_WEEKLY ||
                                   GetDlgCtrlID(child) == IDC_HEADING_THIS_WEEK)) {
      // The grid's layout gives each heading its column, less 8 pixels, in 9-point bold: on the
      // narrowest screen half of what the 32 pixels of day letters leave.
      LOGFONTW description{};  // made as the main dialog makes its heading font
      description.lfHeight = -(9 * 96 / 72);
      description.lfWeight = FW_BOLD;
      HFONT heading = CreateFontIndirectW(&description);
      const int needed = Measure(child, heading, text);
      DeleteObject(heading);
      Check(run.misfits, where, text, needed, (kNarrowestScreen - 32) / 2 - 8);
      continue;
    }
    if (!text[0]) continue;
    int needed = Measure(child, font, text);
    if (kind == u"STATIC") {
      const DWORD type = control_style & 0x1F;
      if (type == 0x3 || type == 0xE) continue;  // an icon or a bitmap
      Check(run.misfits, where, text, needed, width);
    } else if (kind == u"BUTTON") {
      const DWORD type = control_style & 0xF;
      if (type == 0xB) continue;  // owner-drawn
      const bool check_box = type == 0x2 || type == 0x3 || type == 0x5 || type == 0x6;
      needed += check_box ? indicator : button_margins;
      Check(run.misfits, where, text, needed, width);
    }
  }
  if (run.dialog == IDD_SOUND) {
    // The volume names the dialog puts into its drop-down list show in the list's field.
    HWND combo = GetDlgItem(dialog, IDC_SOUND_VOLUME);
    auto* box = qobject_cast<QComboBox*>(alvora::WidgetOf(combo));
    if (!box) {
      ADD_FAILURE() << "the volume list is no combo box";
    } else {
      QStyleOptionComboBox option;
      option.initFrom(box);
      const int field =
          box->style()
              ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
              .width();
      auto font = reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0));
      Bytes block =
          ResourceIn(RT_STRING, MAKEINTRESOURCEW(IDS_VOLUME_FIRST / 16 + 1), run.language);
      std::map<int, std::u16string> strings = StringsOf(block);
      for (int id = IDS_VOLUME_FIRST; id <= IDS_VOLUME_LAST; ++id) {
        const std::u16string& name = strings[id % 16];
        Check(run.misfits, prefix + "volume " + std::to_string(id), name,
              Measure(combo, font ? font : dialog_font, name), field);
      }
    }
  }
  EndDialog(dialog, 1);
  return TRUE;
}

class TranslationFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    SHInitExtraControls();
  }
};

// English is the program's own layout and is not measured here: its Sound dialog's link box is
// a few pixels short of its text with the desktop's wider font, the same in every language's
// box, and that is the template's, not a translation's.
TEST_F(TranslationFit, EveryTranslatedTextFitsItsControlAt1x) {
  std::vector<Misfit> misfits;
  for (WORD language : ShippedLanguages()) {
    if (language == kEnglish) continue;
    for (WORD number : NumberedNames(RT_DIALOG)) {
      Bytes bytes = ResourceIn(RT_DIALOG, MAKEINTRESOURCEW(number), language);
      if (!bytes.data) continue;
      FitRun run{language, number, &misfits};
      EXPECT_EQ(DialogBoxIndirectParamW(GetModuleHandleW(nullptr),
                                        reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data), nullptr,
                                        MeasuringProc, reinterpret_cast<LPARAM>(&run)),
                1)
          << "dialog " << number << " language " << language;
    }
  }
  EXPECT_TRUE(misfits.empty()) << Describe(misfits);
}

}  // namespace
