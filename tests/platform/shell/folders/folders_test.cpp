// SPDX-License-Identifier: GPL-3.0-or-later
// Special folders from the XDG variables, and the start-up shortcut as an autostart entry whose
// Exec runs exactly the target, whatever characters its path holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/shell/folders.h"
#include "platform/shell/shortcut.h"

namespace {

namespace fs = std::filesystem;
// Runs the folder and shortcut calls against a private HOME and XDG tree and checks the outcome on
// disk. SHGetSpecialFolderPath gives the start-up folder in the program's notation,
// SHCreateShortcut writes a .desktop entry there, and ExecArguments decodes its Exec line into
// words to compare with the target; the last test hands the entry to gio instead. The folders come
// from environment variables, so SetUp has to set them before the calls. The sentinel is stored as
// last error beforehand, so a code read later must come from the call under test.
constexpr DWORD kSentinel = 0xDEADBEEF;

// A fresh HOME and XDG folders for each test, removed afterwards.
class ShellFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alvora-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    // Only home is made; config and data stay missing so the tests can see whether a call creates
    // them.
    fs::create_directories(root_ + "/home");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The folder's answer as a POSIX path, or "<error N>".
  static std::string Folder(int folder, BOOL create) {
    WCHAR path[MAX_PATH];
    lstrcpyW(path, u"unchanged");
    SetLastError(kSentinel);
    if (!SHGetSpecialFolderPath(nullptr, path, folder, create))
      return "<error " + std::to_string(GetLastError()) + ">";
    return alvora::ToPosixPath(path);
  }

  std::string root_;
};

