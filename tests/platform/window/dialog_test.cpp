// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs from templates and the built-in controls on the Qt application's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/resource_formats.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/object.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/timer.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"
#include "tests/platform/window/window_test_support.h"

namespace {

// Writes a dialog template in the resource layout.
class TemplateWriter {
 public:
  // Lays down the fixed header and the variable-length fields after it: menu, class, caption, then
  // point size and typeface. DS_SETFONT is forced into the style because it is what tells a reader
  // that the last two are present. The item count starts at 0 and is raised by each item appended
  // later.
  TemplateWriter(DWORD style, const std::u16string& caption, short cx, short cy) {
    DLGTEMPLATE head{style | DS_SETFONT, 0, 0, 0, 0, cx, cy};
    Put(&head, sizeof head);
    Word(0);  // no menu
    Word(0);  // the default class
    Text(caption);
    Word(8);
    Text(u"Sans");
  }
  // Appends one control of a built-in class. The word 0xFFFF says that the next word is a class
  // atom, not the first character of a class name. The closing zero word is the length of the
  // creation data, here none.
  void Item(WORD atom, const std::u16string& text, DWORD style, WORD id, short x, short y, short cx,
            short cy) {
    Align();
    DLGITEMTEMPLATE item{style | WS_VISIBLE, 0, x, y, cx, cy, id};
    Put(&item, sizeof item);
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);
    // The header is looked up afresh because the appends above may have moved the vector's
    // storage. A pointer kept from before them could dangle.
    ++reinterpret_cast<DLGTEMPLATE*>(bytes_.data())->cdit;
  }
  // Appends a control whose class is given by name, so no 0xFFFF marker comes before the string.
  // Position and size are fixed, since the test using it is about the class lookup.
  void NamedItem(const std::u16string& class_name, WORD id) {
    Align();
    DLGITEMTEMPLATE item{WS_VISIBLE, 0, 0, 0, 10, 10, id};
    Put(&item, sizeof item);
    Text(class_name);
    Text(u"");
    Word(0);
    ++reinterpret_cast<DLGTEMPLATE*>(bytes_.data())->cdit;
  }
  // The pointer leads into the writer's own buffer: it holds until the next append or the writer's
  // end, so the writer has to outlive the dialog call.
  LPCDLGTEMPLATEW Get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()); }

 private:
  void Put(const void* data, size_t size) {
    const auto* at = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), at, at + size);
  }
  void Word(WORD w) { Put(&w, 2); }
  // Stores the UTF-16 units and a terminating zero word. The terminator is written even when there
  // are no units, which keeps the fields after it in place.
  void Text(const std::u16string& t) {
    for (char16_t c : t) Word(c);
    Word(0);
  }
  // Each item header has to start on a 4-byte boundary counted from the template's start. With 58
  // bytes written, two zero bytes follow and the item starts at 60.
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<unsigned char> bytes_;
};

// Ids well away from IDOK and IDCANCEL, which the dialog procedure takes as the request to end.
constexpr int kCheck = 101, kPlainCheck = 102, kList = 103, kCombo = 104, kEdit = 105, kLabel = 106;

