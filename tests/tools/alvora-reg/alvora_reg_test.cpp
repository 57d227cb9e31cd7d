// SPDX-License-Identifier: GPL-3.0-or-later
// alvora-reg run as a user runs it, on a hive in a temporary home.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/settings_store.h"
#include "tests/platform/registry/isolated_home.h"

// Runs the built alvora-reg as a child process for each step and judges it by its exit status, its
// two output streams and what a later query prints. The fixture's Reg spawns the tool and gathers
// an Outcome, Write makes the files to import, and Query turns a part of the hive into text that
// can be compared before and after. As each step is a process of its own, one step sees another's
// values only through what was stored. The tests expect 0 for success, 1 for a refused request and
// 2 for a wrong command line.
extern char** environ;

namespace {

// code stays -1 when the tool could not be spawned, a value no finished run gives: an exit status
// is 0 to 255 and a signal is reported as 128 plus its number.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

class AlvoraReg : public IsolatedHome {
 protected:
  // Takes args by value because the tool's path goes in front as argv[0] and argv then points into
  // these strings: args must not change between filling argv and the spawn.
  Outcome Reg(std::vector<std::string> args) {
    std::string tool = ALVORA_BUILD_DIR "/alvora-reg";
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Files rather than pipes: this process only waits while the tool runs, and a long output
    // would fill a pipe nobody reads and block the tool. Both names are reused and cut to nothing
    // by each run, so an Outcome keeps its own copy of the text.
    std::string out = root_ + "/out.txt";
    std::string err = root_ + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome run;
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      // Bounded, so that a run that would take hours (work growing with the square of the
      // values) fails the test instead of hanging it; no run here needs more than seconds.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      int status = 0;
      // waitpid gives 0 while the child still runs; once it has ended, the same call reaps it and
      // fills in status.
      while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(pid, SIGKILL);
          // Waits for the killed child, so that no zombie is left and status holds the signal: the
          // code becomes 128 + 9 = 137.
          waitpid(pid, &status, 0);
          ADD_FAILURE() << "alvora-reg " << args[1] << " did not end within the bound";
          break;
        }
        // With no descriptors to watch, poll is just a sleep of 10 ms between two looks at the
        // child.
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
      }
      run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  // The temporary stream is closed at the end of its statement, so the file is complete before the
  // path is returned, and the call can stand right inside an argument list. A NUL in bytes is
  // written like any other byte.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // /s takes in the subkeys, so the text covers the whole tree under key. The check is an EXPECT
  // because gtest's ASSERT macros need a function returning void.
  std::string Query(const std::string& key) {
    Outcome run = Reg({"query", key, "/s"});
    EXPECT_EQ(run.code, 0) << run.err;
    return run.out;
  }
};

