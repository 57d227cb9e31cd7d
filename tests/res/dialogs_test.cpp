// SPDX-License-Identifier: GPL-3.0-or-later
// The five dialog templates read back: frame, caption, font and every control in template order
// with its class, text, place, size and complete style.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/resource_formats.h"
#include "res/resource.h"
#include "tests/res/resource_lookup.h"

namespace {

// Each test writes out by hand what one dialog should hold and passes it to ExpectDialog, which
// finds the template in the running executable, parses it and compares the two field by field. The
// style bits are spelled out here as plain numbers, so a wrong style in a template shows up as a
// mismatch. Frame styles are given to ExpectDialog as whole numbers, and several tests then
// rebuild such a number from its named bits. The tests share only constants and can run in any
// order.
constexpr DWORD kPopup = 0x80000000, kChild = 0x40000000, kVisible = 0x10000000;
constexpr DWORD kCaption = 0x00C00000, kBorder = 0x00800000, kVScroll = 0x00200000;
constexpr DWORD kSysMenu = 0x00080000, kGroup = 0x00020000, kTabStop = 0x00010000;
// The same number means different things on a frame and on a control: 0x00020000 is kNoNavDone on
// a dialog but kGroup on a control. Likewise kPopup and kCaptionOk are equal, but the first
// belongs in style and the second in ex_style.
constexpr DWORD kNoNavDone = 0x00020000, kShellFont = 0x48;
constexpr DWORD kCaptionOk = 0x80000000, kControlParent = 0x00010000;
constexpr DWORD kShown = kChild | kVisible;

// The low values of statics and buttons are kinds, not separate bits, so a control takes exactly
// one: 0x1 | 0x3 would just be 0x3 again. kSsNotify and kBsRight are true flags and may be added
// to a kind.
constexpr DWORD kSsLeft = 0x0, kSsCenter = 0x1, kSsIcon = 0x3, kSsNoWrap = 0xC, kSsBitmap = 0xE;
constexpr DWORD kSsNotify = 0x100;
constexpr DWORD kBsPush = 0x0, kBsDefPush = 0x1, kBsAutoCheck = 0x3, kBsOwnerDraw = 0xB;
constexpr DWORD kBsRight = 0x200;
constexpr DWORD kEsRight = 0x2, kEsAutoHScroll = 0x80, kEsNumber = 0x2000;
constexpr DWORD kCbsDropDown = 0x2, kCbsDropDownList = 0x3;
constexpr DWORD kLbsNotify = 0x1, kLbsSort = 0x2, kLbsOwnerDrawFixed = 0x10;
constexpr DWORD kLbsHasStrings = 0x40;

constexpr WORD kNone = 0xFFFF;  // the number of a control without one

// An aggregate filled by position, so reordering the members would silently shift the braced
// initialisers below. Exactly one form of class and one form of text is compared; the member for
// the other form is ignored.
struct Control {
  WORD id;
  const char16_t* window_class;  // a class name, or null for the atom
  WORD atom;
  const char16_t* text;  // null for the ordinal below
  WORD text_ordinal;
  short x, y, cx, cy;
  DWORD style;
};

constexpr WORD kButton = alvora::kDialogAtomButton, kEdit = alvora::kDialogAtomEdit;
constexpr WORD kStatic = alvora::kDialogAtomStatic, kListBox = alvora::kDialogAtomListBox;
constexpr WORD kComboBox = alvora::kDialogAtomComboBox;

// Covers controls with a predefined class and a string as text. One whose text is an ordinal has
// to be written out in full, as the icon and logo of the About dialog are.
Control Atom(WORD id, WORD atom, const char16_t* text, short x, short y, short cx, short cy,
             DWORD style) {
  return {id, nullptr, atom, text, 0, x, y, cx, cy, style};
}

// Lacks kVisible, so it is created hidden. It is the last control of both dialogs that list it,
// with the same place and size in each.
const Control kSipPref = {1067, u"SIPPREF", 0, u"Custom1", 0, 59, 108, 50, 14, kChild | kTabStop};

// Holds only what differs between the dialogs; the size and font they share are checked inside
// ExpectDialog.
struct Frame {
  DWORD style;
  DWORD ex_style;
  const char16_t* caption;
};

// A failed ASSERT here leaves only this function, so whatever the calling test does after the call
// still runs.
void ExpectDialog(WORD number, const Frame& frame, const std::vector<Control>& controls) {
  SCOPED_TRACE("dialog " + std::to_string(number));
  // The lookup follows the language of the environment, and the texts expected below are the
  // English ones.
  ResourceBytes bytes = FindBytes(MAKEINTRESOURCEW(number), RT_DIALOG);
  alvora::DialogTemplate dialog;
  ASSERT_TRUE(alvora::ParseDialogTemplate(bytes.data, bytes.size, &dialog));
  EXPECT_EQ(dialog.style, frame.style);
  EXPECT_EQ(dialog.ex_style, frame.ex_style);
  EXPECT_EQ(dialog.x, 0);
  EXPECT_EQ(dialog.y, 0);
  EXPECT_EQ(dialog.cx, 156);
  EXPECT_EQ(dialog.cy, 129);
  EXPECT_EQ(dialog.caption, frame.caption);
  // The 0x40 bit within kShellFont is what makes a template carry a point size and typeface at
  // all.
  EXPECT_EQ(dialog.point_size, 8);
  EXPECT_EQ(dialog.typeface, u"MS Shell Dlg");
  EXPECT_FALSE(dialog.menu.is_ordinal);
  EXPECT_EQ(dialog.menu.text, u"");
  // Must stop on a mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(dialog.items.size(), controls.size());
  // Controls are matched by position, not by number: several labels share kNone, and the template
  // order is itself under test.
  for (size_t i = 0; i < controls.size(); ++i) {
    const Control& want = controls[i];
    const alvora::DialogItem& got = dialog.items[i];
    SCOPED_TRACE("control " + std::to_string(i) + ", number " + std::to_string(want.id));
    EXPECT_EQ(got.id, want.id);
    if (want.window_class) {
      EXPECT_FALSE(got.window_class.is_ordinal);
      EXPECT_EQ(got.window_class.text, want.window_class);
    } else {
      EXPECT_TRUE(got.window_class.is_ordinal);
      EXPECT_EQ(got.window_class.ordinal, want.atom);
    }
    if (want.text) {
      EXPECT_FALSE(got.text.is_ordinal);
      EXPECT_EQ(got.text.text, want.text);
    } else {
      EXPECT_TRUE(got.text.is_ordinal);
      EXPECT_EQ(got.text.ordinal, want.text_ordinal);
    }
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    // The added message repeats both styles in hexadecimal, where single bits can be read off.
    EXPECT_EQ(got.style, want.style) << std::hex << got.style << " != " << want.style;
    EXPECT_EQ(got.ex_style, 0u);
    EXPECT_TRUE(got.creation_data.empty());
  }
}

TEST(DialogTemplates, MainGrid) {
  std::vector<Control> controls = {
      Atom(201, kStatic, u"Weekly:", 23, 7, 27, 10, kShown | kSsCenter | kGroup),
      Atom(202, kStatic, u"This Week:", 85, 7, 36, 10, kShown | kSsCenter | kGroup),
  };
  const DWORD check = kShown | kBsAutoCheck | kTabStop;
  const DWORD cell = kShown | kBsOwnerDraw | kBsRight | kTabStop;
  // One row a day, 15 units apart: r = 2 gives y = 45 with controls 1002, 1016, 1009 and 1023. The
  // numbers run down the columns while the template goes across the rows, so the push order
  // matters.
  for (short r = 0; r < 7; ++r) {
    short y = static_cast<short>(15 + 15 * r);
    controls.push_back(Atom(1000 + r, kButton, u"", 32, y, 11, 10, check));
    controls.push_back(Atom(1014 + r, kButton, u"", 41, y, 50, 14, cell));
    controls.push_back(Atom(1007 + r, kButton, u"", 96, y, 11, 10, check));
    controls.push_back(Atom(1021 + r, kButton, u"", 105, y, 50, 14, cell));
  }
  // Created hidden. A combo box's height includes its dropped list, which is why 97 + 84 may
  // exceed the dialog's height of 129.
  controls.push_back(
      Atom(1033, kComboBox, u"", 44, 97, 48, 84, kChild | kCbsDropDown | kVScroll | kTabStop));
  ExpectDialog(IDD_MAIN, {0x00C80048, 0, u"VUQ:: Alvora"}, controls);
  // The only frame of the five without kPopup.
  EXPECT_EQ(kCaption | kSysMenu | kShellFont, 0x00C80048u);
}

TEST(DialogTemplates, About) {
  const DWORD text = kShown | kSsNoWrap | kGroup;
  // The null text makes ExpectDialog compare the ordinal, 101 here and 134 for the logo.
  Control icon = {1037, nullptr, kStatic, nullptr, 101, 67, 5, 20, 20, kShown | kSsIcon};
  Control logo = {1040, nullptr, kStatic, nullptr, 134, 70, 30, 15, 13, kShown | kSsBitmap};
  // The logo stands between the two name texts although its number, 1040, is higher than both.
  // Only control 1043 adds kSsNotify, which a static needs to report clicks to its parent.
  ExpectDialog(IDD_ABOUT, {0x80C80048, kCaptionOk, u"About"},
               {icon, Atom(1038, kStatic, u"VUQ", 52, 28, 18, 10, text), logo,
                Atom(1039, kStatic, u"Alvora", 78, 28, 36, 10, text),
                Atom(1041, kStatic, u"Version:", 7, 42, 31, 8, text),
                // The program's own version, as the build gives it.
                Atom(1042, kStatic, u"" ALVORA_VERSION, 41, 42, 108, 8, text),
                Atom(1070, kStatic, u"Author:", 7, 50, 31, 8, text),
                Atom(1045, kStatic, u"The Alvora developers", 41, 50, 108, 8, text),
                Atom(1044, kStatic, u"Web:", 7, 58, 31, 8, text),
                Atom(1043, kStatic, u"alvora.app", 41, 58, 108, 8, text | kSsNotify),
                Atom(1046, kStatic, u"Licence:", 7, 66, 31, 8, text),
                Atom(1047, kStatic, u"GNU GPL 3.0 or later", 41, 66, 108, 8, text)});
  EXPECT_EQ(kPopup | kCaption | kSysMenu | kShellFont, 0x80C80048u);
}

TEST(DialogTemplates, Options) {
  const DWORD label = kShown | kSsLeft | kGroup;
  // Adds up to 0x50812082.
  const DWORD number = kShown | kBorder | kTabStop | kEsNumber | kEsRight | kEsAutoHScroll;
  const DWORD check = kShown | kBsAutoCheck | kTabStop;
  // Each number field sits inside a sentence, with a label before and after it; the fields are 17
  // units apart and their labels start 4 units lower.
  ExpectDialog(IDD_OPTIONS, {0x80C80048, kCaptionOk, u"Alarm Options"},
               {Atom(kNone, kStatic, u"Repeat", 6, 23, 26, 8, label),
                Atom(1059, kEdit, u"", 37, 19, 40, 14, number),
                Atom(kNone, kStatic, u"times.", 84, 23, 65, 8, label),
                Atom(kNone, kStatic, u"Repeat every", 6, 40, 47, 8, label),
                Atom(1060, kEdit, u"", 57, 36, 40, 14, number),
                Atom(kNone, kStatic, u"seconds.", 104, 40, 45, 8, label),
                Atom(kNone, kStatic, u"Snooze for", 6, 57, 38, 8, label),
                Atom(1064, kEdit, u"", 48, 53, 40, 14, number),
                Atom(kNone, kStatic, u"seconds.", 95, 57, 54, 8, label),
                Atom(1061, kButton, u"Allow snooze adjustment", 6, 72, 143, 10, check),
                Atom(1062, kButton, u"Use vibration alarm", 6, 85, 143, 10, check),
                Atom(1063, kButton, u"Turn off flight mode", 6, 98, 143, 10, check), kSipPref});
}

TEST(DialogTemplates, SetAll) {
  ExpectDialog(
      IDD_SET_ALL, {0x80CA0048, 0x80010000, u"Set Alarm Time For All Days"},
      {Atom(kNone, kStatic, u"Alarm time:", 6, 20, 40, 8, kShown | kSsLeft | kGroup),
       Atom(1052, kComboBox, u"", 50, 19, 48, 84, kShown | kCbsDropDown | kVScroll | kTabStop),
       Atom(1050, kButton, u"OK", 48, 39, 50, 14, kShown | kBsDefPush | kTabStop),
       Atom(1051, kButton, u"Cancel", 102, 39, 50, 14, kShown | kBsPush | kTabStop), kSipPref});
  // kNoNavDone accounts for the difference from the 0x80C80048 of the other popups: 0xC8 + 0x02 =
  // 0xCA.
  EXPECT_EQ(kPopup | kCaption | kSysMenu | kNoNavDone | kShellFont, 0x80CA0048u);
  EXPECT_EQ(kCaptionOk | kControlParent, 0x80010000u);
}

TEST(DialogTemplates, Sound) {
  const DWORD label = kShown | kSsLeft | kGroup;
  // An owner-drawn list box keeps its items' strings only with kLbsHasStrings, and kLbsSort relies
  // on them to order the items. The whole adds up to 0x50A10053.
  const DWORD list = kShown | kBorder | kVScroll | kTabStop | kLbsSort | kLbsOwnerDrawFixed |
                     kLbsHasStrings | kLbsNotify;
  // Number 1064 is a combo box here and an edit field in the Options dialog, so a control number
  // is meaningful only together with its dialog.
  ExpectDialog(
      IDD_SOUND, {0x80C80048, kCaptionOk, u"Alarm Sound"},
      {Atom(kNone, kStatic, u"Volume:", 6, 20, 28, 8, label),
       Atom(1064, kComboBox, u"", 39, 19, 48, 84, kShown | kCbsDropDownList | kVScroll | kTabStop),
       Atom(1068, kButton, u"", 121, 18, 15, 14, kShown | kBsOwnerDraw | kTabStop),
       Atom(1069, kButton, u"", 139, 18, 15, 14, kShown | kBsOwnerDraw | kTabStop),
       Atom(kNone, kStatic, u"Audio files found in typical locations:", 7, 37, 148, 8, label),
       Atom(1065, kListBox, u"", 6, 49, 148, 57, list),
       Atom(1071, kButton, u"Link to the file (don't copy to local folder)", 7, 112, 148, 10,
            kShown | kBsAutoCheck | kTabStop)});
}

}  // namespace
