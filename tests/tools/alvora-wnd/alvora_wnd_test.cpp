// SPDX-License-Identifier: GPL-3.0-or-later
// build/alvora-wnd against a real peer process: the list, a send with its result, and the exit
// statuses of the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "tests/platform/window/window_test_support.h"

namespace {

using window_test::Child;

struct ToolRun {
  std::string output;
  int status;
};

// Runs the built tool to its end and gathers its output line by line. ReadLine hands back lines
// without their newline, so the loop adds it again, and an empty line counts as the end of the
// output.
ToolRun Tool(std::vector<std::string> args) {
  args.insert(args.begin(), std::string(ALVORA_BUILD_DIR) + "/alvora-wnd");
  Child tool(args);
  ToolRun run{"", 0};
  for (std::string line = tool.ReadLine(); !line.empty(); line = tool.ReadLine()) {
    run.output += line + "\n";
  }
  run.status = tool.Wait();
  return run;
}

class AlvoraWndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { window_test::IsolateUserFolders(); }
  // Each test gets a fresh peer. Waiting for its "ready" keeps the tool from looking for the
  // window too early.
  void SetUp() override {
    peer = std::make_unique<Child>(
        std::vector<std::string>{window_test::PeerProgram(), "Dialog", "VUQ:: Alvora", "loop"});
    ASSERT_EQ(peer->ReadLine(), "ready");
  }
  std::unique_ptr<Child> peer;
};

TEST_F(AlvoraWndTest, ListsThePeersWindowWithItsProcess) {
  ToolRun run = Tool({"list"});
  EXPECT_EQ(run.status, 0);
  // The whole output is compared, so the peer's window must be the only one listed.
  EXPECT_EQ(run.output, std::to_string(peer->pid()) + "\tDialog\tVUQ:: Alvora\n");
}

TEST_F(AlvoraWndTest, SendPrintsTheResult) {
  // The peer answers 1000 + wParam; numbers may be decimal or hexadecimal.
  ToolRun run = Tool({"send", "dialog", "VUQ:: Alvora", "0x8001", "5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "1005\n");
  // 32769 is 0x8001 in decimal, so this is the same message; 0x10 is 16, giving 1000 + 16 = 1016.
  // The last argument may be left out, as above.
  run = Tool({"send", "Dialog", "VUQ:: Alvora", "32769", "0x10", "0"});
  EXPECT_EQ(run.output, "1016\n");
}

TEST_F(AlvoraWndTest, SendWorksBesideIdleConnections) {
  window_test::IdleConnections idle(alvora::RuntimeDir() + "/wnd-" + std::to_string(peer->pid()),
                                    100);
  // With fewer connections held open, the send below would prove less than the test claims.
  ASSERT_EQ(idle.size(), 100u);
  ToolRun run = Tool({"send", "Dialog", "VUQ:: Alvora", "0x8001", "5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "1005\n");
  EXPECT_EQ(Tool({"list"}).output, std::to_string(peer->pid()) + "\tDialog\tVUQ:: Alvora\n");
}

struct Failure {
  std::vector<std::string> args;
  int status;
};

TEST_F(AlvoraWndTest, FailuresHaveTheirExitStatus) {
  const Failure cases[] = {
      {{"send", "Dialog", "Other title", "0x8001"}, 1},  // no such window
      {{"send", "Dialog", "VUQ:: Alvora", "12"}, 3},     // WM_SETTEXT carries a pointer
      {{"send", "Dialog", "VUQ:: Alvora", "0x80zz"}, 2},
      {{"send", "Dialog", "VUQ:: Alvora"}, 2},
      {{"list", "extra"}, 2},
      {{}, 2},
  };
  for (const Failure& c : cases) {
    ToolRun run = Tool(c.args);
    // The last argument names the failing case; back() on an empty vector is undefined, hence the
    // check for the case without arguments.
    EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(run.output, "");
  }
}

}  // namespace