// All cases store under the same value name, so /f is needed from the second on, and each one also
// replaces the type of the one before. The value is added as Minute0 under HKCU and asked for as
// minute0 under the full root name: the lookup ignores case, and the answer has the stored
// spelling.
TEST_F(AlvoraReg, AddThenQueryPrintsEachTypeInItsForm) {
  struct Case {
    const char* type;
    const char* data;
    const char* line;
  };
  // 420 is 1 * 256 + 10 * 16 + 4, hence 0x1a4. 0xFFFFFFFF is the largest DWORD, and the QWORD is
  // one above it. Binary data comes back in capitals whatever the case it was typed in, and the \0
  // between the strings of a REG_MULTI_SZ is a typed backslash and zero, not a NUL byte.
  const Case cases[] = {
      {"REG_DWORD", "420", "    Minute0    REG_DWORD    0x1a4\n"},
      {"REG_DWORD", "0xFFFFFFFF", "    Minute0    REG_DWORD    0xffffffff\n"},
      {"REG_SZ", "7:00 \xc3\xa9", "    Minute0    REG_SZ    7:00 \xc3\xa9\n"},
      {"REG_BINARY", "00ff1A", "    Minute0    REG_BINARY    00FF1A\n"},
      {"REG_MULTI_SZ", "a\\0b", "    Minute0    REG_MULTI_SZ    a\\0b\n"},
      {"REG_QWORD", "0x100000000", "    Minute0    REG_QWORD    0x100000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.data);
    Outcome add = Reg({"add", "HKCU\\Software\\VUQ\\Alvora\\Weekly", "/v", "Minute0", "/t", c.type,
                       "/d", c.data, "/f"});
    ASSERT_EQ(add.code, 0) << add.err;
    Outcome query =
        Reg({"query", "HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\Weekly", "/v", "minute0"});
    ASSERT_EQ(query.code, 0) << query.err;
    EXPECT_EQ(query.out,
              std::string("HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\Weekly\n") + c.line);
  }
}

// Ties the tool to the program's own SaveSettings: both must agree on the place of the hive, the
// key names and the types.
TEST_F(AlvoraReg, QueryShowsWhatTheProgramSaved) {
  SetDefaultSettings();
  Settings.Weekly[2] = AlarmSlot{1, 420};
  SaveSettings();
  // The backslash at the end of the key is accepted and does not appear in the heading printed.
  Outcome run = Reg({"query", "HKCU\\Software\\VUQ\\Alvora\\"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Without /s the subkeys are only named, after an empty line, and their values are left out. The
  // values are not sorted by name, so this text depends on their order as well as on the defaults,
  // such as Every 0x3c (60) and Snooze 0x12c (300): a change to either must be made here too.
  EXPECT_EQ(run.out,
            "HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\n"
            "    Active    REG_DWORD    0x1\n"
            "    Times    REG_DWORD    0xa\n"
            "    Every    REG_DWORD    0x3c\n"
            "    Snooze    REG_DWORD    0x12c\n"
            "    AllowSnoozeAdj    REG_DWORD    0x0\n"
            "    Vibra    REG_DWORD    0x0\n"
            "    Flight    REG_DWORD    0x0\n"
            "    Volume    REG_DWORD    0x2\n"
            "    LinkFiles    REG_DWORD    0x0\n"
            "    AlreadyWelcome    REG_DWORD    0x0\n"
            "    DoNotHi    REG_DWORD    0x0\n"
            "    DoNotLo    REG_DWORD    0x0\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\ThisWeek\n"
            "HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\Weekly\n");
  // Active2 is the first member of the slot set at index 2 above.
  run = Reg({"query", "HKCU\\Software\\VUQ\\Alvora\\Weekly", "/v", "Active2"});
  EXPECT_EQ(run.out,
            "HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\Weekly\n"
            "    Active2    REG_DWORD    0x1\n");
}

TEST_F(AlvoraReg, BadInputIsRefusedWithAMessageAndChangesNothing) {
  // The one value in the hive; the query at the end of the test checks that it is still there and
  // still 1.
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\T", "/v", "V", "/t", "REG_DWORD", "/d", "1"}).code, 0);
  // Well-formed commands whose content is refused, with status 1: a root other than HKCU or none
  // at all, a number that is no number, 0x100000000 (2^32, one more than a DWORD holds) and -1,
  // three hex digits where bytes need pairs, and digits that are not hex. The root itself cannot
  // be deleted even with /f.
  const std::vector<std::vector<std::string>> bad = {
      {"add", "HKLM\\Software\\T", "/v", "V", "/d", "x"},
      {"add", "Software\\T", "/v", "V", "/d", "x"},
      {"add", "HKCU\\Software\\T", "/v", "V", "/t", "REG_DWORD", "/d", "seven", "/f"},
      {"add", "HKCU\\Software\\T", "/v", "V", "/t", "REG_DWORD", "/d", "0x100000000", "/f"},
      {"add", "HKCU\\Software\\T", "/v", "V", "/t", "REG_DWORD", "/d", "-1", "/f"},
      {"add", "HKCU\\Software\\T", "/v", "V", "/t", "REG_BINARY", "/d", "abc", "/f"},
      {"add", "HKCU\\Software\\T", "/v", "V", "/t", "REG_BINARY", "/d", "zz", "/f"},
      {"add", "HKCU\\Software\\T", "/v", "V", "/t", "REG_DWORD", "/d", "2"},  // exists, no /f
      {"delete", "HKCU\\Software\\T"},                                        // no /f
      {"delete", "HKCU\\Software\\T", "/v", "V"},
      {"delete", "HKCU", "/f"},
      {"query", "HKCU\\Software\\Missing"},
      {"query", "HKCU\\Software\\T", "/v", "Missing"},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    Outcome run = Reg(args);
    EXPECT_EQ(run.code, 1);
    // rfind with position 0 can match only at the start, so 0 means that the text begins with the
    // prefix.
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
  }
  // A wrong command line is told in one line and the hint, with the status of a usage error.
  const std::vector<std::vector<std::string>> wrong = {
      {"add", "HKCU\\Software\\T", "/v", "V", "/t", "REG_WORD", "/d", "1", "/f"},
      {"add", "HKCU\\Software\\T", "/v"},
      {"query"},
      {"frobnicate", "HKCU"},
      {"--bogus"},
      {},
  };
  for (const auto& args : wrong) {
    std::string joined;
    for (const std::string& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    Outcome run = Reg(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("alvora-reg: ", 0), 0u) << run.err;
    // Everything after the first line end must be the hint, which also proves that the message
    // itself takes one line.
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1),
              "Try 'alvora-reg --help' for more information.\n");
  }
  // Compares the whole hive, so a refused add that left so much as an empty key would show.
  // Software has no values and is there only as the parent of T.
  EXPECT_EQ(Query("HKCU"),
            "HKEY_CURRENT_USER\n\nHKEY_CURRENT_USER\\Software\n\n"
            "HKEY_CURRENT_USER\\Software\\T\n    V    REG_DWORD    0x1\n");
}

TEST_F(AlvoraReg, DeleteRemovesAValueOrAWholeTree) {
  // Adding to Sub creates T on the way. No /t is given here, and the query below shows that the
  // type is then REG_SZ.
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\T\\Sub", "/v", "A", "/d", "x"}).code, 0);
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\T", "/v", "B", "/d", "y"}).code, 0);
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\T", "/v", "C", "/d", "z"}).code, 0);
  // Asked for as b, stored as B: deleting a value ignores case too. With /v the key, its other
  // values and its subkeys stay.
  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T", "/v", "b", "/f"}).code, 0);
  EXPECT_EQ(Query("HKCU\\Software\\T"),
            "HKEY_CURRENT_USER\\Software\\T\n    C    REG_SZ    z\n\n"
            "HKEY_CURRENT_USER\\Software\\T\\Sub\n    A    REG_SZ    x\n");
  // Without /v the key goes with everything below it; the query for Sub then fails, although Sub
  // was never named.
  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T", "/f"}).code, 0);
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\T\\Sub"}).code, 1);
}

TEST_F(AlvoraReg, ExportThenImportRestoresEveryValue) {
  ASSERT_EQ(
      Reg({"add", "HKCU\\Software\\VUQ\\Alvora", "/v", "Volume", "/t", "REG_DWORD", "/d", "4"})
          .code,
      0);
  // Chosen for what the file format must escape or encode: a backslash, quotes and a euro sign,
  // which is three bytes in UTF-8.
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v", "Path", "/d",
                 "C:\\\"x\" \xe2\x82\xac"})
                .code,
            0);
  // 120 digits are 60 bytes of 0xAA, which as a list of hex pairs with commas come to 179
  // characters.
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/v", "Blob", "/t", "REG_BINARY",
                 "/d", std::string(120, 'a')})
                .code,
            0);
  // /ve stands for the key's default value, the one without a name.
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\VUQ\\Alvora\\Quick", "/ve", "/t", "REG_EXPAND_SZ", "/d",
                 "%HOME%"})
                .code,
            0);
  std::string before = Query("HKCU");
  std::string file = root_ + "/backup.reg";
  Outcome run = Reg({"export", "HKCU\\Software\\VUQ", file});
  ASSERT_EQ(run.code, 0) << run.err;
  std::string text = ReadFile(file);
  // VUQ has no values of its own and still gets a heading, before its subkeys. A DWORD is written
  // as eight hex digits.
  EXPECT_EQ(
      text.rfind("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\VUQ]"
                 "\n\n[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n\"Volume\"=dword:00000004\n",
                 0),
      0u)
      << text;
  // In the file each backslash is doubled and each quote gets a backslash, so C:\"x" becomes
  // C:\\\"x\". The euro sign stands as its UTF-8 bytes.
  EXPECT_NE(text.find("\"Path\"=\"C:\\\\\\\"x\\\" \xe2\x82\xac\"\n"), std::string::npos) << text;
  EXPECT_EQ(Reg({"export", "HKCU\\Software\\VUQ", file}).code, 1);  // exists, no /y

  // The tree must be gone before the import, or the comparison below would pass on the old values.
  // That comparison is of text, so the order of keys and values has to come back as well.
  ASSERT_EQ(Reg({"delete", "HKCU\\Software\\VUQ", "/f"}).code, 0);
  run = Reg({"import", file});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Query("HKCU"), before);
}

