// SPDX-License-Identifier: GPL-3.0-or-later
// The help viewer and the browser: what the desktop's handler is asked to open, that the call
// does not wait for it, and what is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/shell/desktop_open.h"
#include "platform/shell/help_launch.h"
#include "platform/shell/web_launch.h"
#include "tests/platform/shell/launch/fake_handler.h"

namespace {

using fake_desktop::FakeDesktop;
using Words = std::vector<std::string>;

// Checks the help and web launch calls by the words a recording handler was really started with.
// Each launch test first makes a FakeDesktop, whose constructor points HOME, the XDG variables and
// PATH at a temporary folder; entries and defaults are added, OpenHelp or OpenAddress makes the
// call, and Recorded returns what the handler wrote down. Forget has to come between two launches
// in one test, or Recorded would return the first one's words at once. Refusals are told apart by
// the last error, and an empty record confirms that nothing was started.
BOOL OpenHelp(const std::string& posix_command_line) {
  std::u16string line = alvora::FromPosixPath(posix_command_line);
  return CreateProcessW(u"peghelp.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, nullptr);
}

// Fields other than size and address stay zero, so no verb or parameters are passed; the refusal
// test fills those in itself.
BOOL OpenAddress(LPCWSTR address) {
  SHELLEXECUTEINFO info = {};
  info.cbSize = sizeof info;
  info.lpFile = address;
  return ShellExecuteEx(&info);
}

// An unclosed quote gives no words at all instead of a partial command, the same answer as for an
// empty line. In the mixed case the escapes first give sh -c "echo \$HOME \"x\"", and the quoting
// then leaves three words, the last being echo $HOME "x".
TEST(ExecLine, WordsAfterEscapesAndQuotes) {
  const struct {
    const char* exec;
    Words words;
  } cases[] = {
      {"firefox %u", {"firefox", "%u"}},
      {"  a\tb  ", {"a", "b"}},
      {"\"/opt/My Browser/run\" --new-tab %U", {"/opt/My Browser/run", "--new-tab", "%U"}},
      // the entry's own escape (\s, \\) first, then the quoting's (\" \$ \\ inside quotes)
      {R"(sh\s-c "echo \\$HOME \\"x\\"")", {"sh", "-c", "echo $HOME \"x\""}},
      {"\"unclosed %u", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(alvora::SplitExecLine(c.exec), c.words) << c.exec;
}

TEST(HelpViewer, OpensTheFileAtItsAnchorInTheDefaultHtmlApplicationWithoutWaiting) {
  FakeDesktop desktop;
  const std::string help = desktop.root + "/My Apps/alvora.html";
  std::filesystem::create_directories(desktop.root + "/My Apps");
  std::ofstream(help) << "<html></html>";
  desktop.AddEntry("recorder.desktop", "\"" + desktop.recorder + "\" --new-window %u");
  // The first id has no entry, so the search must go on to the second one in the list.
  desktop.SetDefaults("text/html=missing.desktop;recorder.desktop;\n");

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(OpenHelp(help + "#dialog_alarm_sound"));
  // The recorder stays for up to 200 × 0.05 s, about 10 s, unless released, so coming back within
  // 2 s shows that the call did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  const Words words = desktop.Recorded();
  // The blank in the folder name is escaped as %20, while the # stays bare, as it begins the
  // anchor and is not part of the path.
  EXPECT_EQ(words, (Words{desktop.recorder, "--new-window",
                          "file://" + desktop.root + "/My%20Apps/alvora.html#dialog_alarm_sound"}));
  EXPECT_TRUE(desktop.StillWaiting()) << "the handler runs on after the call came back";
}

TEST(HelpViewer, WhereTheDefaultTakesOnlyFilesItGetsThePathAndWithoutADefaultXdgOpenTheUrl) {
  FakeDesktop desktop;
  const std::string help = desktop.root + "/alvora.html";
  std::ofstream(help) << "<html></html>";

  desktop.InstallOnPath("xdg-open");
  ASSERT_TRUE(OpenHelp(help + "#dialog_main"));
  EXPECT_EQ(desktop.Recorded(),
            (Words{desktop.root + "/bin/xdg-open", "file://" + help + "#dialog_main"}));

  desktop.Forget();
  // A system-wide default (XDG_DATA_DIRS) counts as well; %f gets the local path.
  desktop.AddEntry("viewer.desktop", desktop.recorder + " %f");
  desktop.SetDefaults("text/html=viewer.desktop\n", "/sysdata/applications");
  // xdg-open is still on PATH here, so this also shows that a default goes before it. The anchor
  // is dropped, since a local path cannot carry one.
  ASSERT_TRUE(OpenHelp(help + "#dialog_main"));
  EXPECT_EQ(desktop.Recorded(), (Words{desktop.recorder, help}));
}

// An installed program asks beside itself (bin/) and finds its guide with its data; a guide
// beside the executable, as in the build folder, comes first.
TEST(HelpViewer, AGuideNotBesideTheProgramIsTakenFromShareBesideBin) {
  FakeDesktop desktop;
  desktop.AddEntry("recorder.desktop", desktop.recorder + " %u");
  desktop.SetDefaults("text/html=recorder.desktop\n");
  std::filesystem::create_directories(desktop.root + "/usr/bin");
  std::filesystem::create_directories(desktop.root + "/usr/share/alvora");
  const std::string asked = desktop.root + "/usr/bin/alvora.html";
  const std::string installed = desktop.root + "/usr/share/alvora/alvora.html";
  std::ofstream(installed) << "<html></html>";

  ASSERT_TRUE(OpenHelp(asked + "#dialog_about"));
  EXPECT_EQ(desktop.Recorded(), (Words{desktop.recorder, "file://" + installed + "#dialog_about"}));

  desktop.Forget();
  std::ofstream(asked) << "<html></html>";
  ASSERT_TRUE(OpenHelp(asked + "#dialog_about"));
  EXPECT_EQ(desktop.Recorded(), (Words{desktop.recorder, "file://" + asked + "#dialog_about"}));
}

TEST(HelpViewer, Refusals) {
  FakeDesktop desktop;
  const std::string help = desktop.root + "/alvora.html";
  std::u16string line = alvora::FromPosixPath(help);

  SetLastError(0);
  EXPECT_FALSE(OpenHelp(help + "#dialog_main"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "no help file";

  std::ofstream(help) << "<html></html>";
  EXPECT_FALSE(CreateProcessW(u"notepad.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  PROCESS_INFORMATION process{};
  EXPECT_FALSE(CreateProcessW(u"peghelp.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, nullptr, &process));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

  // Neither a default application nor xdg-open: nothing to start, and it says so.
  EXPECT_FALSE(OpenHelp(help + "#dialog_main"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
  EXPECT_TRUE(desktop.Recorded(200).empty());
}

// xdg-open's answer counts: one that found nothing is no opened page, one that says it opened
// something or still runs (the browser it started in its foreground) is. An installed entry that
// declares the type is the last resort, where xdg-open found nothing or is not there at all.
TEST(HelpViewer, WhatXdgOpenAnswersDecidesAndAnEntryDeclaringTheTypeIsTheLastResort) {
  FakeDesktop desktop;
  const std::string help = desktop.root + "/alvora.html";
  std::ofstream(help) << "<html></html>";
  const std::string opener = desktop.root + "/bin/xdg-open";
  const auto write_opener = [&](const std::string& body) {
    std::ofstream(opener) << "#!/bin/sh\n" << body << "\n";
    chmod(opener.c_str(), 0755);
  };

  const struct {
    const char* body;
    BOOL opened;
  } answers[] = {
      {"exit 3", FALSE},  // no tool for this desktop
      {"exit 4", FALSE},  // the action failed: no browser
      {"kill -9 $$", FALSE},
      {"exit 0", TRUE},
  };
  for (const auto& answer : answers) {
    write_opener(answer.body);
    SetLastError(0);
    EXPECT_EQ(OpenHelp(help + "#dialog_main"), answer.opened) << answer.body;
    if (!answer.opened) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION)) << answer.body;
    }
  }

  // Still running at the bound: a browser in its foreground. The call comes back without it.
  desktop.InstallOnPath("xdg-open");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(OpenHelp(help + "#dialog_main"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
  EXPECT_EQ(desktop.Recorded(), (Words{opener, "file://" + help + "#dialog_main"}));
  EXPECT_TRUE(desktop.StillWaiting());

  // xdg-open finds nothing, but a program says it shows HTML (no default set for it).
  desktop.Forget();
  write_opener("exit 3");
  desktop.AddEntry("viewer.desktop", desktop.recorder + " %u", "MimeType=image/png;text/html;\n");
  desktop.AddEntry("other.desktop", "/nonexistent %u", "MimeType=text/plain;\n");
  EXPECT_TRUE(OpenHelp(help + "#dialog_about"));
  EXPECT_EQ(desktop.Recorded(), (Words{desktop.recorder, "file://" + help + "#dialog_about"}));

  // No xdg-open at all: the same entry takes a web address of its scheme only.
  desktop.Forget();
  std::filesystem::remove(opener);
  EXPECT_TRUE(OpenHelp(help + "#dialog_about"));
  EXPECT_EQ(desktop.Recorded(), (Words{desktop.recorder, "file://" + help + "#dialog_about"}));
  desktop.Forget();
  EXPECT_FALSE(OpenAddress(u"https://example.org/"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
  EXPECT_TRUE(desktop.Recorded(200).empty());
}

// Where the guide is, for the user to open it by hand: as the launch finds it.
TEST(HelpViewer, TheHelpFilesPathIsWhereTheLaunchFindsIt) {
  FakeDesktop desktop;
  std::filesystem::create_directories(desktop.root + "/usr/bin");
  std::filesystem::create_directories(desktop.root + "/usr/share/alvora");
  const std::string asked = desktop.root + "/usr/bin/alvora.html";
  const std::string installed = desktop.root + "/usr/share/alvora/alvora.html";
  const auto path_of = [](const std::string& line) {
    const std::u16string text = alvora::FromPosixPath(line);
    WCHAR path[324] = {};
    return alvora::GetHelpFilePath(text.c_str(), path, 324) ? alvora::ToUtf8(path)
                                                            : std::string("-");
  };
  EXPECT_EQ(path_of(asked + "#dialog_main"), "-");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::ofstream(installed) << "<html></html>";
  EXPECT_EQ(path_of(asked + "#dialog_main"), installed);
  std::ofstream(asked) << "<html></html>";
  EXPECT_EQ(path_of(asked + "#dialog_main"), asked);
  EXPECT_EQ(path_of(asked), asked);

  const std::u16string line = alvora::FromPosixPath(asked);
  WCHAR small[8];
  EXPECT_FALSE(alvora::GetHelpFilePath(line.c_str(), small, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(WebAddress, GoesToTheSchemesHandlerAsOneWordWithoutAShell) {
  FakeDesktop desktop;
  desktop.AddEntry("web.desktop", desktop.recorder + " %U");
  desktop.SetDefaults("x-scheme-handler/https=web.desktop\n");
  const std::string sentinel = desktop.root + "/touched";
  // Pasted into a shell command, this would be cut at the semicolon, and touch would create the
  // sentinel file.
  const std::u16string address =
      alvora::FromUtf8("https://example.org/alvora?a=1;touch${IFS}" + sentinel + "&b=`id`");

  ASSERT_TRUE(OpenAddress(address.c_str()));
  const Words words = desktop.Recorded();
  // The program and a single word, so the address was not split. The comparison below stops short
  // of ${IFS}, leaving open how the characters from there on are spelled.
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[1].rfind("https://example.org/alvora?a=1;touch", 0), 0u) << words[1];
  EXPECT_FALSE(std::filesystem::exists(sentinel));

  desktop.Forget();
  // http has no default here: xdg-open gets it.
  desktop.InstallOnPath("xdg-open");
  ASSERT_TRUE(OpenAddress(u"http://example.org/"));
  EXPECT_EQ(desktop.Recorded(), (Words{desktop.root + "/bin/xdg-open", "http://example.org/"}));
}

TEST(WebAddress, Refusals) {
  FakeDesktop desktop;
  // Installed so that a request wrongly let through would leave a record.
  desktop.InstallOnPath("xdg-open");
  SHELLEXECUTEINFO info = {};
  info.cbSize = sizeof info - 1;
  info.lpFile = u"https://example.org/";
  EXPECT_FALSE(ShellExecuteEx(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Each fault is put right before the next is set, so each error has a single cause.
  info.cbSize = sizeof info;
  info.lpVerb = u"print";
  EXPECT_FALSE(ShellExecuteEx(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  info.lpVerb = nullptr;
  info.lpParameters = u"--kiosk";
  EXPECT_FALSE(ShellExecuteEx(&info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(OpenAddress(u"no address"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(desktop.Recorded(200).empty());
}

}  // namespace
