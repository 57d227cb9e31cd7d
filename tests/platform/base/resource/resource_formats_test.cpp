// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of the dialog, menu and menu-bar layouts: what they give back, and that bytes cut
// short anywhere are refused without reading past them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/resource_formats.h"

namespace {

// Builds dialog, menu and menu-bar templates byte by byte and hands them to the parsers. A small
// builder appends little-endian words and zero-terminated UTF-16 text, each call returning the
// builder so that a chain reads in layout order. Whole templates are parsed and their fields
// compared; templates cut short, or with a false count or unclosed nesting, must be refused.
// Padding goes by the builder's total size, so one builder has to hold a template from its first
// byte.
class Bytes {
 public:
  Bytes& Word(WORD w) {
    data.push_back(static_cast<BYTE>(w));
    data.push_back(static_cast<BYTE>(w >> 8));
    return *this;
  }
  // Low word first: 0x80C80048 becomes 48 00 C8 80.
  Bytes& Dword(DWORD d) { return Word(static_cast<WORD>(d)).Word(static_cast<WORD>(d >> 16)); }
  Bytes& Text(const std::u16string& text) {
    for (char16_t c : text) Word(c);
    return Word(0);
  }
  Bytes& Align4() {
    while (data.size() % 4) data.push_back(0);
    return *this;
  }
  std::vector<BYTE> data;
};

// A dialog with a caption, a font, a class-named item and an ordinal-text item with two bytes of
// creation data.
std::vector<BYTE> SampleDialog() {
  Bytes b;
  b.Dword(0x80C80048).Dword(0x80000000).Word(2);
  b.Word(0).Word(0).Word(156).Word(129);
  b.Word(0xFFFF).Word(102);  // menu by number
  b.Word(0);                 // default class
  // The point size and typeface are present because the style contains 0x40, DS_SETFONT.
  b.Text(u"Title").Word(8).Text(u"MS Shell Dlg");
  // Items start on a multiple of four bytes. With these texts the offsets are already 64 and 116,
  // so nothing is added, but other text lengths would need the padding.
  b.Align4().Dword(0x50010000).Dword(0).Word(59).Word(108).Word(50).Word(14).Word(1067);
  b.Text(u"SIPPREF").Text(u"Custom1").Word(0);
  b.Align4().Dword(0x50000003).Dword(0).Word(67).Word(5).Word(20).Word(20).Word(1037);
  // 0xFFFF says that a number follows in place of text: class 0x0082, then text 101. The 2 is the
  // byte count of the creation data.
  b.Word(0xFFFF).Word(0x0082).Word(0xFFFF).Word(101).Word(2).Word(0xABCD);
  return b.data;
}

TEST(DialogTemplateReader, ReadsHeaderFontAndItems) {
  std::vector<BYTE> bytes = SampleDialog();
  alvora::DialogTemplate dialog;
  ASSERT_TRUE(alvora::ParseDialogTemplate(bytes.data(), bytes.size(), &dialog));
  EXPECT_EQ(dialog.style, 0x80C80048u);
  EXPECT_EQ(dialog.ex_style, 0x80000000u);
  EXPECT_EQ(dialog.cx, 156);
  EXPECT_EQ(dialog.cy, 129);
  EXPECT_TRUE(dialog.menu.is_ordinal);
  EXPECT_EQ(dialog.menu.ordinal, 102);
  EXPECT_FALSE(dialog.window_class.is_ordinal);
  EXPECT_EQ(dialog.window_class.text, u"");
  EXPECT_EQ(dialog.caption, u"Title");
  EXPECT_EQ(dialog.point_size, 8);
  EXPECT_EQ(dialog.typeface, u"MS Shell Dlg");
  ASSERT_EQ(dialog.items.size(), 2u);
  const alvora::DialogItem& sip = dialog.items[0];
  EXPECT_EQ(sip.id, 1067);
  EXPECT_EQ(sip.window_class.text, u"SIPPREF");
  EXPECT_EQ(sip.text.text, u"Custom1");
  EXPECT_EQ(sip.x, 59);
  EXPECT_EQ(sip.cy, 14);
  const alvora::DialogItem& icon = dialog.items[1];
  EXPECT_TRUE(icon.window_class.is_ordinal);
  EXPECT_EQ(icon.window_class.ordinal, alvora::kDialogAtomStatic);
  EXPECT_TRUE(icon.text.is_ordinal);
  EXPECT_EQ(icon.text.ordinal, 101);
  EXPECT_EQ(icon.creation_data, (std::vector<BYTE>{0xCD, 0xAB}));
}

TEST(DialogTemplateReader, RefusesEveryShortenedTemplate) {
  std::vector<BYTE> bytes = SampleDialog();
  // Stops one byte short of the whole, the one size that is valid.
  for (size_t size = 0; size < bytes.size(); ++size) {
    // A copy of exactly size bytes on the heap, so an over-read is caught by the sanitizer.
    std::vector<BYTE> cut(bytes.begin(), bytes.begin() + size);
    alvora::DialogTemplate dialog;
    EXPECT_FALSE(alvora::ParseDialogTemplate(cut.data(), cut.size(), &dialog)) << size;
  }
}

std::vector<BYTE> SampleMenu() {
  Bytes b;
  // Two header words, then the items. A pop-up has flags and text but no id, and its own items
  // follow it directly.
  b.Word(0).Word(0);
  b.Word(alvora::kMenuPopup).Text(u"Alarm");
  b.Word(0).Word(32780).Text(u"Sound...");
  b.Word(alvora::kMenuSeparator).Word(0).Text(u"");
  // The end flag closes its own level: here the pop-up's, and on the next line the top level's.
  // "Alarm" lacks it because "About" follows on the same level.
  b.Word(alvora::kMenuEnd | alvora::kMenuGrayed).Word(32782).Text(u"Set All...");
  b.Word(alvora::kMenuEnd).Word(32779).Text(u"About");
  return b.data;
}

TEST(MenuTemplateReader, ReadsNestedLevelsUpToTheirEndMarks) {
  std::vector<BYTE> bytes = SampleMenu();
  std::vector<alvora::MenuTemplateItem> items;
  ASSERT_TRUE(alvora::ParseMenuTemplate(bytes.data(), bytes.size(), &items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, u"Alarm");
  ASSERT_EQ(items[0].items.size(), 3u);
  EXPECT_EQ(items[0].items[0].id, 32780);
  EXPECT_TRUE(items[0].items[1].flags & alvora::kMenuSeparator);
  EXPECT_TRUE(items[0].items[2].flags & alvora::kMenuGrayed);
  EXPECT_EQ(items[1].id, 32779);
  EXPECT_EQ(items[1].text, u"About");

  // Even a cut right after "Set All..." fails, as the top level has not met its end mark.
  for (size_t size = 0; size < bytes.size(); ++size) {
    std::vector<BYTE> cut(bytes.begin(), bytes.begin() + size);
    EXPECT_FALSE(alvora::ParseMenuTemplate(cut.data(), cut.size(), &items)) << size;
  }
}

TEST(MenuTemplateReader, RefusesPopUpsNestedWithoutEnd) {
  // Pop-ups inside pop-ups, never closed: refused at the depth bound or the end of the bytes.
  Bytes b;
  b.Word(0).Word(0);
  for (int i = 0; i < 40; ++i) b.Word(alvora::kMenuPopup).Text(u"p");
  std::vector<alvora::MenuTemplateItem> items;
  EXPECT_FALSE(alvora::ParseMenuTemplate(b.data.data(), b.data.size(), &items));
}

TEST(MenuBarReader, ReadsButtonsAndRefusesCountsBeyondTheBytes) {
  Bytes b;
  // Menu id and button count, then seven words per button, the command second and the string id
  // fifth: 4 + 14 = 18 bytes.
  b.Word(138).Word(1).Word(0xFFFE).Word(32788).Word(4).Word(0x18).Word(105).Word(0).Word(0);
  alvora::MenuBarTemplate bar;
  ASSERT_TRUE(alvora::ParseMenuBarTemplate(b.data.data(), b.data.size(), &bar));
  EXPECT_EQ(bar.menu_id, 138);
  ASSERT_EQ(bar.buttons.size(), 1u);
  EXPECT_EQ(bar.buttons[0].command, 32788);
  EXPECT_EQ(bar.buttons[0].string_id, 105);
  EXPECT_EQ(bar.buttons[0].popup_index, 0);

  // Low byte of the count, after the two bytes of the menu id. Two buttons would need 4 + 28 = 32
  // bytes.
  b.data[2] = 2;  // claims a second button that is not there
  EXPECT_FALSE(alvora::ParseMenuBarTemplate(b.data.data(), b.data.size(), &bar));
  EXPECT_FALSE(alvora::ParseMenuBarTemplate(b.data.data(), 3, &bar));
}

}  // namespace
