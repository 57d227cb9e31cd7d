// SPDX-License-Identifier: GPL-3.0-or-later
// Windows without Qt: the messages of creation and destruction in order, classes, text, window
// words, relations, showing and enabling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "tests/platform/window/window_test_support.h"

namespace {

// Exercises the window functions through one registered class whose procedure logs six kinds of
// message into a shared list. The fixture registers that class once, and before each test it
// empties the list and resets the answer the procedure gives to WM_CREATE. Tests make windows with
// Make or CreateWindowExW, then check return values, error codes or the logged sequence. Each log
// entry pairs a handle with a message, so the order between a parent and its child can be checked
// too.
struct Event {
  HWND window;
  UINT message;
  bool operator==(const Event&) const = default;
};
std::vector<Event> events;
// What TracingProc returns for WM_CREATE: 0 lets creation go on, and -1 makes CreateWindowExW
// destroy the window and return null. SetUp puts it back to 0, so a test that changes it need not
// restore it.
LRESULT create_answer = 0;

// Messages outside the six are left out of the log, so expected sequences need not list them.
// Everything but WM_CREATE goes on to DefWindowProcW, whose answer to WM_NCCREATE has to be
// nonzero for creation to continue.
LRESULT CALLBACK TracingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_SHOWWINDOW:
    case WM_ENABLE:
      events.push_back({window, message});
      break;
    default:
      break;
  }
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // The last argument of CreateWindowExW must be null or the address of an LPVOID. The handle is
    // stored while creation is still running, so a caller gets it even when the window is then
    // refused.
    if (create->lpCreateParams) *static_cast<LPVOID*>(create->lpCreateParams) = window;
    return create_answer;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  // Runs once for the suite because a second registration of the same name fails, as
  // ClassesAreRefusedTwiceAndUnknownOnesFail shows.
  static void SetUpTestSuite() {
    window_test::IsolateUserFolders();
    WNDCLASSW wc{};
    wc.lpfnWndProc = TracingProc;
    // Room for two 8-byte values, at offsets 0 and 8; WindowWordsAndExtraBytes counts on exactly
    // 16.
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"TraceClass";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  void SetUp() override {
    events.clear();
    create_answer = 0;
  }
  // The id travels in the menu parameter, which holds the control number only for a WS_CHILD
  // window; other styles leave it 0.
  static HWND Make(LPCWSTR title, DWORD style = 0, HWND parent = nullptr, int id = 0) {
    return CreateWindowExW(0, u"TraceClass", title, style, 1, 2, 30, 40, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
};

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND top = Make(u"top");
  HWND child = Make(u"child", WS_CHILD, top, 10);
  ASSERT_TRUE(top && child);
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY goes from the parent down, while WM_NCDESTROY comes from the child up: the parent
  // gets its last message only after its child is gone.
  const std::vector<Event> expected = {
      {top, WM_NCCREATE}, {top, WM_CREATE},    {child, WM_NCCREATE},  {child, WM_CREATE},
      {top, WM_DESTROY},  {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY},
  };
  EXPECT_EQ(events, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowTest, CreateParametersReachWmCreateAndMinusOneRefusesTheWindow) {
  LPVOID seen_window = nullptr;
  HWND made = CreateWindowExW(0, u"TraceClass", u"p", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              &seen_window);
  EXPECT_EQ(seen_window, made);
  DestroyWindow(made);

  create_answer = -1;
  events.clear();
  LPVOID refused = nullptr;
  EXPECT_EQ(
      CreateWindowExW(0, u"TraceClass", u"r", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, &refused),
      nullptr);
  ASSERT_NE(refused, nullptr);
  // The handle was stored during WM_CREATE, so it is not null although it no longer names a
  // window.
  EXPECT_FALSE(IsWindow(static_cast<HWND>(refused)));
  EXPECT_EQ(events.back().message, static_cast<UINT>(WM_NCDESTROY));
}

TEST_F(WindowTest, ClassesAreRefusedTwiceAndUnknownOnesFail) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TracingProc;
  wc.lpszClassName = u"traceclass";  // names ignore letter case
  // Plants a code other than the expected one, so the check below cannot pass on an error left by
  // an earlier call.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(
      CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  // This live window is what makes UnregisterClassW fail below. The class has to outlive this
  // test, as others in the same process use it.
  HWND made = Make(u"x");
  WCHAR name[32];
  // The count leaves out the terminator, and the name comes back in the letter case it was
  // registered with.
  EXPECT_EQ(GetClassNameW(made, name, 32), 10);
  EXPECT_EQ(std::u16string(name), u"TraceClass");
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(UnregisterClassW(u"TraceClass", nullptr));  // a window of it still exists
  DestroyWindow(made);
}

TEST_F(WindowTest, TextIsKeptAndCutToTheBuffer) {
  HWND made = Make(u"VUQ:: Alvora");
  WCHAR buffer[8];
  // The filler leaves no stray zero in the buffer, so the terminator has to come from the call
  // itself.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // Eight places hold seven characters and the terminator, so the text of 12 is cut after "VUQ::
  // A". The full length is still reported by GetWindowTextLengthW.
  EXPECT_EQ(GetWindowTextW(made, buffer, 8), 7);
  EXPECT_EQ(std::u16string(buffer), u"VUQ:: A");
  EXPECT_EQ(GetWindowTextLengthW(made), 12);
  EXPECT_TRUE(SetWindowTextW(made, u"other"));
  EXPECT_EQ(GetWindowTextW(made, buffer, 8), 5);
  EXPECT_EQ(std::u16string(buffer), u"other");
  DestroyWindow(made);
}

TEST_F(WindowTest, RelationsFollowCreationOrder) {
  HWND top = Make(u"top");
  HWND a = Make(u"a", WS_CHILD, top, 1000);
  HWND b = Make(u"b", WS_CHILD, top, 1001);
  // With WS_POPUP the parent argument becomes the owner, so this window is missing from the child
  // chain and from IsChild.
  HWND owned = Make(u"owned", WS_POPUP, top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
  EXPECT_EQ(GetParent(a), top);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetWindow(owned, GW_CHILD), nullptr);
  EXPECT_TRUE(IsChild(top, b));
  EXPECT_FALSE(IsChild(top, owned));
  EXPECT_EQ(GetDlgItem(top, 1001), b);
  EXPECT_EQ(GetDlgCtrlID(b), 1001);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(GetDlgItem(top, 5), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
  DestroyWindow(top);  // takes the owned popup along
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, WindowWordsAndExtraBytes) {
  HWND made = Make(u"w", WS_DISABLED);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(made, GWL_STYLE)), WS_DISABLED);
  EXPECT_EQ(SetWindowLongPtrW(made, GWLP_USERDATA, 0x1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(made, GWLP_USERDATA), 0x1234);
  // The setter returns the previous value, 0 in a new window. Offset 8 is the last that fits an
  // 8-byte value, since 8 + 8 = 16.
  EXPECT_EQ(SetWindowLongPtrW(made, 8, -5), 0);
  EXPECT_EQ(GetWindowLongPtrW(made, 8), -5);
  EXPECT_EQ(SetWindowLongW(made, 0, 77), 0);
  EXPECT_EQ(GetWindowLongW(made, 0), 77);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(SetWindowLongPtrW(made, 12, 1), 0);  // 12 + 8 bytes do not fit in 16
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetWindowLongPtrW(made, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TracingProc));
  DestroyWindow(made);
}

