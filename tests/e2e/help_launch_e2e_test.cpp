// SPDX-License-Identifier: GPL-3.0-or-later
// Help and About's web page as a person meets them, in English and German: the built alvora on an
// X server with a window manager, F1 pressed and the link clicked with the real keyboard and
// pointer. On a desktop where nothing shows web pages a box says where the guide or the page is
// (read as a screen reader reads it); where a program takes them, it gets them and no box comes.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/child_process.h"
#include "tests/support/desk.h"

namespace {

namespace fs = std::filesystem;

const char* const kMainTitle = "VUQ:: Alvora";
const char kProbe[] = ALVORA_SOURCE_DIR "/tests/ui/accessibility/atspi_probe.py";
const char kAddress[] = "https://alvora.app";

// What this desktop has to open a page with. Every world has its own PATH, data and config
// folders, so nothing of the machine (a browser, an xdg-open) answers for it.
enum class Opener {
  kNothing,             // no default, no xdg-open, no program declaring the type
  kXdgOpenFindsNone,    // xdg-open is there but answers as it does without a browser
  kDefaultEntry,        // the user's default for text/html and https
  kXdgOpenOpens,        // xdg-open hands it to a browser and answers 0
  kEntryDeclaringType,  // no default and no xdg-open; an installed entry says it takes the type
};

struct Case {
  const char* locale;
  Opener opener;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.locale << " opener " << static_cast<int>(c.opener);
}

bool Opens(Opener opener) {
  return opener != Opener::kNothing && opener != Opener::kXdgOpenFindsNone;
}

class HelpLaunchTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.ok());
    desk_ = std::make_unique<x_test::Desk>(world_.root + "/desk");
    if (!desk_->Started()) GTEST_SKIP() << desk_->Missing();
    if (access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0) {
      GTEST_SKIP() << "python3-pyatspi is not installed";
    }
    ASSERT_TRUE(world_.StartService()) << e2e::ReadText(world_.service_log);
    MakeDesktop(GetParam().opener);
    std::ofstream(world_.root + "/welcomed.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n\"AlreadyWelcome\"=dword:00000001\n";
    ASSERT_EQ(world_.Run({"alvora-reg", "import", world_.root + "/welcomed.reg"}), 0);
  }
  void TearDown() override {
    window_.reset();
    for (const char* name :
         {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "LANG", "LC_ALL", "LANGUAGE",
          "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
      unsetenv(name);
    }
    if (!saved_path_.empty()) setenv("PATH", saved_path_.c_str(), 1);
  }

  void MakeDesktop(Opener opener) {
    const std::string bin = world_.root + "/bin";
    for (const char* folder : {"/bin", "/sysdata/applications", "/sysconfig", "/data/applications"})
      fs::create_directories(world_.root + folder);
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    setenv("XDG_DATA_DIRS", (world_.root + "/sysdata").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (world_.root + "/sysconfig").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("BROWSER");
    // The stand-in browser writes down what it was given (printf is the shell's own).
    opened_ = world_.root + "/opened";
    const std::string browser = world_.root + "/browser";
    WriteScript(browser, "printf '%s\\n' \"$@\" >> '" + opened_ + "'");
    const std::string entry = world_.root + "/data/applications/browser.desktop";
    switch (opener) {
      case Opener::kNothing:
        break;
      case Opener::kXdgOpenFindsNone:
        WriteScript(bin + "/xdg-open",
                    "echo 'xdg-open: no method available for opening' >&2\nexit 3");
        break;
      case Opener::kDefaultEntry:
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << browser
                             << " %u\n";
        std::ofstream(world_.root + "/config/mimeapps.list")
            << "[Default Applications]\ntext/html=browser.desktop\n"
            << "x-scheme-handler/https=browser.desktop\n";
        break;
      case Opener::kXdgOpenOpens:
        WriteScript(bin + "/xdg-open", "exec " + browser + " \"$@\"");
        break;
      case Opener::kEntryDeclaringType:
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << browser
                             << " %u\nMimeType=text/html;x-scheme-handler/https;\n";
        break;
    }
  }
  static void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  bool English() const { return std::string(GetParam().locale).rfind("en", 0) == 0; }

  bool OpenWindow() {
    const std::string locale = GetParam().locale;
    setenv("LANG", locale.c_str(), 1);
    setenv("LC_ALL", locale.c_str(), 1);
    setenv("LANGUAGE", locale.substr(0, 2).c_str(), 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    desk_->Enter();
    window_ = world_.Start({"alvora"});
    return !desk_->WaitForWindow(kMainTitle, 15000).isEmpty();
  }

  // The accessible tree of the program's shown windows, as a screen reader reads it.
  std::string Tree() {
    const std::string out = world_.root + "/probe.out";
    {
      alvora_test::ChildProcess probe({"/usr/bin/python3", kProbe, "alvora", "tree"}, out,
                                      world_.root + "/probe.err");
      probe.Wait(20000);
    }
    return e2e::ReadText(out);
  }
  // A second window with the program's caption: a box over the main window.
  bool BoxShown(int bound_ms) {
    return e2e::WaitFor([&] { return desk_->WindowCount(kMainTitle) == 2; }, bound_ms, 50);
  }
  // The box is read and closed with Enter; the window stays.
  void ReadAndCloseBox(const std::vector<std::string>& says) {
    std::string tree;
    const bool read = e2e::WaitFor(
        [&] {
          tree = Tree();
          for (const std::string& text : says)
            if (tree.find(text) == std::string::npos) return false;
          return true;
        },
        15000, 200);
    EXPECT_TRUE(read) << tree;
    ASSERT_TRUE(desk_->Key("Return"));
    ASSERT_TRUE(e2e::WaitFor([&] { return desk_->WindowCount(kMainTitle) == 1; }, 5000, 50));
    int code = 0;
    EXPECT_FALSE(window_->Exited(&code)) << "the box's Enter ended the program";
  }
  // What the stand-in browser was given, waited for; empty when nothing came.
  std::string Opened(int bound_ms) {
    e2e::WaitFor([&] { return fs::exists(opened_); }, bound_ms, 50);
    return fs::exists(opened_) ? e2e::ReadText(opened_) : std::string();
  }

  // The address on About's picture: the link's blue pixels, their middle.
  QPoint LinkOnScreen(const QRect& about) {
    const QImage picture = desk_->Grab().copy(about);
    QRect blue;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c(picture.pixel(x, y));
        if (c.blue() > 180 && c.red() < 90 && c.green() < 90) blue |= QRect(x, y, 1, 1);
      }
    }
    return blue.isEmpty() ? QPoint(-1, -1) : blue.center() + about.topLeft();
  }

  e2e::World world_;
  std::unique_ptr<x_test::Desk> desk_;
  std::unique_ptr<e2e::Process> window_;
  std::string opened_;
  std::string saved_path_;
};