TEST_F(AlvoraReg, ImportReadsBothHeadersEncodingsAndContinuations) {
  // The older format keeps one byte to a character in hex(2): 25,48,00 is %H and its closing NUL.
  // The backslash at the end of the Bytes line joins the next one to it, whose indent is skipped,
  // giving 010203.
  std::string old_format =
      "REGEDIT4\r\n\r\n"
      "; a comment\r\n"
      "[HKEY_CURRENT_USER\\Software\\Old]\r\n"
      "\"Count\"=dword:0000001f\r\n"
      "\"Text\"=\"plain\"\r\n"
      "\"Bytes\"=hex:01,02,\\\r\n"
      "  03\r\n"
      "\"Expand\"=hex(2):25,48,00\r\n"
      "@=\"default\"\r\n";
  Outcome run = Reg({"import", Write("old.reg", old_format)});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Query("HKCU\\Software\\Old"),
            "HKEY_CURRENT_USER\\Software\\Old\n"
            "    Count    REG_DWORD    0x1f\n"
            "    Text    REG_SZ    plain\n"
            "    Bytes    REG_BINARY    010203\n"
            "    Expand    REG_EXPAND_SZ    %H\n"
            "    (Default)    REG_SZ    default\n");

  // Version 5.00 as the handheld's editor writes it: UTF-16 with a byte-order mark, CRLF.
  std::u16string wide =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\New]\r\n\"\u00c9t\u00e9\"="
      u"\"\u20ac\"\r\n\"Gone\"=-\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n";
  std::string bytes = "\xFF\xFE";
  // The mark FF FE announces little-endian units, so the low byte goes first: U+20AC is written as
  // AC 20.
  for (char16_t unit : wide) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  run = Reg({"import", Write("new.reg", bytes)});
  ASSERT_EQ(run.code, 0) << run.err;
  // Old has gone by the heading with a minus. Gone never existed, and removing it is no error. The
  // name and data come back in UTF-8: U+00C9 as C3 89, U+20AC as E2 82 AC.
  EXPECT_EQ(Query("HKCU\\Software"),
            "HKEY_CURRENT_USER\\Software\n\n"
            "HKEY_CURRENT_USER\\Software\\New\n    \xc3\x89t\xc3\xa9    REG_SZ    \xe2\x82\xac\n");
}