// What the dialog procedure recorded during a run. It lives at file scope because a window
// procedure is a plain function and can't capture a test's locals.
struct Seen {
  WPARAM init_focus = 0;
  LPARAM init_parameter = 0;
  std::vector<std::pair<int, int>> commands;  // id, code
  // 99 is no check state, so a notice that never came can't pass for an unchecked box.
  UINT check_in_notice = 99;
  // Starts true so that expecting false succeeds only if the procedure really looked at a disabled
  // owner.
  bool owner_enabled_in_loop = true;
};
Seen seen;
// Called from WM_INITDIALOG when set, which is before the dialog's message loop handles anything.
std::function<void(HWND)> on_init;
HWND dialog_owner = nullptr;
// While set, the check box is given this background and blue text. SetUp does not touch it, so the
// test that makes the brush also deletes it and clears the pointer.
HBRUSH row_brush = nullptr;

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      seen.init_focus = wParam;
      seen.init_parameter = lParam;
      if (on_init) on_init(dialog);
      // TRUE leaves the focus to the dialog manager, which gives it to the control named in
      // wParam.
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      int code = HIWORD(wParam);
      seen.commands.push_back({id, code});
      if (id == kCheck && code == BN_CLICKED) {
        // Read inside the notice itself, which shows whether the mark had already changed when the
        // program was told.
        seen.check_in_notice = IsDlgButtonChecked(dialog, kCheck);
      }
      if (id == IDOK || id == IDCANCEL) {
        // The owner has to be looked at before EndDialog, because ending the dialog enables it
        // again.
        if (dialog_owner) seen.owner_enabled_in_loop = IsWindowEnabled(dialog_owner) != FALSE;
        // 42 differs from IDOK, so a caller that gets 42 knows the value came through EndDialog
        // and is not the button's id.
        EndDialog(dialog, id == IDOK ? 42 : IDCANCEL);
      }
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      // lParam is the control about to be painted. Other controls fall through to FALSE and keep
      // the default colours, which gives the colour test its contrast.
      if (row_brush && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kCheck)) {
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
        return reinterpret_cast<INT_PTR>(row_brush);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    window_test::IsolateUserFolders();
    ASSERT_TRUE(alvora::EnsureGuiApplication());
  }
  // The procedure's state is shared by the whole file, so what one test recorded or installed must
  // not reach the next.
  void SetUp() override {
    seen = Seen{};
    on_init = nullptr;
    dialog_owner = nullptr;
  }
  // The order of the items is also the tab order. The label comes first but has no WS_TABSTOP, so
  // the auto check box is the first control that can take the focus.
  static TemplateWriter Standard() {
    TemplateWriter t(WS_POPUP | WS_CAPTION | WS_VISIBLE, u"Options", 160, 120);
    t.Item(alvora::kDialogAtomStatic, u"Label", SS_LEFT, kLabel, 4, 4, 60, 10);
    t.Item(alvora::kDialogAtomButton, u"Auto", BS_AUTOCHECKBOX | WS_TABSTOP, kCheck, 4, 16, 60, 10);
    t.Item(alvora::kDialogAtomButton, u"Plain", BS_CHECKBOX | WS_TABSTOP, kPlainCheck, 4, 28, 60,
           10);
    t.Item(alvora::kDialogAtomListBox, u"", LBS_SORT | LBS_NOTIFY, kList, 4, 40, 60, 40);
    t.Item(alvora::kDialogAtomComboBox, u"", CBS_DROPDOWNLIST, kCombo, 70, 4, 60, 60);
    t.Item(alvora::kDialogAtomEdit, u"start", ES_LEFT, kEdit, 70, 20, 60, 12);
    t.Item(alvora::kDialogAtomButton, u"OK", BS_DEFPUSHBUTTON, IDOK, 70, 100, 40, 14);
    return t;
  }
  // Runs the dialog; `during` runs from within its loop (a timer), and must end it.
  static INT_PTR Run(const TemplateWriter& t, std::function<void(HWND)> during,
                     HWND owner = nullptr) {
    on_init = [during](HWND dialog) {
      // A timer callback is a plain function pointer, so its lambda can't capture. The static
      // carries the test's function across, and each run overwrites it.
      static std::function<void(HWND)> pending;
      pending = during;
      SetTimer(dialog, 77, 10, [](HWND d, UINT, UINT_PTR id, DWORD) {
        // The timer repeats until killed. Stopping it first makes the test's function run once,
        // even if that function pumps messages itself.
        KillTimer(d, id);
        pending(d);
      });
    };
    // Blocks until the dialog has ended. The last argument arrives as lParam of WM_INITDIALOG.
    return DialogBoxIndirectParamW(nullptr, t.Get(), owner, TestDialogProc, 0x5150);
  }
};