TEST_P(HelpLaunchTest, F1AndAboutsLinkOpenOrSayWhereToOpenThem) {
  ASSERT_TRUE(OpenWindow()) << "no window";
  const bool opens = Opens(GetParam().opener);
  const std::string guide = std::string(ALVORA_BUILD_DIR) + "/alvora.html";

  // F1 in the main window: the guide at the main window's topic, or a box naming its file.
  ASSERT_TRUE(desk_->Key("F1"));
  if (opens) {
    EXPECT_EQ(Opened(10000), "file://" + guide + "#dialog_main\n");
    EXPECT_FALSE(BoxShown(1000)) << "a box although the guide was opened";
  } else {
    ASSERT_TRUE(BoxShown(10000)) << "F1: nothing was said";
    ReadAndCloseBox({English() ? "No program was found to show the guide"
                               : "Es wurde kein Programm gefunden, das die Anleitung zeigt",
                     guide});
  }
  fs::remove(opened_);

  // Menu > Help > About, a click on the address: the page, or a box giving the address.
  const std::string about_title = English() ? "About" : "Info";
  ASSERT_TRUE(desk_->Key("F10 Down Right Down Return"));
  const QRect about = desk_->WaitForWindow(about_title, 5000);
  ASSERT_FALSE(about.isEmpty()) << "About did not open";
  QPoint link(-1, -1);
  ASSERT_TRUE(e2e::WaitFor([&] { return (link = LinkOnScreen(about)).x() >= 0; }, 5000, 50))
      << "no link on About";
  ASSERT_TRUE(desk_->Click(link.x(), link.y()));
  if (opens) {
    EXPECT_EQ(Opened(10000), std::string(kAddress) + "\n");
    EXPECT_FALSE(BoxShown(1000)) << "a box although the page was opened";
  } else {
    ASSERT_TRUE(BoxShown(10000)) << "About's link: nothing was said";
    ReadAndCloseBox({English() ? "No web browser was found to open the page"
                               : "Es wurde kein Webbrowser gefunden, der die Seite",
                     kAddress});
  }
  EXPECT_TRUE(desk_->WindowShown(about_title)) << "About closed with the box";
}

std::string Name(const ::testing::TestParamInfo<Case>& info) {
  const char* const names[] = {"Nothing", "XdgOpenFindsNone", "DefaultEntry", "XdgOpenOpens",
                               "EntryDeclaringType"};
  return std::string(info.param.locale).substr(0, 2) + "_" +
         names[static_cast<int>(info.param.opener)];
}

INSTANTIATE_TEST_SUITE_P(Desktops, HelpLaunchTest,
                         ::testing::Values(Case{"en_US.UTF-8", Opener::kNothing},
                                           Case{"de_DE.UTF-8", Opener::kNothing},
                                           Case{"en_US.UTF-8", Opener::kXdgOpenFindsNone},
                                           Case{"de_DE.UTF-8", Opener::kXdgOpenFindsNone},
                                           Case{"en_US.UTF-8", Opener::kDefaultEntry},
                                           Case{"de_DE.UTF-8", Opener::kXdgOpenOpens},
                                           Case{"en_US.UTF-8", Opener::kEntryDeclaringType}),
                         Name);

}  // namespace