TEST_F(WindowTest, ShowAndEnableAnswerThePreviousStateAndNotifyOnChange) {
  // A window that is never shown needs no display: none of this makes a widget.
  HWND made = Make(u"hidden", WS_DISABLED);
  // Drops the creation messages, so only those caused by EnableWindow are compared.
  events.clear();
  EXPECT_FALSE(IsWindowEnabled(made));
  // EnableWindow answers whether the window was disabled before the call, not whether it
  // succeeded. Three calls make two changes, hence two WM_ENABLE entries.
  EXPECT_TRUE(EnableWindow(made, TRUE));    // was disabled
  EXPECT_FALSE(EnableWindow(made, TRUE));   // no change, no notice
  EXPECT_FALSE(EnableWindow(made, FALSE));  // was enabled
  EXPECT_FALSE(IsWindowVisible(made));
  const std::vector<Event> expected = {{made, WM_ENABLE}, {made, WM_ENABLE}};
  EXPECT_EQ(events, expected);
  RECT r{};
  ASSERT_TRUE(GetClientRect(made, &r));
  // A client rectangle starts at 0,0, so right and bottom are the width and height given in Make,
  // without its position 1,2.
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 40);
  DestroyWindow(made);
}

TEST_F(WindowTest, BadHandlesAreRefused) {
  HWND made = Make(u"gone");
  DestroyWindow(made);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(DestroyWindow(made));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(CreateWindowExW(0, u"TraceClass", u"c", WS_CHILD, 0, 0, 1, 1, made, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Starts with a character in place, so the zero checked below must have been written by the
  // failed call.
  WCHAR buffer[4] = {u'x', 0, 0, 0};
  EXPECT_EQ(GetWindowTextW(made, buffer, 4), 0);
  EXPECT_EQ(buffer[0], 0);
}

}  // namespace