TEST_F(DialogTest, RunsModallyUntilEndDialogAndGivesItsResult) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"DialogOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, u"DialogOwner", u"Owner", WS_VISIBLE, 0, 0, 300, 300, nullptr,
                               nullptr, nullptr, nullptr);
  dialog_owner = owner;
  HWND made = nullptr;
  // Starts at 1 while the recorded focus starts at 0, so the two can't agree by both being left
  // untouched.
  WPARAM first_tab_stop = 1;
  INT_PTR result = Run(
      Standard(),
      [&](HWND dialog) {
        made = dialog;
        first_tab_stop = reinterpret_cast<WPARAM>(GetDlgItem(dialog, kCheck));
        WCHAR caption[32];
        GetWindowTextW(dialog, caption, 32);
        EXPECT_EQ(std::u16string(caption), u"Options");
        WCHAR label[32];
        EXPECT_EQ(GetDlgItemTextW(dialog, kLabel, label, 32), 5u);
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, kEdit)), kEdit);
        EXPECT_EQ(FindWindowW(u"Dialog", u"Options"), dialog);  // as other instances find it
        // The click goes the whole way: the button sends WM_COMMAND with IDOK, and the procedure
        // answers it with EndDialog and 42.
        SendDlgItemMessageW(dialog, IDOK, BM_CLICK, 0, 0);
      },
      owner);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(seen.init_parameter, 0x5150);
  // WM_INITDIALOG names the first control that takes the focus: the auto check box.
  EXPECT_NE(seen.init_focus, 0u);
  EXPECT_EQ(seen.init_focus, first_tab_stop);
  EXPECT_FALSE(seen.owner_enabled_in_loop);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(made));
  DestroyWindow(owner);
}

TEST_F(DialogTest, EndDialogInInitialisationEndsItBeforeItShows) {
  TemplateWriter t = Standard();
  // Installed directly, without Run, so no timer is there to end the dialog: only this call can.
  on_init = [](HWND dialog) { EndDialog(dialog, 7); };
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, TestDialogProc, 0), 7);
}

TEST_F(DialogTest, AnAutoCheckBoxFlipsBeforeItsNoticeAndAPlainOneDoesNot) {
  Run(Standard(), [](HWND dialog) {
    HWND check = GetDlgItem(dialog, kCheck);
    HWND plain = GetDlgItem(dialog, kPlainCheck);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_UNCHECKED);
    SendMessageW(check, BM_CLICK, 0, 0);
    EXPECT_EQ(seen.check_in_notice, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_CHECKED);
    SendMessageW(plain, BM_CLICK, 0, 0);
    // A BS_CHECKBOX leaves the mark to the program. The procedure doesn't set it, so the click is
    // reported and the box stays unchecked.
    EXPECT_EQ(IsDlgButtonChecked(dialog, kPlainCheck), BST_UNCHECKED);
    // Setting the mark by message tells nobody.
    size_t notices = seen.commands.size();
    CheckDlgButton(dialog, kPlainCheck, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kPlainCheck), BST_CHECKED);
    EXPECT_EQ(seen.commands.size(), notices);
    EndDialog(dialog, 1);
  });
  // Two clicks, two notices. The dialog was ended by a direct call, so no IDOK command is in the
  // list.
  const std::vector<std::pair<int, int>> expected = {{kCheck, BN_CLICKED},
                                                     {kPlainCheck, BN_CLICKED}};
  EXPECT_EQ(seen.commands, expected);
}

TEST_F(DialogTest, ASortedListBoxInsertsInTextOrder) {
  Run(Standard(), [](HWND dialog) {
    HWND list = GetDlgItem(dialog, kList);
    struct Add {
      const char16_t* text;
      LRESULT index;
    };
    // Each index is the place at the time of insertion, with case ignored: monday goes before
    // Tuesday at 0, Wednesday after both at 2, Sunday between them at 1. The final order is alarm,
    // monday, Sunday, Tuesday, Wednesday.
    for (Add add : {Add{u"Tuesday", 0}, Add{u"monday", 0}, Add{u"Wednesday", 2}, Add{u"Sunday", 1},
                    Add{u"alarm", 0}}) {
      EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(add.text)), add.index)
          << std::string(add.text, add.text + std::char_traits<char16_t>::length(add.text));
    }
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 5);
    WCHAR text[32];
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text)), 7);
    EXPECT_EQ(std::u16string(text), u"Tuesday");
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 4, 0), 9);
    // Starting at -1 searches from the top. The match ignores case but needs the whole text.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(u"SUNDAY")),
              2);
    EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 2, 700), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 2, 0), 700);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    // Clearing the selection also answers LB_ERR, so here that value is not a failure.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(text)), LB_ERR);
    // The answer is the number of items left, 5 - 1 = 4. Tuesday moves from row 3 to row 2.
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 4);
    EXPECT_TRUE(seen.commands.empty());  // none of this came from the user
    // A choice by the user is told.
    alvora::WidgetOf(list)->setFocus();
    // Goes through the Qt widget and not through LB_SETCURSEL, which stays silent as checked
    // above.
    qobject_cast<QListWidget*>(alvora::WidgetOf(list))->setCurrentRow(2);
    EXPECT_EQ(seen.commands.back(), std::make_pair(kList, static_cast<int>(LBN_SELCHANGE)));
    EXPECT_EQ(SendMessageW(list, LB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    EndDialog(dialog, 1);
  });
}

