// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_faults.h"
#include "tests/platform/registry/isolated_home.h"
#include "tests/support/fresh_process.h"

namespace {

using Registry = IsolatedHome;

// Gives back an open handle that the caller must close; until then the writes made meanwhile form
// one batch that commits at the last close. The 0xDEAD start value makes a call that forgets to
// set the handle visible. The check is EXPECT, because gtest's ASSERT macros return without a
// value and cannot be used in a function that returns one.
HKEY Create(LPCWSTR path, REGSAM access = KEY_READ | KEY_WRITE, DWORD* disposition = nullptr) {
  HKEY key = reinterpret_cast<HKEY>(0xDEAD);
  DWORD ignored = 0;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                            nullptr, &key, disposition ? disposition : &ignored),
            ERROR_SUCCESS);
  return key;
}

// Answers the raw result instead of checking it, so that a test can expect a refusal as well as a
// success.
LONG SetDword(HKEY key, LPCWSTR name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// The unit count goes in as the buffer's capacity and comes back as the name's length without the
// terminator, so the string is built from that count and not by looking for a zero.
std::u16string EnumValueName(HKEY key, DWORD index) {
  WCHAR name[64];
  DWORD units = 64;
  EXPECT_EQ(RegEnumValueW(key, index, name, &units, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  return std::u16string(name, units);
}

TEST_F(Registry, TypedValuesReadBackWithTheirSizes) {
  HKEY key = Create(u"Software\\Test");
  // sizeof counts the closing zero: five letters and the terminator are 6 units, so 12 bytes are
  // stored and 12 must be reported back.
  const char16_t text[] = u"h\u00e9llo";
  const BYTE blob[] = {0, 1, 2, 0xFF, 0};
  ASSERT_EQ(SetDword(key, u"Count", 0x12345678), ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExW(key, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, sizeof(blob)), ERROR_SUCCESS);
  // A null pointer is accepted as data when the size is 0; the value then exists with its type and
  // no bytes.
  ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

  struct Case {
    LPCWSTR name;
    DWORD type;
    const void* data;
    DWORD size;
  };
  const DWORD count = 0x12345678;
  // The Empty case borrows blob merely to have a non-null pointer: with size 0 the comparison
  // looks at no byte of it.
  for (const Case& c :
       {Case{u"Count", REG_DWORD, &count, 4}, Case{u"Text", REG_SZ, text, sizeof(text)},
        Case{u"Blob", REG_BINARY, blob, sizeof(blob)}, Case{u"Empty", REG_BINARY, blob, 0}}) {
    SCOPED_TRACE(alvora::ToUtf8(c.name));
    BYTE buffer[64];
    // The filler shows where the call stopped writing. After Text with its 12 bytes, buffer[12]
    // must still be 0xCC; for Empty that check falls on buffer[0], so nothing at all may be
    // written.
    std::memset(buffer, 0xCC, sizeof(buffer));
    DWORD type = 0xDEADBEEF;
    DWORD size = sizeof(buffer);
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(std::memcmp(buffer, c.data, c.size), 0);
    EXPECT_EQ(buffer[c.size], 0xCC);

    // Size only, without a buffer.
    type = 0xDEADBEEF;
    // With no buffer the incoming size means nothing. The garbage put in here must be replaced by
    // the real size, not taken as a capacity.
    size = 0xDEADBEEF;
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size);
  }
  RegCloseKey(key);
}

TEST_F(Registry, TooSmallBufferAnswersMoreDataAndLeavesItAlone) {
  HKEY key = Create(u"Software\\Test");
  const BYTE blob[] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, sizeof(blob)), ERROR_SUCCESS);
  DWORD buffer = 0xDEADBEEF;
  DWORD type = 0;
  // Four bytes are offered for a value of six. The answer reports the 6 that are needed and copies
  // no part of the value, so a caller can allocate and ask again.
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Blob", nullptr, &type, reinterpret_cast<BYTE*>(&buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(buffer, 0xDEADBEEFu);

  // The call before left 6 in size, which would claim more room than the four bytes of buffer; it
  // has to be set again before each query.
  size = 4;
  EXPECT_EQ(
      RegQueryValueExW(key, u"Missing", nullptr, &type, reinterpret_cast<BYTE*>(&buffer), &size),
      ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(buffer, 0xDEADBEEFu);
  RegCloseKey(key);
}

TEST_F(Registry, NamesIgnoreLetterCaseAndKeepTheFirstSpelling) {
  DWORD disposition = 0;
  HKEY key = Create(u"Software\\VUQ\\Alvora\\", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetDword(key, u"AlarmTimeHi", 1), ERROR_SUCCESS);
  // The second spelling overwrites the first value instead of adding one: index 0 still shows
  // AlarmTimeHi, index 1 is already past the end, and the data read back below is 2.
  ASSERT_EQ(SetDword(key, u"ALARMTIMEHI", 2), ERROR_SUCCESS);
  EXPECT_EQ(EnumValueName(key, 0), u"AlarmTimeHi");
  WCHAR name[64];
  DWORD units = 64;
  EXPECT_EQ(RegEnumValueW(key, 1, name, &units, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // The same key under other spellings, with and without the closing backslash.
  HKEY again = Create(u"SOFTWARE\\vuq\\ALVORA", KEY_ALL_ACCESS, &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  DWORD value = 0;
  DWORD size = 4;
  // Read through the second handle while the first is still open, so both must lead to the same
  // key and the value name must match in a third spelling.
  EXPECT_EQ(RegQueryValueExW(again, u"alarmtimehi", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);

  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, &software), ERROR_SUCCESS);
  units = 64;
  ASSERT_EQ(RegEnumKeyExW(software, 0, name, &units, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The key was created as VUQ and reached later as vuq; the enumeration shows the spelling of its
  // creation.
  EXPECT_EQ(std::u16string(name, units), u"VUQ");
  for (HKEY k : {key, again, software}) EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(Registry, OpenFindsOnlyExistingKeys) {
  HKEY key = reinterpret_cast<HKEY>(0xDEAD);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VUQ\\Alvora\\", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // A failed open overwrites the caller's handle with null, so no stale value is left that could
  // be mistaken for an open key.
  EXPECT_EQ(key, nullptr);
  RegCloseKey(Create(u"Software\\VUQ\\Alvora\\Weekly"));
  // Every intermediate key was made.
  for (LPCWSTR path : {u"Software", u"Software\\VUQ", u"Software\\VUQ\\Alvora\\",
                       u"Software\\VUQ\\Alvora\\Weekly"}) {
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\VUQ\\Alvora\\ThisWeek", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HandlesAndAccessAreChecked) {
  HKEY read_only = nullptr;
  RegCloseKey(Create(u"Software\\Test"));
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &read_only),
            ERROR_SUCCESS);
  // The access rights belong to the handle, not to the key: the same key was created with write
  // access just before, yet this handle was opened for reading and is refused.
  EXPECT_EQ(SetDword(read_only, u"X", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(read_only), ERROR_SUCCESS);
  // A closed handle is dead, also for a second close.
  EXPECT_EQ(SetDword(read_only, u"X", 1), ERROR_INVALID_HANDLE);
  // No key is opened between the two closes, so the old handle value cannot have been given out
  // again and must be recognised as dead.
  EXPECT_EQ(RegCloseKey(read_only), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(nullptr, u"X", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"X", 1), ERROR_INVALID_HANDLE);
  HKEY key = nullptr;
  // A volatile key is refused outright instead of being stored as a lasting one, which would
  // outlive what the caller asked for.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Volatile", 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_CALL_NOT_IMPLEMENTED);
  // Windows allows 255 characters in a key name, so 256 is the first length that must be refused.
  std::u16string long_name(256, u'x');
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, long_name.c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, DeleteKeyRemovesTheTreeAndKillsItsHandles) {
  HKEY parent = Create(u"Software\\Tree");
  HKEY child = Create(u"Software\\Tree\\Child\\Grandchild");
  // Values are put at both ends of the tree, so the delete has to deal with a parent and a
  // grandchild that are not empty, while handles to both are open.
  ASSERT_EQ(SetDword(child, u"V", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(parent, u"V", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(parent, u"Gone", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(parent, u"GONE"), ERROR_SUCCESS);
  // The delete under another spelling removed the one value there was, so the original spelling
  // finds nothing either.
  EXPECT_EQ(RegDeleteValueW(parent, u"Gone"), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"software\\tree"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_FILE_NOT_FOUND);
  // A handle to a deleted key stays a known handle, unlike a closed one: writes answer that the
  // key is gone, and reads answer that the value is not found.
  EXPECT_EQ(SetDword(child, u"V", 2), ERROR_KEY_DELETED);
  DWORD size = 4;
  DWORD value = 0;
  EXPECT_EQ(RegQueryValueExW(child, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  // A new key of the same name is a new key: the old handle does not reach it.
  HKEY again = Create(u"Software\\Tree\\Child\\Grandchild");
  // The handle is tied to the key it was opened on and not to the path. Were it looked up by path
  // again, this write would land in the new key.
  EXPECT_EQ(SetDword(child, u"V", 3), ERROR_KEY_DELETED);
  for (HKEY k : {parent, child, again}) RegCloseKey(k);
}

TEST_F(Registry, EnumerationOrderAndSmallBuffers) {
  HKEY key = Create(u"Software\\Enum");
  // Each name is used for a value and for a subkey, created in the same order, so the two
  // different orders expected below come from the enumeration and not from the input.
  for (LPCWSTR name : {u"zeta", u"Alpha", u"mid"}) {
    ASSERT_EQ(SetDword(key, name, 1), ERROR_SUCCESS);
    RegCloseKey(Create((std::u16string(u"Software\\Enum\\") + name).c_str()));
  }
  // Values in the order first written; subkeys by name, letter case aside.
  EXPECT_EQ(EnumValueName(key, 0), u"zeta");
  EXPECT_EQ(EnumValueName(key, 1), u"Alpha");
  EXPECT_EQ(EnumValueName(key, 2), u"mid");
  std::vector<std::u16string> keys;
  WCHAR name[8];
  for (DWORD i = 0;; ++i) {
    // Set anew in each round, since the call replaces it with the name's length: after "mid" it
    // would be 3, too small for "zeta".
    DWORD units = 8;
    LONG result = RegEnumKeyExW(key, i, name, &units, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(result, ERROR_SUCCESS);
    keys.emplace_back(name, units);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"mid", u"zeta"}));
  DWORD units = 4;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  // On failure the count includes the terminator: "Alpha" needs 5 + 1 = 6 units. On success the
  // same parameter gives the length without it.
  EXPECT_EQ(units, 6u);
  RegCloseKey(key);
}

// An enumeration by index counts in the list as it is at each call: a change made between two
// calls, by this process or another, is seen at the next one.
TEST_F(Registry, EnumerationFollowsChangesBetweenCalls) {
  HKEY key = Create(u"Software\\Enum");
  for (LPCWSTR name : {u"a", u"b", u"c"}) ASSERT_EQ(SetDword(key, name, 1), ERROR_SUCCESS);
  HKEY again = Create(u"Software\\Enum");
  EXPECT_EQ(EnumValueName(again, 0), u"a");
  EXPECT_EQ(EnumValueName(key, 0), u"a");
  // The list a, b, c becomes b, c, d. Seen through the other handle, index 0 is now b, index 2 is
  // d and index 3 is past the end. A caller that deletes while counting upwards would therefore
  // skip entries.
  ASSERT_EQ(RegDeleteValueW(key, u"a"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"d", 1), ERROR_SUCCESS);
  EXPECT_EQ(EnumValueName(again, 0), u"b");
  EXPECT_EQ(EnumValueName(again, 2), u"d");
  WCHAR name[16];
  DWORD units = 16;
  EXPECT_EQ(RegEnumValueW(again, 3, name, &units, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  // Both handles are closed before the other connection writes. An open batch would hold the
  // hive's write lock against it, and a held key would go on reading the older state.
  for (HKEY k : {key, again}) RegCloseKey(k);

  // Another process adds a key under the root between two calls.
  RegCloseKey(Create(u"Software\\Enum"));
  units = 16;
  ASSERT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &units, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, units), u"Software");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(HivePath().c_str(), &other), SQLITE_OK);
  // Written past the registry functions, so the row must supply what they would: parent 1 is the
  // root behind HKEY_CURRENT_USER, and fold is the name in lower case. Zed sorts after Software
  // and so appears at index 1.
  ASSERT_EQ(sqlite3_exec(other, "INSERT INTO keys(parent, name, fold) VALUES(1, 'Zed', 'zed')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  units = 16;
  ASSERT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 1, name, &units, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, units), u"Zed");
}

TEST_F(Registry, HiveFileIsPrivateAndInWalMode) {
  HKEY key = Create(u"Software\\Test");
  ASSERT_EQ(SetDword(key, u"V", 1), ERROR_SUCCESS);
  struct stat st;
  ASSERT_EQ(stat(HivePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // SQLite keeps recent changes in the -wal file beside the database, so it needs the same
  // protection as the hive. It is looked at while the key is open because SQLite removes it when
  // the last connection closes.
  ASSERT_EQ(stat((HivePath() + "-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((root_ + "/config/alvora").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(HivePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  RegCloseKey(key);
}

// Turns every failure into 0xDEADBEEF, so one comparison can say "not there". Tests that use it
// must not store that number as a real value.
DWORD ReadDword(HKEY key, LPCWSTR name) {
  DWORD value = 0xDEADBEEF;
  DWORD size = 4;
  LONG result =
      RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  return result == ERROR_SUCCESS ? value : 0xDEADBEEF;
}

// Another connection to the hive file, as another process has.
class OtherProcess {
 public:
  // No busy timeout is set on this connection, so a statement that meets a lock fails at once
  // instead of waiting. That lets a test prove that nothing was in its way.
  explicit OtherProcess(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~OtherProcess() { sqlite3_close(db_); }
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // How many values the hive holds under that name, in any key.
  int Count(const char* name) {
    sqlite3_stmt* stmt = nullptr;
    int count = -1;
    // Prepared and finalized on every call, so no read transaction stays open and each count sees
    // the latest commit.
    if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM vals WHERE name = ?1", -1, &stmt, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
      if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return count;
  }

 private:
  sqlite3* db_ = nullptr;
};

// While a key is held open its changes, and those made through keys opened meanwhile, are one
// transaction: another process sees none of them until the last handle closes, then all.
TEST_F(Registry, ChangesWhileAKeyIsHeldLandTogetherAtItsClose) {
  // The hive and its key are committed first, so that the other connection finds the tables when
  // it counts.
  RegCloseKey(Create(u"Software\\Held"));
  OtherProcess other(HivePath());
  HKEY key = Create(u"Software\\Held");
  ASSERT_EQ(SetDword(key, u"A", 1), ERROR_SUCCESS);
  HKEY sub = Create(u"Software\\Held\\Sub");  // a new key, made inside the transaction
  ASSERT_EQ(SetDword(sub, u"B", 2), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(sub, u"B"), 2u);  // the process sees its own changes
  // Closing sub does not commit, because key is still open; the count of 0 below depends on that.
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  // A is written and removed within one batch, so outside this process it never exists, and its
  // count after the commit is 0.
  ASSERT_EQ(RegDeleteValueW(key, u"A"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"C", 3), ERROR_SUCCESS);
  EXPECT_EQ(other.Count("B") + other.Count("C"), 0);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(other.Count("A"), 0);
  EXPECT_EQ(other.Count("B"), 1);
  EXPECT_EQ(other.Count("C"), 1);

  // With no key held, every call is its own commit.
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"D", 4), ERROR_SUCCESS);
  EXPECT_EQ(other.Count("D"), 1);
}

// A held key reads one state of the hive: a commit of another process in the middle of a load
// is seen by the next load, never by half of this one.
TEST_F(Registry, AHeldKeyReadsOneStateOfTheHive) {
  HKEY key = Create(u"Software\\Held");
  ASSERT_EQ(SetDword(key, u"A", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"B", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  OtherProcess other(HivePath());
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Held", 0, KEY_READ, &key), ERROR_SUCCESS);
  // This first read fixes the state that the held key sees. The update below commits beside it,
  // and B must still read as 1 although the file already holds 2.
  EXPECT_EQ(ReadDword(key, u"A"), 1u);
  // The blob is the number 2 as four little-endian bytes. Both values are changed in one
  // statement, so reading 1 and 2 together would mean that two states were mixed.
  ASSERT_EQ(other.Exec("UPDATE vals SET data = X'02000000'"), SQLITE_OK);  // never waits for us
  EXPECT_EQ(ReadDword(key, u"B"), 1u);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Held", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(key, u"A"), 2u);
  EXPECT_EQ(ReadDword(key, u"B"), 2u);
  RegCloseKey(key);
}

// A failure of the store in the middle undoes the whole batch, also what was written before it;
// the rest of the batch fails alike (a half-saved batch must not land later), the close answers
// the error and one line on stderr says so. The next batch starts afresh.
TEST_F(Registry, AFailureInsideAHeldKeyUndoesItsWholeBatch) {
  // The committed V = 1 is the state that each failing round below must come back to; because it
  // does, both cases can run on the same hive.
  HKEY key = Create(u"Software\\Held");
  ASSERT_EQ(SetDword(key, u"V", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  struct Case {
    const char* what;
    alvora::RegistryFault fault;
    LONG error;
  };
  for (const Case& c : {Case{"full disk", alvora::RegistryFault::kDiskFull, ERROR_DISK_FULL},
                        Case{"busy", alvora::RegistryFault::kBusy, ERROR_BUSY}}) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    key = Create(u"Software\\Held");
    ASSERT_EQ(SetDword(key, u"V", 2), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, u"W", 2), ERROR_SUCCESS);
    alvora::InjectRegistryFault(c.fault);
    EXPECT_EQ(SetDword(key, u"X", 2), c.error);
    // The fault is taken away before the next write. Y still fails, so the batch itself remembers
    // its error and does not depend on the store still being broken.
    alvora::InjectRegistryFault(alvora::RegistryFault::kNone);
    EXPECT_EQ(SetDword(key, u"Y", 2), c.error);
    HKEY created = reinterpret_cast<HKEY>(0xDEAD);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Held\\New", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &created, nullptr),
              c.error);
    EXPECT_EQ(created, nullptr);
    // This key does not exist and would answer ERROR_FILE_NOT_FOUND in a healthy batch; here the
    // batch's own error comes first.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Other"), c.error);
    EXPECT_EQ(ReadDword(key, u"V"), 1u);  // reads go on, and show the hive as it was
    // The close reports the loss but still ends the batch and lets go of the handle, so the open
    // further down starts a new one. A caller that ignores this result misses that its earlier
    // successful writes were undone.
    EXPECT_EQ(RegCloseKey(key), c.error);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("not saved"), std::string::npos) << said;

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Held", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(key, u"V"), 1u);
    EXPECT_EQ(ReadDword(key, u"W"), 0xDEADBEEFu);
    WCHAR name[8];
    DWORD units = 8;
    // V sits at index 0 and nothing follows it: neither W, which had succeeded, nor X and Y, which
    // had failed, are left.
    EXPECT_EQ(RegEnumValueW(key, 1, name, &units, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  // Keys that do not exist are no failure of the store: the batch goes on.
  key = Create(u"Software\\Held");
  // Only errors of the store spoil a batch. Were this answer remembered as well, the write of V =
  // 3 after it would be lost.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetDword(key, u"V", 3), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"V"), 0xDEADBEEFu);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Held", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(key, u"V"), 3u);
  RegCloseKey(key);
}

// Another process holding the write lock: writes wait for the busy timeout and then fail; reads
// go on meanwhile.
TEST_F(Registry, BusyHiveFailsWritesAfterTheTimeoutOnly) {
  HKEY key = Create(u"Software\\Test");
  ASSERT_EQ(SetDword(key, u"V", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  OtherProcess other(HivePath());
  // BEGIN IMMEDIATE takes SQLite's write lock without changing anything. In WAL mode readers are
  // not held up by it, which is why the open and the read of V below succeed.
  ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
  // A short timeout keeps the test quick, since several of the writes below run into it; it is
  // raised again once the lock is gone.
  alvora::SetRegistryBusyTimeout(50);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"V", 2), ERROR_BUSY);
  HKEY created = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &created, nullptr),
            ERROR_BUSY);
  key = Create(u"Software\\Test");  // an existing key opens without the write lock
  EXPECT_EQ(ReadDword(key, u"V"), 1u);
  testing::internal::CaptureStderr();
  // Here the failed write belongs to a held key, so the close answers ERROR_BUSY too. The capture
  // around it keeps the expected notice out of the test output.
  EXPECT_EQ(SetDword(key, u"V", 2), ERROR_BUSY);
  EXPECT_EQ(RegCloseKey(key), ERROR_BUSY);
  testing::internal::GetCapturedStderr();
  other.Exec("COMMIT");
  alvora::SetRegistryBusyTimeout(5000);
  key = Create(u"Software\\Test");
  EXPECT_EQ(SetDword(key, u"V", 2), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The count covers all keys, so it also shows that the refused write of V directly under the
  // root left nothing behind.
  EXPECT_EQ(other.Count("V"), 1);
}

TEST_F(Registry, FullDiskLeavesTheHiveAsItWas) {
  HKEY key = Create(u"Software\\Test");
  ASSERT_EQ(SetDword(key, u"V", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The fault stays on until it is cleared: all three calls below fail from this one injection,
  // each as its own transaction since no key is held.
  alvora::InjectRegistryFault(alvora::RegistryFault::kDiskFull);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"V", 2), ERROR_DISK_FULL);
  HKEY created = reinterpret_cast<HKEY>(0xDEAD);
  // Two levels are missing, so the call would have to create New before Deep. The open of
  // Software\\New at the end checks that no half of the path remains.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New\\Deep", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &created, nullptr),
            ERROR_DISK_FULL);
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Test"), ERROR_DISK_FULL);
  alvora::InjectRegistryFault(alvora::RegistryFault::kNone);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(ReadDword(key, u"V"), 1u);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, u"V"), 0xDEADBEEFu);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, KEY_READ, &created),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(Registry, CorruptFileReadsAsEmptyRefusesWritesAndSaysSoOnce) {
  // Nothing has used the registry yet in this test, so the folder must be made by hand before the
  // file can be planted in it.
  std::filesystem::create_directories(root_ + "/config/alvora");
  std::ofstream(HivePath()) << std::string(4096, 'x');
  testing::internal::CaptureStderr();
  HKEY key = reinterpret_cast<HKEY>(0xDEAD);
  // Reads treat an unusable hive like an empty one, so a program falls back to its defaults, while
  // the writes below report the damage and leave the file untouched.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  DWORD size = 4;
  DWORD value = 0;
  EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"V", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"V", 1), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_REGISTRY_CORRUPT);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(HivePath()), std::string::npos) << said;
  EXPECT_NE(said.find("not a database"), std::string::npos) << said;
  // Four calls met the damaged file, but only the first one speaks.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  // The file is left for the user to look at.
  EXPECT_EQ(std::filesystem::file_size(HivePath()), 4096u);

  // Once the file is moved away, a fresh hive is made and used.
  std::filesystem::rename(HivePath(), HivePath() + ".bad");
  // The failed open is not remembered: the next call tries the path again, finds no file and
  // creates a new hive.
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"V", 1), ERROR_SUCCESS);
}

// Other files that cannot serve as the hive behave the same, and the process says so in one
// stderr line for all of them (in a process that has not said it for an earlier test).
TEST_F(Registry, EveryUnusableHiveReadsAsEmptyAndRefusesWrites) {
  // The notice is given once per process and an earlier test may have used it up, so the body runs
  // only where InFreshProcess answers true.
  if (!test_support::InFreshProcess()) return;
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  std::string folder = root_ + "/config/alvora";
  const Case cases[] = {
      {"a folder in its place", [&] { std::filesystem::create_directories(HivePath()); }},
      {"a database of something else",
       [&] {
         std::filesystem::create_directories(folder);
         sqlite3* db = nullptr;
         // This is a valid SQLite file, so opening it succeeds; it can only be told from a hive by
         // the tables it holds.
         sqlite3_open(HivePath().c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE photos(x)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"a config home that is a file",
       [&] {
         // No folder can be created below a plain file, so here the hive's path cannot even be
         // prepared.
         std::ofstream(root_ + "/plain") << "x";
         setenv("XDG_CONFIG_HOME", (root_ + "/plain").c_str(), 1);
       }},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts without a hive folder and with the usual config home. Both are reset
    // before make runs, because make plants its obstacle relative to them.
    std::filesystem::remove_all(folder);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    c.make();
    HKEY key = reinterpret_cast<HKEY>(0xDEAD);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // The kind of error differs with the obstacle, so only a failure is required, not a particular
    // code.
    EXPECT_NE(SetDword(HKEY_CURRENT_USER, u"V", 1), ERROR_SUCCESS);
    EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
  }
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(Registry, AReplacedFileIsOpenedAfresh) {
  HKEY key = Create(u"Software\\Test");
  ASSERT_EQ(SetDword(key, u"V", 1), ERROR_SUCCESS);
  RegCloseKey(key);
  // Another hive renamed over this one, as a restore from a backup would do.
  std::string saved = root_ + "/saved";
  std::filesystem::create_directory(saved);
  // The registry follows XDG_CONFIG_HOME as it stands at the call, so switching it within one
  // process is enough to fill a second hive under saved.
  setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  key = Create(u"Software\\Test");
  ASSERT_EQ(SetDword(key, u"V", 7), ERROR_SUCCESS);
  RegCloseKey(key);
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  // Checkpoint the copy so the database file alone holds it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((saved + "/alvora/registry.db").c_str(), &db), SQLITE_OK);
  // Recent commits may still be only in the -wal file. Without this step the copy of registry.db
  // alone could lack V = 7.
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::filesystem::copy_file(saved + "/alvora/registry.db", HivePath() + ".new");
  // The old -wal and -shm belong to the file being replaced. Left in place, SQLite could apply
  // them to the new database that takes its name.
  std::filesystem::remove(HivePath() + "-wal");
  std::filesystem::remove(HivePath() + "-shm");
  // The rename puts a different file under the same path, while a connection opened earlier would
  // still point to the old one and read V as 1. Getting 7 proves that the replacement was noticed
  // and opened.
  std::filesystem::rename(HivePath() + ".new", HivePath());

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value = 0;
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  RegCloseKey(key);
}

}  // namespace