// The order matters: the start-up folder is first asked for without create, while it is missing,
// then created, then found. A lookup with create FALSE must leave the disk as it was.
TEST_F(ShellFoldersTest, FoldersFollowTheXdgVariables) {
  const std::string error_missing = "<error " + std::to_string(ERROR_PATH_NOT_FOUND) + ">";
  EXPECT_EQ(Folder(CSIDL_STARTUP, FALSE), error_missing);
  EXPECT_FALSE(fs::exists(root_ + "/config/autostart"));
  EXPECT_EQ(Folder(CSIDL_STARTUP, TRUE), root_ + "/config/autostart");
  EXPECT_TRUE(fs::is_directory(root_ + "/config/autostart"));
  EXPECT_EQ(Folder(CSIDL_STARTUP, FALSE), root_ + "/config/autostart");

  EXPECT_EQ(Folder(CSIDL_APPDATA, TRUE), root_ + "/data");
  struct stat info {};
  ASSERT_EQ(stat((root_ + "/data").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Without user-dirs.dirs the usual names below HOME.
  EXPECT_EQ(Folder(CSIDL_PERSONAL, TRUE), root_ + "/home/Documents");
  EXPECT_EQ(Folder(CSIDL_MYMUSIC, FALSE), error_missing);
  EXPECT_EQ(Folder(CSIDL_MYMUSIC, TRUE), root_ + "/home/Music");

  // The stream creates no folders; config exists by now because the start-up folder was made in
  // it. The default names were answered just before, so the new answers also show that a changed
  // file takes effect within the same process. $HOME/Papiere becomes home/Papiere below the root,
  // while the absolute Musik path is taken as it stands.
  std::ofstream(root_ + "/config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n"
                                                  << "XDG_MUSIC_DIR=\"" << root_ << "/Musik\"\n"
                                                  << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  EXPECT_EQ(Folder(CSIDL_PERSONAL, TRUE), root_ + "/home/Papiere");
  EXPECT_EQ(Folder(CSIDL_MYMUSIC, TRUE), root_ + "/Musik");

  // The system's sounds are never created by us.
  if (fs::is_directory("/usr/share/sounds")) {
    EXPECT_EQ(Folder(CSIDL_WINDOWS, TRUE), "/usr/share/sounds");
  }

  EXPECT_EQ(Folder(0x0026, TRUE), "<error " + std::to_string(ERROR_INVALID_PARAMETER) + ">");
  SetLastError(kSentinel);
  EXPECT_FALSE(SHGetSpecialFolderPath(nullptr, nullptr, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ShellFoldersTest, PathTooLongForTheBuffer) {
  // The root is 24 characters, so the path has 24 + 1 + 200 + 1 + 100 = 326, beyond the MAX_PATH
  // of 260. Each name stays below the usual 255-byte limit, so it is the buffer that is too small,
  // not the file system that objects.
  const std::string deep = root_ + "/" + std::string(200, 'd') + "/" + std::string(100, 'e');
  setenv("XDG_DATA_HOME", deep.c_str(), 1);
  EXPECT_EQ(Folder(CSIDL_APPDATA, TRUE),
            "<error " + std::to_string(ERROR_INSUFFICIENT_BUFFER) + ">");
}

// A string key of the entry read back by the desktop-entry rules (its escapes undone); "<none>"
// when the entry has no such key, "<twice>" when it has it more than once.
std::string StringKey(const std::string& entry_path, const std::string& key) {
  std::ifstream file(entry_path);
  std::string line;
  std::string raw = "<none>";
  int lines = 0;
  while (std::getline(file, line))
    if (line.rfind(key + "=", 0) == 0) raw = line.substr(key.size() + 1), ++lines;
  if (lines > 1) return "<twice>";
  if (lines == 0) return raw;
  std::string value;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      value += raw[i];
    }
  }
  return value;
}

// Reads Exec back by the desktop-entry rules: the string escapes first, then the quoting.
std::vector<std::string> ExecArguments(const std::string& entry_path) {
  std::ifstream file(entry_path);
  std::string line;
  std::string exec;
  // Counted so that a line break let through from a target, which could start a second Exec line,
  // fails the test.
  int exec_lines = 0;
  while (std::getline(file, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5), ++exec_lines;
  EXPECT_EQ(exec_lines, 1);
  std::string value;
  // First pass, the string escapes: \s, \n and \t become their characters, and a backslash before
  // another character gives that character. Four backslashes in the file thus reach the second
  // pass as two and leave it as one.
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) {
      const char next = exec[++i];
      value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      value += exec[i];
    }
  }
  std::vector<std::string> args;
  std::string current;
  // Kept apart from current so that an empty quoted argument still counts as a word.
  bool in_word = false;
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      // Inside quotes a backslash escapes only a double quote, backquote, dollar or backslash;
      // before anything else it stays in the argument. A doubled percent sign stands for one,
      // since a single one would begin a field code.
      if (c == '\\' && i + 1 < value.size() &&
          std::string("\"`$\\").find(value[i + 1]) != std::string::npos)
        current += value[++i];
      else if (c == '"')
        quoted = false;
      else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%')
        current += value[++i];
      else
        current += c;
      continue;
    }
    if (c == ' ') {
      if (in_word) args.push_back(current), current.clear(), in_word = false;
    } else if (c == '"') {
      quoted = in_word = true;
    } else {
      // The entry is expected to quote each argument whole, so a bare character is reported, yet
      // kept so that the mismatch stays readable.
      ADD_FAILURE() << "unquoted character in Exec: " << exec;
      current += c;
      in_word = true;
    }
  }
  if (in_word) args.push_back(current);
  return args;
}

