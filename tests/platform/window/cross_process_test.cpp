// SPDX-License-Identifier: GPL-3.0-or-later
// Windows of another process: finding them, sending to them in every kind of loop, a peer that
// died or hangs, and what may not cross.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include "core/window_messages.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/window/message.h"
#include "platform/window/peer_protocol.h"
#include "platform/window/window.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using window_test::Child;

class CrossProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window_test::IsolateUserFolders(); }

  // A peer with one window, ready to be found.
  static std::unique_ptr<Child> StartPeer(const char* mode, const char* class_name = "PeerClass",
                                          const char* title = "Peer Title") {
    auto child = std::make_unique<Child>(
        std::vector<std::string>{window_test::PeerProgram(), class_name, title, mode});
    EXPECT_EQ(child->ReadLine(), "ready");
    return child;
  }
};

TEST_F(CrossProcessTest, FindsThePeersWindowIgnoringLetterCase) {
  auto peer = StartPeer("loop");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(FindWindowW(u"peerclass", u"PEER TITLE"), found);
  EXPECT_EQ(FindWindowW(nullptr, u"Peer Title"), found);
  EXPECT_EQ(FindWindowW(u"PeerClass", nullptr), found);
  EXPECT_EQ(FindWindowW(u"PeerClass", u"Peer Title 2"), nullptr);
  EXPECT_EQ(FindWindowW(u"Other", u"Peer Title"), nullptr);
  DWORD process = 0;
  EXPECT_NE(GetWindowThreadProcessId(found, &process), 0u);
  EXPECT_EQ(process, static_cast<DWORD>(peer->pid()));
  EXPECT_TRUE(IsWindow(found));
  WCHAR title[32] = {};
  EXPECT_EQ(GetWindowTextW(found, title, 32), 10);
  EXPECT_EQ(std::u16string(title), u"Peer Title");
  WCHAR class_name[32] = {};
  EXPECT_EQ(GetClassNameW(found, class_name, 32), 9);
}

// The peer's handler answers 1000 + wParam on its own thread, -1 on any other.
struct LoopCase {
  const char* mode;
  const char* announced;  // a line the peer prints once it is in that loop, or null
};

