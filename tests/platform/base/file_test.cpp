// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/handle.h"
#include "platform/base/module.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

// Runs the Win32-style file calls, the path translation and the per-user folder lookups against a
// real POSIX file system. Tests that need files get a fresh folder under /tmp, put files there
// under POSIX names, then reach them through backslash paths built from the same root; teardown
// removes the folder. Many failure checks first set the last error to 0xDEADBEEF, so a code left
// by an earlier call cannot pass for the expected one. The folder lookups are steered through
// process-wide environment variables.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alvora-base-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable array, and root_ is
    // taken from it afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::u16string Program(const std::string& posix) { return alvora::FromPosixPath(root_ + posix); }
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the next call. The one-byte default body is the size the search test expects.
  void Touch(const std::string& posix, const std::string& body = "x") {
    std::ofstream(root_ + posix) << body;
  }

  std::string root_;
};

TEST(ModuleFileName, IsTheExecutableInBackslashNotation) {
  WCHAR path[MAX_PATH];
  // With no zero in the buffer beforehand, the text can end at the returned length only if the
  // call wrote the terminator.
  std::fill(std::begin(path), std::end(path), u'#');
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::u16string text(path);
  EXPECT_EQ(text.size(), length);
  EXPECT_EQ(text[0], u'\\');
  EXPECT_EQ(text.find(u'/'), std::u16string::npos);
  EXPECT_TRUE(text.ends_with(u"\\base_file_test"));

  WCHAR small[8];
  std::fill(std::begin(small), std::end(small), u'#');
  SetLastError(0xDEADBEEF);
  // A short buffer returns its own size, 8, not the path's length; it then holds seven characters
  // and the terminator.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[7], 0);
  EXPECT_EQ(std::u16string(small), text.substr(0, 7));
}

TEST(PathNotation, TranslatesOnlyTheSeparators) {
  EXPECT_EQ(alvora::ToPosixPath(u"\\home\\ann\\My Music\\a b.wav"), "/home/ann/My Music/a b.wav");
  EXPECT_EQ(alvora::FromPosixPath("/home/ann/.config/x.y"), u"\\home\\ann\\.config\\x.y");
  EXPECT_EQ(alvora::ToPosixPath(u"$HOME\\`id`"), "$HOME/`id`") << "nothing is expanded";
}

TEST_F(TempFolder, FindFilesMatchesCaseInsensitivelyAndSkipsDots) {
  Touch("/Alarm.WAV");
  Touch("/beep.wav");
  Touch("/notes.txt");
  // The byte FF cannot occur in UTF-8, so this name has no UTF-16 form; C3 A9 below is a valid é
  // and must be listed.
  Touch("/t\xFFune.wav");
  Touch("/caf\xC3\xA9.wav");
  mkdir((root_ + "/Sub.wav").c_str(), 0700);
  WIN32_FIND_DATAW data;
  std::u16string pattern = Program("/*.wav");
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  std::set<std::string> names;
  bool saw_folder_flag = false;
  do {
    names.insert(alvora::ToUtf8(data.cFileName));
    if (std::u16string(data.cFileName) == u"Sub.wav")
      saw_folder_flag = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    else
      EXPECT_EQ(data.nFileSizeLow, 1u);
  } while (FindNextFileW(find, &data));
  // FALSE ends the loop for a failure as well as for the end of the list; the last error tells
  // them apart, and is read before FindClose.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  EXPECT_EQ(names, (std::set<std::string>{"Alarm.WAV", "beep.wav", "Sub.wav", "caf\xC3\xA9.wav"}))
      << "t\\xFFune.wav cannot be named in UTF-16, nor opened by what it would be listed as";
  EXPECT_TRUE(saw_folder_flag);

  SetLastError(0xDEADBEEF);
  std::u16string none = Program("/*.mp3");
  EXPECT_EQ(FindFirstFileW(none.c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::u16string missing = Program("/nowhere/*.wav");
  EXPECT_EQ(FindFirstFileW(missing.c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(TempFolder, AttributesCopyDeleteAndFolders) {
  Touch("/a.wav", "RIFF");
  std::u16string a = Program("/a.wav"), b = Program("/b.wav"), dir = Program("/data");
  EXPECT_NE(GetFileAttributesW(a.c_str()) & FILE_ATTRIBUTE_ARCHIVE, 0u);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(GetFileAttributesW(b.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The last argument forbids overwriting: the first copy finds no target, the second is refused,
  // and FALSE below replaces the file.
  EXPECT_TRUE(CopyFileW(a.c_str(), b.c_str(), TRUE));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(CopyFileW(a.c_str(), b.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(CopyFileW(a.c_str(), b.c_str(), FALSE));
  FILE* copy = _wfopen(b.c_str(), u"rb");
  ASSERT_NE(copy, nullptr);
  // Zeroed and larger than the file: four bytes read leave a terminated string, and a longer copy
  // would show in the count.
  char head[8] = {};
  EXPECT_EQ(std::fread(head, 1, sizeof head, copy), 4u);
  std::fclose(copy);
  EXPECT_EQ(std::string(head), "RIFF");
  EXPECT_TRUE(DeleteFileW(b.c_str()));
  EXPECT_FALSE(DeleteFileW(b.c_str()));

  EXPECT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(CreateDirectoryW(dir.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  std::u16string orphan = Program("/no/such/folder");
  EXPECT_FALSE(CreateDirectoryW(orphan.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_NE(GetFileAttributesW(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(TempFolder, RuntimeFolderIsPrivateAndOurs) {
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  std::string dir = alvora::RuntimeDir();
  ASSERT_EQ(dir, root_ + "/alvora");
  struct stat info {};
  ASSERT_EQ(stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Loosened by someone (others may have planted entries), or a link to a folder elsewhere: never
  // used, and left as it is.
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(alvora::RuntimeDir(), "");
  stat(dir.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  chmod(dir.c_str(), 0700);
  EXPECT_EQ(alvora::RuntimeDir(), dir);
  std::string elsewhere = root_ + "/elsewhere";
  // The link leads to the same folder, still ours and still 0700, so the link itself is the reason
  // for the refusal.
  ASSERT_EQ(rename(dir.c_str(), elsewhere.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
  EXPECT_EQ(alvora::RuntimeDir(), "");
  ASSERT_EQ(unlink(dir.c_str()), 0);
  ASSERT_EQ(rename(elsewhere.c_str(), dir.c_str()), 0);

  // chown to another user needs root, so other runs skip this check.
  if (geteuid() == 0) {  // a folder planted by another user is never used
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    EXPECT_EQ(alvora::RuntimeDir(), "");
  }
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(XdgFolders, FollowTheVariablesAndIgnoreRelativeOnes) {
  // The absolute value is taken as given; the relative one and the unset one fall back to folders
  // below HOME.
  setenv("HOME", "/home/test-user", 1);
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  setenv("XDG_STATE_HOME", "relative/state", 1);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(alvora::ConfigHomeDir(), "/tmp/cfg");
  EXPECT_EQ(alvora::StateHomeDir(), "/home/test-user/.local/state");
  EXPECT_EQ(alvora::DataHomeDir(), "/home/test-user/.local/share");
}

}  // namespace