TEST_F(ShellFoldersTest, ShortcutBecomesAnAutostartEntry) {
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_STARTUP, TRUE));
  const std::u16string folder_text = folder;
  // A program whose path holds a double quote followed by a blank: where its quotes close can
  // only be told by which path exists.
  const std::string quote_blank = root_ + "/a\" b/alvora";
  fs::create_directories(root_ + "/a\" b");
  std::ofstream(quote_blank) << "";
  struct Case {
    std::string program;  // POSIX path of the target program
    const char* arguments;
    std::vector<std::string> expected_tail;
  };
  const Case cases[] = {
      {"/opt/alvora/bin/alvora", " JustRegister", {"JustRegister"}},
      {"/home/ann/My Apps/al vora", " JustRegister", {"JustRegister"}},
      {"/home/ann/$(touch x)`id`;&|<>*?#~'\\/al%uvora", " JustRegister", {"JustRegister"}},
      {"/home/ann/q\"uote/alvora", " JustRegister", {"JustRegister"}},
      {"/home/ann/\"quoted\"/alvora\"", " JustRegister", {"JustRegister"}},
      {quote_blank, " JustRegister", {"JustRegister"}},
      {"/home/ann/x", "  \"two words\" 100% %u a\\b\\\\", {"two words", "100%", "%u", "a\\b\\\\"}},
  };
  for (const Case& c : cases) {
    std::u16string target =
        u"\"" + alvora::FromPosixPath(c.program) + u"\"" + alvora::FromUtf8(c.arguments);
    std::u16string shortcut = folder_text + u"\\alvora.lnk";
    SetLastError(kSentinel);
    EXPECT_TRUE(SHCreateShortcut(shortcut.data(), target.data())) << c.program;
    const std::string entry = root_ + "/config/autostart/alvora.desktop";
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(root_ + "/config/autostart/alvora.lnk"));
    std::vector<std::string> expected = {c.program};
    // The path came through the program's notation, where "\" is the separator.
    std::replace(expected[0].begin(), expected[0].end(), '\\', '/');
    expected.insert(expected.end(), c.expected_tail.begin(), c.expected_tail.end());
    EXPECT_EQ(ExecArguments(entry), expected) << c.program;
    // The desktop tries the program itself before it starts the entry.
    EXPECT_EQ(StringKey(entry, "TryExec"), expected[0]) << c.program;
  }
  std::stringstream content;
  content << std::ifstream(root_ + "/config/autostart/alvora.desktop").rdbuf();
  EXPECT_NE(
      content.str().find("[Desktop Entry]\nType=Application\nName=alvora\nTryExec=/home/ann/x\n"),
      std::string::npos)
      << content.str();
  EXPECT_EQ(
      std::distance(fs::directory_iterator(root_ + "/config/autostart"), fs::directory_iterator{}),
      1);

  // Made again with the same target, the entry is left as it is (not even rewritten with the
  // same bytes); another target replaces it.
  const std::string made = root_ + "/config/autostart/alvora.desktop";
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::u16string again = folder_text + u"\\alvora.lnk";
  std::u16string same_target = u"\"\\bin\\true\" JustRegister";
  ASSERT_TRUE(SHCreateShortcut(again.data(), same_target.data()));
  fs::last_write_time(made, long_ago);
  ASSERT_TRUE(SHCreateShortcut(again.data(), same_target.data()));
  EXPECT_EQ(fs::last_write_time(made), long_ago);
  std::u16string other_target = u"\"\\bin\\false\" JustRegister";
  ASSERT_TRUE(SHCreateShortcut(again.data(), other_target.data()));
  EXPECT_NE(fs::last_write_time(made), long_ago);

  // An entry as an older version wrote it, without TryExec, is written again with it.
  {
    std::ofstream old_entry(made, std::ios::trunc);
    old_entry << "[Desktop Entry]\nType=Application\nName=alvora\nExec=\"/bin/false\" "
                 "\"JustRegister\"\nTerminal=false\nNoDisplay=true\n"
                 "X-GNOME-Autostart-enabled=true\n";
  }
  fs::permissions(made, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  ASSERT_EQ(StringKey(made, "TryExec"), "<none>");
  ASSERT_TRUE(SHCreateShortcut(again.data(), other_target.data()));
  EXPECT_EQ(StringKey(made, "TryExec"), "/bin/false");
  EXPECT_EQ(ExecArguments(made), (std::vector<std::string>{"/bin/false", "JustRegister"}));

  // A name without the shortcut extension gets the entry's.
  std::u16string bare = folder_text + u"\\clock";
  std::u16string target = u"\"\\bin\\true\" JustRegister";
  EXPECT_TRUE(SHCreateShortcut(bare.data(), target.data()));
  EXPECT_TRUE(fs::exists(root_ + "/config/autostart/clock.desktop"));
}