class SendInLoopTest : public CrossProcessTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(SendInLoopTest, ReturnsTheHandlersResultFromTheReceiversThread) {
  auto peer = StartPeer(GetParam().mode);
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  if (GetParam().announced) {
    // The nested loop starts with a posted message: get it handled first.
    EXPECT_EQ(SendMessageW(found, WM_APP + 1, 0, 0), 1000);
    EXPECT_EQ(peer->ReadLine(), GetParam().announced);
  }
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(SendMessageW(found, WM_APP + 1, 5, 0), 1005);
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  // The result is 32 bits, as on the platform.
  EXPECT_EQ(SendMessageW(found, WM_APP + 1, (WPARAM{1} << 32) + 7, 0), 1007);
  EXPECT_EQ(SendMessageW(found, WM_APP + 1, static_cast<WPARAM>(-1001), 0), -1);
  EXPECT_EQ(SendMessageW(found, WM_APP + 2, 0, 0), 7);  // ends the peer's loops
  EXPECT_EQ(peer->Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Loops, SendInLoopTest,
                         ::testing::Values(LoopCase{"loop", nullptr}, LoopCase{"modal", nullptr},
                                           LoopCase{"nested", "nested"}),
                         [](const auto& param_info) { return std::string(param_info.param.mode); });

LRESULT CALLBACK CallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 1) return 500 + static_cast<LRESULT>(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(CrossProcessTest, APeerThatSendsBackWhileTheSenderWaitsIsAnswered) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CallerProc;
  wc.lpszClassName = u"CallerClass";
  RegisterClassW(&wc);
  HWND caller = CreateWindowExW(0, u"CallerClass", u"Caller", WS_DISABLED, 0, 0, 1, 1, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(caller, nullptr);
  auto peer = StartPeer("loop");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  DWORD_PTR result = 0;
  // Well inside the bound: the answer must not come from a time-out on either side.
  ASSERT_TRUE(SendMessageTimeoutW(found, WM_APP + 4, 3, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(static_cast<LRESULT>(result), 504);
  DestroyWindow(caller);
}

TEST_F(CrossProcessTest, AKilledPeerHasNoWindowAtOnce) {
  auto peer = StartPeer("loop");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  std::string socket = alvora::PeerSocketPath(static_cast<uint32_t>(peer->pid()));
  peer->Kill();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  HWND again = found;
  while (again && std::chrono::steady_clock::now() < deadline) {
    again = FindWindowW(u"PeerClass", u"Peer Title");
  }
  EXPECT_EQ(again, nullptr);
  EXPECT_FALSE(IsWindow(found));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(SendMessageW(found, WM_APP + 1, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(SetForegroundWindow(found));
  EXPECT_EQ(SendToWindow(WM_APP + 1, u"PeerClass", u"Peer Title"), -1);
  EXPECT_NE(access(socket.c_str(), F_OK), 0) << "the dead peer's socket file stays behind";
}

TEST_F(CrossProcessTest, AHungPeerIsFoundButASendRunsIntoItsBound) {
  auto peer = StartPeer("hang");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  DWORD_PTR result = 0xDEADBEEF;
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(SendMessageTimeoutW(found, WM_APP + 1, 0, 0, SMTO_ABORTIFHUNG, 200, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0xDEADBEEFu);
}

TEST_F(CrossProcessTest, SendToWindowCountsAHungPeerAsNoWindow) {
  auto peer = StartPeer("hang", "CSAlvoraBubble", "VUQ:: Alvora Alert");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(SendToAlertWindow(WM_APP + 6), -1);
  // It gave up; it did not wait for ever (the bound itself is 10 s).
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(CrossProcessTest, TheProgramsSendersReachTheirWindows) {
  EXPECT_EQ(SendToMainWindow(WM_APP + 1), -1);
  auto main_window = StartPeer("loop", "Dialog", "VUQ:: Alvora");
  auto alert_window = StartPeer("modal", "CSAlvoraBubble", "VUQ:: Alvora Alert");
  EXPECT_EQ(SendToMainWindow(WM_APP + 1), 1000);
  EXPECT_EQ(SendToAlertWindow(WM_APP + 1), 1000);
  EXPECT_EQ(SendToWindow(WM_APP + 1, u"Dialog", u"VUQ:: Alvora Alert"), -1);
}

TEST_F(CrossProcessTest, OnlyMessagesWithoutPointersCross) {
  auto peer = StartPeer("loop");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  for (UINT message : {UINT{WM_SETTEXT}, UINT{WM_GETTEXT}, UINT{WM_NOTIFY}, UINT{WM_TIMER},
                       UINT{WM_USER}, UINT{0xC000}}) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(SendMessageW(found, message, 0, 0x1234), 0) << message;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << message;
  }
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(PostMessageW(found, WM_APP + 1, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(SendMessageW(found, WM_APP + 1, 1, 0), 1001);  // still serving
}

// The receiver does not trust its peer: a request it cannot read, or one carrying a message with
// pointers, is refused without reaching the window, and it goes on serving.
TEST_F(CrossProcessTest, TheReceiverRefusesGarbledAndPointerRequests) {
  auto peer = StartPeer("loop");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  std::string path = alvora::PeerSocketPath(static_cast<uint32_t>(peer->pid()));
  auto ask = [&](const void* data, size_t size) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    alvora::WriteAll(fd, data, size);
    alvora::PeerReplyHeader reply{};
    bool answered = alvora::ReadAll(fd, &reply, sizeof reply, alvora::MonotonicMs() + 5000);
    close(fd);
    return answered ? reply.status : 0xFFFFFFFFu;
  };
  alvora::PeerRequest request{alvora::kPeerMagic,
                              alvora::kPeerSend,
                              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(found)),
                              WM_SETTEXT,
                              0,
                              0x1234};
  EXPECT_EQ(ask(&request, sizeof request), alvora::kPeerRefused);
  alvora::PeerRequest garbled = request;
  garbled.magic = 0;
  EXPECT_EQ(ask(&garbled, sizeof garbled), alvora::kPeerRefused);
  EXPECT_EQ(ask(&request, 5), alvora::kPeerRefused);  // short, then silent
  alvora::PeerRequest unknown = request;
  unknown.kind = 99;
  EXPECT_EQ(ask(&unknown, sizeof unknown), alvora::kPeerRefused);
  EXPECT_EQ(SendMessageW(found, WM_APP + 1, 2, 0), 1002);
}

// Clients that connect and never say anything (stopped, slow or hostile) hold up no one: the
// process is still found, sent to and raised at once beside a hundred of them.
TEST_F(CrossProcessTest, IdleConnectionsStallNoOne) {
  auto peer = StartPeer("loop");
  const std::string path = alvora::PeerSocketPath(static_cast<uint32_t>(peer->pid()));
  // A few already outlast a lookup's bound if served one after another; a hundred would hold
  // every client up for good.
  for (int count : {3, 100}) {
    window_test::IdleConnections idle(path, count);
    ASSERT_EQ(idle.size(), static_cast<size_t>(count));
    HWND found = FindWindowW(u"PeerClass", u"Peer Title");
    ASSERT_NE(found, nullptr) << count;
    EXPECT_EQ(SendMessageW(found, WM_APP + 1, static_cast<WPARAM>(count), 0), 1000 + count);
    EXPECT_TRUE(SetForegroundWindow(found)) << count;
    EXPECT_EQ(SendToWindow(WM_APP + 1, u"PeerClass", u"Peer Title"), 1000) << count;
  }
}

TEST_F(CrossProcessTest, SetForegroundWindowActivatesThePeersWindow) {
  auto peer = StartPeer("shown");
  // The peer's second window is the active one first.
  std::string line;
  do {
    line = peer->ReadLine();
  } while (!line.empty() && line != "active Other");
  ASSERT_EQ(line, "active Other");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(SetForegroundWindow(found));
  EXPECT_EQ(peer->ReadLine(), "active Peer Title");
}

// A second start from a launcher on Wayland: the token the launcher gave it goes with the raise,
// and the running window activates with it.
TEST_F(CrossProcessTest, SetForegroundWindowHandsTheActivationTokenOn) {
  auto peer = StartPeer("shown");
  std::string line;
  do {
    line = peer->ReadLine();
  } while (!line.empty() && line != "active Other");
  HWND found = FindWindowW(u"PeerClass", u"Peer Title");
  ASSERT_NE(found, nullptr);
  setenv("XDG_ACTIVATION_TOKEN", "launcher-token-4f2a", 1);
  EXPECT_TRUE(SetForegroundWindow(found));
  unsetenv("XDG_ACTIVATION_TOKEN");
  EXPECT_EQ(peer->ReadLine(), "active Peer Title");
  EXPECT_EQ(peer->ReadLine(), "token launcher-token-4f2a");
}

}  // namespace