TEST_F(DialogTest, ADropDownListGivesItsChoiceAsText) {
  Run(Standard(), [](HWND dialog) {
    HWND combo = GetDlgItem(dialog, kCombo);
    for (const char16_t* t : {u"5 minutes", u"10 minutes", u"15 minutes"}) {
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
    WCHAR text[32];
    EXPECT_EQ(GetWindowTextW(combo, text, 32), 10);
    EXPECT_EQ(std::u16string(text), u"10 minutes");
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 2, 0), 10);
    EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 9);
    EXPECT_EQ(std::u16string(text), u"5 minutes");
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_TRUE(seen.commands.empty());
    auto* widget = qobject_cast<QComboBox*>(alvora::WidgetOf(combo));
    ASSERT_NE(widget, nullptr);
    // The template's height included the drop-down list; the box itself keeps its own.
    EXPECT_LT(widget->height(), 60);
    // Changing the index in code doesn't make Qt emit activated, which is kept for user choices,
    // so the next line emits it by hand.
    widget->setCurrentIndex(2);
    emit widget->activated(2);  // as a choice by the user ends
    EXPECT_EQ(seen.commands.back(), std::make_pair(kCombo, static_cast<int>(CBN_SELCHANGE)));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EndDialog(dialog, 1);
  });
}

TEST_F(DialogTest, AnEditFieldGivesWhatWasTypedAndTellsOfIt) {
  Run(Standard(), [](HWND dialog) {
    WCHAR text[32];
    EXPECT_EQ(GetDlgItemTextW(dialog, kEdit, text, 32), 5u);
    EXPECT_EQ(std::u16string(text), u"start");
    EXPECT_TRUE(SetDlgItemTextW(dialog, kEdit, u"7:30"));
    EXPECT_TRUE(seen.commands.empty());
    auto* edit = qobject_cast<QLineEdit*>(alvora::WidgetOf(GetDlgItem(dialog, kEdit)));
    ASSERT_NE(edit, nullptr);
    // Position 4 is the end of the four characters, so the typed letter is appended.
    edit->setCursorPosition(4);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "A");
    QCoreApplication::sendEvent(edit, &press);
    EXPECT_EQ(GetDlgItemTextW(dialog, kEdit, text, 32), 5u);
    EXPECT_EQ(std::u16string(text), u"7:30A");
    EXPECT_EQ(seen.commands.back(), std::make_pair(kEdit, static_cast<int>(EN_CHANGE)));
    // 0 to -1 selects the whole text, read back as 0 to 5 for the five characters.
    SendDlgItemMessageW(dialog, kEdit, EM_SETSEL, 0, -1);
    DWORD start = 9, end = 9;
    SendDlgItemMessageW(dialog, kEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    EndDialog(dialog, 1);
  });
}