TEST_F(AlvoraReg, AnImportThatFailsChangesNothing) {
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Keep", "/v", "V", "/t", "REG_DWORD", "/d", "1"}).code, 0);
  std::string before = Query("HKCU");
  const std::string good =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKCU\\Software\\Keep]\n\"V\"=dword:00000002\n\"W\"=\"new\"\n"
      "[-HKCU\\Software\\Keep]\n"
      "[HKCU\\Software\\Added]\n\"X\"=hex:01\n";
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"no header", "[HKCU\\Software\\Keep]\n\"V\"=dword:00000002\n", "line 1"},
      {"other root", good + "[HKEY_LOCAL_MACHINE\\Software]\n", "line 9"},
      {"bad dword", good + "\"Y\"=dword:123456789\n", "line 9"},
      {"bad hex", good + "\"Y\"=hex:1,zz\n", "line 9"},
      // A line continued: named by the line it starts on.
      {"bad hex over lines", good + "\"Y\"=hex:01,\\\n  02,\\\n  zz\n", "line 9: hex data"},
      {"open string", good + "\"Y\"=\"no end\n", "line 9"},
      {"unknown data", good + "\"Y\"=word:1\n", "line 9"},
      {"value before a key", "REGEDIT4\n\"Y\"=\"x\"\n", "line 2"},
      // Parses, but the store refuses the last key half-way through applying the file.
      {"name too long", good + "[HKCU\\Software\\" + std::string(300, 'k') + "]\n", "too long"},
  };
  // The cases follow each other on the same hive without a reset, which works because each must
  // leave it exactly as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome run = Reg({"import", Write("bad.reg", c.text)});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
    EXPECT_EQ(Query("HKCU"), before);
  }
  EXPECT_EQ(Reg({"import", root_ + "/missing.reg"}).code, 1);
}

