// SPDX-License-Identifier: GPL-3.0-or-later
// The resource compiler refuses a faulty script with the file and line of the fault and writes
// nothing, so a mistake in res/ stops the build instead of shipping a broken resource.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Runs the resource compiler, a Python script, on small scripts and checks its exit status, its
// error text and whether it wrote out.cpp. SetUp makes a new folder for each test with a header
// and two pictures, one of them faulty; Compile adds the script as test.rc, runs the tool there
// and returns an Outcome; TearDown removes the folder. Compile does not remove an earlier out.cpp,
// so a test that compiles repeatedly must do so itself.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The status stays -1 when the tool could not be started and is also -1 when a signal ended it, so
// neither passes for the 0 or 1 the tests expect.
struct Outcome {
  int status = -1;
  std::string errors;
};

class RescompErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/rescomp-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    Write("resource.h", "#define IDD_ONE 100\n#define CMD_GO 32000\n");
    Write("ok.xpm",
          "/* XPM */\nstatic const char* x[] = {\n\"3 1 2 1\",\n\". c #FFFFFF\",\n"
          "\"# c #000000\",\n\"#.#\"\n};\n");
    // The header promises 3 by 2 pixels, but the second row has only two. Rows count from 0, so
    // the fault is in row 1.
    Write("short.xpm",
          "static const char* x[] = {\"3 2 1 1\", \". c #FFFFFF\", \"...\", \"..\"};\n");
  }
  void TearDown() override { fs::remove_all(folder); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder / name) << text;
  }

  Outcome Compile(const std::string& script) {
    Write("test.rc", script);
    std::string tool = std::string(ALVORA_SOURCE_DIR) + "/tools/rescomp/rescomp.py";
    std::string input = (folder / "test.rc").string();
    std::string output = (folder / "out.cpp").string();
    std::string errors = (folder / "errors.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    char* argv[] = {const_cast<char*>(PYTHON3), tool.data(), input.data(), output.data(), nullptr};
    pid_t child = -1;
    Outcome run;
    if (posix_spawn(&child, PYTHON3, &actions, nullptr, argv, environ) == 0) {
      int status = 0;
      waitpid(child, &status, 0);
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream text;
    text << std::ifstream(errors).rdbuf();
    run.errors = text.str();
    return run;
  }

  fs::path folder;
};

const char* const kPrologue = "#include \"resource.h\"\n";

TEST_F(RescompErrors, AGoodScriptCompiles) {
  Outcome run = Compile(std::string(kPrologue) +
                        "IDD_ONE MENU\nBEGIN\n  MENUITEM \"Go\", CMD_GO\nEND\n"
                        "7 BITMAP \"ok.xpm\"\nSTRINGTABLE\nBEGIN\n  1 \"One\"\nEND\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(fs::exists(folder / "out.cpp"));
}

// A translation is a script of its own, included; its LANGUAGE ends with it, so what follows the
// include is in the including script's language again. Each language has its own copy of a name.
TEST_F(RescompErrors, IncludedScriptsKeepTheirLanguage) {
  Write("de.rc",
        "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\nSTRINGTABLE\nBEGIN\n  1 \"Eins\"\nEND\n"
        "IDD_ONE MENU\nBEGIN\n  MENUITEM \"Los\", CMD_GO\nEND\n");
  Outcome run = Compile(std::string(kPrologue) +
                        "STRINGTABLE\nBEGIN\n  1 \"One\"\nEND\n#include \"de.rc\"\n"
                        "IDD_ONE MENU\nBEGIN\n  MENUITEM \"Go\", CMD_GO\nEND\n"
                        "LANGUAGE LANG_FRENCH, SUBLANG_FRENCH\n"
                        "STRINGTABLE\nBEGIN\n  1 \"Un\"\nEND\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  std::stringstream out;
  out << std::ifstream(folder / "out.cpp").rdbuf();
  const std::string code = out.str();
  // Each entry ends with the script and line that defined it, counted within its own file. The
  // scripts before any LANGUAGE get 0x0409, German is 0x0407 and French 0x040c; the menu at
  // test.rc:7 proves the return to 0x0409 after the include. The 100 is IDD_ONE from resource.h.
  for (const char* entry :
       {"// 6 1 language 0x0409 (test.rc:4)", "// 6 1 language 0x0407 (de.rc:4)",
        "// 4 100 language 0x0407 (de.rc:6)", "// 4 100 language 0x0409 (test.rc:7)",
        "// 6 1 language 0x040c (test.rc:14)"}) {
    EXPECT_NE(code.find(entry), std::string::npos) << entry << "\n" << code;
  }
}

TEST_F(RescompErrors, FaultsAreReportedWithTheirLine) {
  struct Case {
    const char* body;  // after the prologue, which is line 1
    int line;
    const char* message;
  } cases[] = {
      {"IDD_ONE DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_NOSUCH\nBEGIN\nEND\n", 3,
       "unknown name WS_NOSUCH"},
      {"1 MENU\nBEGIN\n  MENUITEM \"A\", CMD_GO\nEND\n1 MENU\nBEGIN\n  MENUITEM \"B\", 5\nEND\n", 6,
       "defined twice"},
      {"\n7 BITMAP \"short.xpm\"\n", 3, "row 1 is not 3 pixels wide"},
      {"7 BITMAP \"missing.xpm\"\n", 2, "cannot read missing.xpm"},
      {"IDD_ONE DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n", 2, "use DIALOG"},
      {"1 MENU\nBEGIN\n  MENUITEM \"A\", CMD_GO\n", 4, "unexpected end"},
      {"STRINGTABLE\nBEGIN\n  1 \"One\"\n  1 \"Again\"\nEND\n", 5, "string 1 is defined twice"},
      {"1 RCDATA\nBEGIN\n  70000\nEND\n", 4, "does not fit 16 bits"},
      {"IDD_ONE DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER 1, 2, 3, 4, 5\nEND\n", 4, "unknown control"},
      {"LANGUAGE LANG_GERMAN\n", 2, "unexpected end"},
      {"LANGUAGE 0x400, 1\n", 2, "LANGUAGE needs a language and a sublanguage"},
      {"LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n1 MENU\nBEGIN\n  MENUITEM \"A\", CMD_GO\nEND\n"
       "1 MENU\nBEGIN\n  MENUITEM \"B\", CMD_GO\nEND\n",
       7, "defined twice"},
  };
  for (const Case& c : cases) {
    // Clears what an earlier case might have left, so that the check at the end speaks for this
    // case alone. Removing a file that is not there is no error.
    fs::remove(folder / "out.cpp");
    Outcome run = Compile(std::string(kPrologue) + c.body);
    EXPECT_EQ(run.status, 1) << c.message;
    std::string where = (folder / "test.rc").string() + ":" + std::to_string(c.line) + ": error: ";
    EXPECT_NE(run.errors.find(where), std::string::npos) << run.errors << " wanted " << where;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(folder / "out.cpp")) << c.message;
  }
}

}  // namespace