TEST_F(DialogTest, EscapeAndTheFrameCloseCancel) {
  INT_PTR result = Run(Standard(), [](HWND dialog) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(alvora::WidgetOf(dialog), &escape);
  });
  EXPECT_EQ(result, IDCANCEL);
  // The second run replaces the function installed by the first. Neither one calls EndDialog, so
  // the close itself has to end the loop.
  result = Run(Standard(), [](HWND dialog) { SendMessageW(dialog, WM_CLOSE, 0, 0); });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogTest, ControlsTakeTheirColoursAndFontsFromTheProgram) {
  // Made before the run, because the procedure hands it out whenever the check box asks for its
  // colours.
  row_brush = CreateSolidBrush(RGB(255, 0, 0));
  Run(Standard(), [](HWND dialog) {
    QWidget* check = alvora::WidgetOf(GetDlgItem(dialog, kCheck));
    QWidget* label = alvora::WidgetOf(GetDlgItem(dialog, kLabel));
    ASSERT_TRUE(check && label);
    QImage shot = check->grab().toImage();
    // The far end of the box's row lies beyond its text: the row's colour.
    EXPECT_EQ(shot.pixelColor(shot.width() - 2, 1), QColor(255, 0, 0));
    EXPECT_EQ(check->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QImage plain = label->grab().toImage();
    EXPECT_NE(plain.pixelColor(plain.width() - 2, 1), QColor(255, 0, 0));

    LOGFONTW bold{};
    // A negative height is the character height itself without internal leading, which is why 24
    // is expected as the pixel size.
    bold.lfHeight = -24;
    bold.lfWeight = 700;
    HFONT heading = CreateFontIndirectW(&bold);
    SendDlgItemMessageW(dialog, kLabel, WM_SETFONT, reinterpret_cast<WPARAM>(heading), 0);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kLabel, WM_GETFONT, 0, 0),
              reinterpret_cast<LRESULT>(heading));
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().pixelSize(), 24);
    EndDialog(dialog, 1);
    DeleteObject(heading);
  });
  // Returning the brush from the procedure doesn't give it away. It is deleted once the dialog is
  // gone and can't ask for it again.
  DeleteObject(row_brush);
  row_brush = nullptr;
}

TEST_F(DialogTest, AQuitMessageEndsTheLoopAndIsPostedAgainForTheOuterOne) {
  HWND made = nullptr;
  INT_PTR result = Run(Standard(), [&](HWND dialog) {
    made = dialog;
    // Nothing calls EndDialog here, so the loop is left by the quit message alone and the result
    // is 0.
    PostQuitMessage(5);
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(IsWindow(made));
  MSG msg{};
  // GetMessageW answers FALSE for WM_QUIT, with the exit code in wParam. Reading it also takes it
  // off the queue, so it can't end the loop of a later test.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(DialogTest, AControlOfAnUnknownClassFailsTheDialog) {
  TemplateWriter t(WS_POPUP, u"Broken", 50, 50);
  t.NamedItem(u"NoSuchControl", 5);
  // A recognisable value beforehand proves that the failing call set the error itself.
  SetLastError(0xDEADBEEF);
  // -1 means that the dialog could not be made, and the search by caption below shows that no
  // half-built window stays behind.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Get(), nullptr, TestDialogProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  EXPECT_EQ(FindWindowW(u"Dialog", u"Broken"), nullptr);
}

}  // namespace

namespace {

// A control outside any dialog, in a parent that is never shown: it still keeps its items (the
// program fills lists before anything is on screen).
TEST(StandaloneControl, WorksInAParentThatWasNeverShown) {
  window_test::IsolateUserFolders();
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"HiddenParent";
  RegisterClassW(&wc);
  HWND parent = CreateWindowExW(0, u"HiddenParent", u"", 0, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  // The class name is in lower case, as class names are matched without regard to case. For a
  // child window the menu argument carries the control id.
  HWND combo = CreateWindowExW(0, u"combobox", u"", WS_CHILD | CBS_DROPDOWN, 0, 0, 80, 80, parent,
                               reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"07:00")), 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 1);
  // CBS_DROPDOWN has an editable field, so it takes a text that is not among its items.
  EXPECT_TRUE(SetWindowTextW(combo, u"7:30"));
  WCHAR text[16];
  EXPECT_EQ(GetWindowTextW(combo, text, 16), 4);
  EXPECT_FALSE(IsWindowVisible(combo));
  DestroyWindow(parent);
}

}  // namespace