// What cannot be read as a .reg text is refused with a message and the line at fault, and
// nothing of it is applied: a device without end, a folder, a file too large to be one, a NUL
// inside a name (it would cut the name short), bytes that are not UTF-8 or UTF-16 text.
TEST_F(AlvoraReg, ImportRefusesWhatIsNotRegistryText) {
  ASSERT_EQ(Reg({"add", "HKCU\\Software\\Keep", "/v", "V", "/t", "REG_DWORD", "/d", "1"}).code, 0);
  std::string before = Query("HKCU");
  const std::string head = "Windows Registry Editor Version 5.00\n\n[HKCU\\Software\\Keep]\n";
  // Writes the units as they are, without checking them, so that a NUL or half a surrogate pair
  // reaches the file.
  auto utf16 = [](const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  };
  std::filesystem::create_directory(root_ + "/folder.reg");
  std::string large = root_ + "/large.reg";
  // The stream is closed before the resize, which then extends the file with zeros to 67,108,865
  // bytes, one more than 64 MiB, without writing them one by one.
  std::ofstream(large) << head;
  std::filesystem::resize_file(large, (64u << 20) + 1);
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  const std::u16string wide_head =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\Keep]\r\n";
  const Case cases[] = {
      {"a device", "/dev/zero", "not a regular file"},
      {"a folder", root_ + "/folder.reg", "not a regular file"},
      {"too large", large, "larger than 64 MiB"},
      {"NUL in a name",
       Write("nul.reg",
             head + "\"W\"=dword:1\n\"Ti" + std::string(1, '\0') + "mes\"=dword:00000002\n"),
       "line 5: holds a NUL"},
      {"NUL in UTF-16",
       Write("nul16.reg",
             utf16(wide_head + u"\"Ti" + std::u16string(1, u'\0') + u"mes\"=dword:2\r\n")),
       "line 4: holds a NUL"},
      {"not UTF-8", Write("latin1.reg", head + "\"\xC9t\xE9\"=\"x\"\n"), "line 4: is not valid"},
      {"overlong UTF-8", Write("overlong.reg", head + "\"\xC0\xAF\"=\"x\"\n"),
       "line 4: is not valid"},
      {"UTF-8 of a surrogate half", Write("half.reg", head + "\"\xED\xA0\x80\"=\"x\"\n"),
       "line 4: is not valid"},
      {"lone UTF-16 surrogate",
       Write("lone16.reg",
             utf16(wide_head + u"\"A\"=\"x\"\r\n\"" + std::u16string(1, 0xD800) + u"\"=\"y\"\r\n")),
       "line 5: is not valid"},
      // Half of a UTF-16 unit at the end: the line it ends, or its own after the last line end.
      {"odd UTF-16 byte", Write("odd16.reg", utf16(wide_head + u"\"A\"=\"x\"") + "\x41"),
       "line 4: is not valid"},
      {"odd UTF-16 byte after the last line",
       Write("odd16nl.reg", utf16(wide_head + u"\"A\"=\"x\"\r\n") + "\n"), "line 5: is not valid"},
      {"continuation not UTF-8", Write("cont.reg", head + "\"B\"=hex:01,\\\n  02 \xFF\n"),
       "line 5: is not valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome run = Reg({"import", c.file});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
  }
  // Names and data on the command line alike.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "HKCU\\Software\\Keep", "/v", "\xC9t\xE9", "/d", "x"},
        std::vector<std::string>{"add", "HKCU\\Software\\Keep", "/v", "N", "/d", "\xFF", "/f"},
        std::vector<std::string>{"add", "HKCU\\Software\\K\xE9y"}}) {
    // The bad bytes stand in the value name, the data and the key name in turn.
    Outcome run = Reg(args);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("not valid UTF-8"), std::string::npos) << run.err;
  }
  // One look after all the runs is enough: a change by any of them would still show.
  EXPECT_EQ(Query("HKCU"), before);
}

