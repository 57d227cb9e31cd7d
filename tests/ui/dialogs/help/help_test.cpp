// SPDX-License-Identifier: GPL-3.0-or-later
// Help topics and web addresses reach the desktop's handlers with the right URL, and the user guide
// is where Help finds it: beside the built executable, and with the installed program's data.
#include "ui/dialogs/help.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "tests/platform/shell/launch/fake_handler.h"

namespace {

namespace fs = std::filesystem;
using fake_desktop::FakeDesktop;
using Words = std::vector<std::string>;

// The test executable's own path. readlink writes no terminating null, so the string is cut to the
// returned length; a failed call gives an empty string.
std::string Self() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The whole file as text. A file that cannot be opened gives an empty string, which ExpectGuide
// reports as a missing guide.
std::string Read(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

TEST(Help, TopicOpensTheHelpFileBesideTheExecutableAtItsAnchor) {
  FakeDesktop desktop;
  desktop.AddEntry("browser.desktop", desktop.recorder + " %u");
  desktop.SetDefaults("text/html=browser.desktop\nx-scheme-handler/https=browser.desktop\n");
  // The help file has to exist before the topic is shown: the last part of this test removes it
  // and expects that nothing opens.
  const std::string help = Self() + ".html";  // the executable has no extension
  std::ofstream(help) << "<html></html>";

  ShowHelpTopic(u"dialog_alarm_sound");
  EXPECT_EQ(desktop.Recorded(),
            (Words{desktop.recorder, "file://" + help + "#dialog_alarm_sound"}));

  // The record is compared as a whole, so the first launch must be cleared before the second is
  // checked.
  desktop.Forget();
  OpenWebAddress(u"https://example.org/alvora");
  EXPECT_EQ(desktop.Recorded(), (Words{desktop.recorder, "https://example.org/alvora"}));
  fs::remove(help);

  desktop.Forget();
  ShowHelpTopic(u"dialog_main");  // no help file: nothing opens, nothing is said
  EXPECT_TRUE(desktop.Recorded(200).empty());
}

const char* const kTopics[] = {"dialog_main", "dialog_about", "dialog_alarm_options",
                               "dialog_alarm_setall", "dialog_alarm_sound"};

// A fatal failure here leaves only this function; the calling test goes on. A topic's anchor is
// looked for as id="dialog_main", the name that ShowHelpTopic puts after the # in the address.
void ExpectGuide(const std::string& path) {
  const std::string guide = Read(path);
  ASSERT_FALSE(guide.empty()) << path;
  for (const char* topic : kTopics)
    EXPECT_NE(guide.find(std::string("id=\"") + topic + "\""), std::string::npos) << topic;
  EXPECT_NE(guide.find("prefers-color-scheme: dark"), std::string::npos);
}

TEST(Help, TheGuideLiesBesideTheBuiltProgramAndWithTheInstalledProgramsData) {
  ExpectGuide(std::string(ALVORA_BUILD_DIR) + "/alvora.html");

  char pattern[] = "/tmp/alvora-install-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string prefix = pattern;
  // The paths stand in single quotes for the shell. The log goes into the prefix, so it is at hand
  // for the failure message and disappears with the folder at the end.
  const std::string command = "cmake --install '" + std::string(ALVORA_BUILD_DIR) + "' --prefix '" +
                              prefix + "' > '" + prefix + "/log' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << Read(prefix + "/log");
  EXPECT_TRUE(fs::exists(prefix + "/bin/alvora"));
  ExpectGuide(prefix + "/share/alvora/alvora.html");
  EXPECT_FALSE(fs::exists(prefix + "/bin/alvora.html")) << "bin/ holds programs only";
  fs::remove_all(prefix);
}

}  // namespace
