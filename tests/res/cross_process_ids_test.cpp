// SPDX-License-Identifier: GPL-3.0-or-later
// The numbers that leave the process, pinned as literals: what another instance sends (the
// private messages, the alert's and the main window's commands), what tools and scripts send
// through alvora-wnd, what an older alert still running receives from a newer version after an
// upgrade, and what installed files hold (the desktop entry's lock-screen actions, the keys of
// the lock screen's copy). Renumbering one in resource.h alone breaks them, so it fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/window_messages.h"
#include "res/resource.h"

namespace {

struct Pinned {
  const char* name;
  long value;
  long pinned;
};

const Pinned kPinned[] = {
    // Between instances: a background role to the main window, a starting alert to an older one.
    {"MSG_DAY_CHANGED", MSG_DAY_CHANGED, 0x8003},
    {"MSG_SAVE_SETTINGS", MSG_SAVE_SETTINGS, 0x8004},
    {"MSG_RELOAD_SETTINGS", MSG_RELOAD_SETTINGS, 0x8005},
    {"MSG_ALERT_QUIT", MSG_ALERT_QUIT, 0x8006},
    // The alert's soft keys and snooze menu: WM_COMMAND from alvora-wnd, the lock screen's copy.
    {"CMD_DISMISS", CMD_DISMISS, 32795},
    {"CMD_SNOOZE", CMD_SNOOZE, 32796},
    {"CMD_SNOOZE_FIRST", CMD_SNOOZE_FIRST, 32797},
    {"CMD_SNOOZE_LAST", CMD_SNOOZE_LAST, 32810},
    // The main window's commands, as a script sends them.
    {"CMD_ABOUT", CMD_ABOUT, 32779},
    {"CMD_SOUND", CMD_SOUND, 32780},
    {"CMD_OPTIONS", CMD_OPTIONS, 32781},
    {"CMD_SET_ALL", CMD_SET_ALL, 32782},
    {"CMD_ACTIVATE", CMD_ACTIVATE, 32785},
    {"CMD_DEACTIVATE", CMD_DEACTIVATE, 32786},
    {"CMD_HELP", CMD_HELP, 32813},
    // The grid's controls: checkbox 1000 + 7 column + row, time cell 1014 + 7 column + row.
    {"IDC_CHECK_FIRST", IDC_CHECK_FIRST, 1000},
    {"IDC_CHECK_LAST", IDC_CHECK_LAST, 1013},
    {"IDC_CELL_FIRST", IDC_CELL_FIRST, 1014},
    {"IDC_CELL_LAST", IDC_CELL_LAST, 1027},
};

TEST(CrossProcessIds, KeepTheirNumbers) {
  for (const Pinned& p : kPinned) EXPECT_EQ(p.value, p.pinned) << p.name;
}

// The installed desktop entry offers the alert's two keys on a phone's lock screen by number.
TEST(CrossProcessIds, TheDesktopEntryNamesTheAlertsKeys) {
  std::ifstream file(ALVORA_SOURCE_DIR "/res/desktop/app.alvora.alvora.desktop.in");
  ASSERT_TRUE(file) << "the desktop entry's template is not where it was";
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("\nX-Phosh-Lockscreen-Actions=" + std::to_string(CMD_DISMISS) + ";" +
                            std::to_string(CMD_SNOOZE) + ";\n"),
            std::string::npos)
      << text.str();
}

}  // namespace