// Query and export walk a key's values in time that grows with their number, not its square:
// 100,000 values come back, all of them and in order, within the run's generous bound.
TEST_F(AlvoraReg, AHundredThousandValuesImportQueryAndExport) {
  const int kValues = 100000;
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKCU\\Software\\Many]\n";
  char line[64];
  // Each value's data is its own number, so both the name and the data tell where it belongs. The
  // order is that of the file, not the alphabet, where V10 would come before V2.
  for (int i = 0; i < kValues; ++i) {
    std::snprintf(line, sizeof(line), "\"V%d\"=dword:%08x\n", i, i);
    text += line;
  }
  Outcome run = Reg({"import", Write("many.reg", text)});
  ASSERT_EQ(run.code, 0) << run.err;

  run = Reg({"query", "HKCU\\Software\\Many"});
  ASSERT_EQ(run.code, 0) << run.err;
  std::istringstream lines(run.out);
  std::string got;
  std::getline(lines, got);
  EXPECT_EQ(got, "HKEY_CURRENT_USER\\Software\\Many");
  int count = 0;
  while (std::getline(lines, got)) {
    std::snprintf(line, sizeof(line), "    V%d    REG_DWORD    0x%x", count, count);
    if (got != line) {
      ADD_FAILURE() << "line " << count + 2 << ": " << got;
      break;
    }
    ++count;
  }
  // Catches an output that is right but ends early, which the loop alone would let pass.
  EXPECT_EQ(count, kValues);

  std::string file = root_ + "/back.reg";
  run = Reg({"export", "HKCU\\Software\\Many", file});
  ASSERT_EQ(run.code, 0) << run.err;
  std::string exported = ReadFile(file);
  // The four further line ends are those of the header, the empty line after it, the key's heading
  // and the empty line after the last value. 99999 is 0x1869f.
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), kValues + 4);
  EXPECT_NE(exported.find("\"V99999\"=dword:0001869f\n\n"), std::string::npos);
}

// Each run's writes are what it changes: the log is copied into the file and cut to nothing when
// the last process closes it, so no later opener reads it back and copies it again. The file
// times are set far back first, so that any rewrite, even of the same bytes, shows.
TEST_F(AlvoraReg, RunsThatChangeNothingWriteNothingAndLeaveNoLog) {
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKCU\\Software\\Other]\n";
  char line[64];
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(line, sizeof(line), "\"V%d\"=dword:%08x\n", i, i);
    text += line;
  }
  ASSERT_EQ(Reg({"import", Write("other.reg", text)}).code, 0);
  const std::string wal = HivePath() + "-wal";
  // file_size throws when the file is absent, so the log must still exist, with no bytes in it,
  // rather than be deleted.
  EXPECT_EQ(std::filesystem::file_size(wal), 0u) << "the log is left after the last close";

  const std::vector<std::string> add = {
      "add", "HKCU\\Software\\VUQ\\Alvora", "/v", "Volume", "/t", "REG_DWORD", "/d", "3", "/f"};
  // This run does change the hive. The same command in the loop below then finds Volume at 3
  // already, and must not write even though it has /f.
  ASSERT_EQ(Reg(add).code, 0);
  EXPECT_EQ(std::filesystem::file_size(wal), 0u);

  // 400 days back, far from any time a write during the test could set.
  const auto long_ago =
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  for (const std::string& path : {HivePath(), wal})
    std::filesystem::last_write_time(path, long_ago);
  // A repeated add, a query of a whole key and a query of one value, each checked on both files
  // right after its run, so that a failure names the command that wrote.
  for (const auto& args :
       {add, std::vector<std::string>{"query", "HKCU\\Software\\VUQ\\Alvora"},
        std::vector<std::string>{"query", "HKCU\\Software\\Other", "/v", "V4999"}}) {
    EXPECT_EQ(Reg(args).code, 0) << args[0];
    for (const std::string& path : {HivePath(), wal})
      EXPECT_EQ(std::filesystem::last_write_time(path), long_ago) << args[0] << " wrote " << path;
  }
  EXPECT_EQ(std::filesystem::file_size(wal), 0u);
}

}  // namespace