TEST_F(ShellFoldersTest, ShortcutRefusals) {
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_STARTUP, TRUE));
  std::u16string shortcut = std::u16string(folder) + u"\\alvora.lnk";
  struct Case {
    std::u16string shortcut;
    std::u16string target;
    DWORD error;
  };
  // A line break would start a new line in the entry, so a \n in the path and a \r in the
  // arguments are refused; so are an empty program and a target of blanks. A missing folder gets
  // an error of its own.
  std::vector<Case> cases = {
      {shortcut, u"\"\\bin\\x\nExec=\\bin\\evil\" JustRegister", ERROR_INVALID_PARAMETER},
      {shortcut, u"\"\\bin\\x\" Just\rRegister", ERROR_INVALID_PARAMETER},
      {shortcut, u"\"\" JustRegister", ERROR_INVALID_PARAMETER},
      {shortcut, u"   ", ERROR_INVALID_PARAMETER},
      {alvora::FromPosixPath(root_ + "/missing/alvora.lnk"), u"\\bin\\true", ERROR_PATH_NOT_FOUND},
  };
  for (Case& c : cases) {
    SetLastError(kSentinel);
    EXPECT_FALSE(SHCreateShortcut(c.shortcut.data(), c.target.data()));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Checked after the whole list: no refusal may leave an entry or a half-written file behind.
  EXPECT_TRUE(fs::is_empty(root_ + "/config/autostart"));
  SetLastError(kSentinel);
  EXPECT_FALSE(SHCreateShortcut(nullptr, shortcut.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The desktop's own launcher runs the entry: the program gets exactly the arguments of the target
// even from a folder whose name holds blanks, single and double quotes and shell characters.
TEST_F(ShellFoldersTest, DesktopLauncherRunsTheTarget) {
  if (access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "gio is not installed";
  const std::string dir = root_ + "/bin dir/$HOME `x` 'q' \"dq\" q\"uote ;&";
  fs::create_directories(dir);
  const std::string program = dir + "/record";
  const std::string out = root_ + "/args.txt";
  // Written aside and renamed, so the test never reads half of it.
  std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out
                         << ".part' && mv '" << out << ".part' '" << out << "'\n";
  // The stream creates a plain file; the launcher can start the script only once it has the
  // execute bit.
  fs::permissions(program, fs::perms::owner_all);
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_STARTUP, TRUE));
  std::u16string shortcut = std::u16string(folder) + u"\\alvora.lnk";
  std::u16string target = u"\"" + alvora::FromPosixPath(program) + u"\" JustRegister";
  ASSERT_TRUE(SHCreateShortcut(shortcut.data(), target.data()));

  const std::string entry = root_ + "/config/autostart/alvora.desktop";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // execl returns only on failure. _exit then ends the child without running the test program's
  // exit handlers or flushing its copied buffers, and the 127 shows up in the exit status check
  // below.
  if (child == 0) {
    execl("/usr/bin/gio", "gio", "launch", entry.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The launcher does not wait for the program; wait for its output, bounded.
  std::string text;
  // At most 500 waits of 10 ms, about 5 s. While the file is missing the stream yields nothing and
  // text stays empty, which keeps the loop going.
  for (int i = 0; i < 500 && text.empty(); ++i) {
    std::stringstream read;
    read << std::ifstream(out).rdbuf();
    text = read.str();
    if (text.empty()) usleep(10000);
  }
  EXPECT_EQ(text, "JustRegister\n");
}

// The session's autostart (systemd's generator of units from autostart entries, as GNOME and KDE
// start them) starts the entry while its program is installed, and once the program is removed
// leaves the entry alone by its TryExec.
TEST_F(ShellFoldersTest, AnEntryWhoseProgramIsGoneIsIgnoredByItsTryExec) {
  const char* generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
  if (access(generator, X_OK) != 0)
    GTEST_SKIP() << "systemd's autostart generator is not installed";
  const std::string program = root_ + "/bin/alvora";
  fs::create_directories(root_ + "/bin");
  std::ofstream(program) << "#!/bin/sh\n";
  fs::permissions(program, fs::perms::owner_all);
  WCHAR folder[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPath(nullptr, folder, CSIDL_STARTUP, TRUE));
  std::u16string shortcut = std::u16string(folder) + u"\\alvora.lnk";
  std::u16string target = u"\"" + alvora::FromPosixPath(program) + u"\" JustRegister";
  ASSERT_TRUE(SHCreateShortcut(shortcut.data(), target.data()));

  // The units made from the home's entries (the system's folders left out), and what it said.
  auto generate = [&](const std::string& out, std::string* said) {
    fs::create_directories(out);
    const std::string log = out + ".log";
    const pid_t child = fork();
    if (child == 0) {
      setenv("XDG_CONFIG_DIRS", (root_ + "/no-system-folders").c_str(), 1);
      setenv("SYSTEMD_LOG_LEVEL", "debug", 1);
      setenv("SYSTEMD_LOG_TARGET", "console", 1);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) dup2(fd, 2);
      execl(generator, generator, out.c_str(), out.c_str(), out.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = -1;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    *said = text.str();
    return fs::exists(out + "/app-alvora@autostart.service");
  };
  std::string said;
  EXPECT_TRUE(generate(root_ + "/units-installed", &said)) << said;
  fs::remove(program);
  EXPECT_FALSE(generate(root_ + "/units-removed", &said)) << said;
  EXPECT_NE(said.find("could not find TryExec= binary " + program), std::string::npos) << said;
}

}  // namespace
