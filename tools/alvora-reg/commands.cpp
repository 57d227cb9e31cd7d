// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/alvora-reg/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_faults.h"
#include "tools/alvora-reg/reg_text.h"

namespace alvora::reg {
namespace {

// Carries out the registry commands of the command line and turns each outcome into an exit code
// and a message. RunCommand sorts the arguments into Options, checks that names and data are UTF-8
// and hands over to one function per command. Those functions read or change keys below
// HKEY_CURRENT_USER through the registry calls, and leave the parsing and writing of names, types,
// data and files to reg_text. Errors come back as LONG codes that Describe words and Fail prints,
// while a malformed command line goes through UsageError and its own exit code. Commands share no
// state: what they need arrives in Options and the two streams.
const char kUsage[] =
    "Usage: alvora-reg query KEY [/v NAME | /ve] [/s]\n"
    "       alvora-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]\n"
    "       alvora-reg delete KEY [/v NAME | /ve] /f\n"
    "       alvora-reg export KEY FILE [/y]\n"
    "       alvora-reg import FILE\n"
    "       alvora-reg --help | -h | /? | --version\n"
    "KEY is HKCU\\path or HKEY_CURRENT_USER\\path. TYPE is REG_SZ (the default), REG_EXPAND_SZ,\n"
    "REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE.\n"
    "Exit status: 0 done, 1 the operation failed, 2 a usage error.\n";

// A usage error: one line that says what is wrong, and where the usage is.
constexpr int kExitUsage = 2;
int UsageError(FILE* err, const std::string& what) {
  std::fprintf(err, "alvora-reg: %s\nTry 'alvora-reg --help' for more information.\n",
               what.c_str());
  return kExitUsage;
}

const char kDone[] = "The operation completed successfully.\n";

// Words an error code for the line that Fail prints. Access and damage errors name the registry
// file so that the user knows where to look; a code without a case here still shows its number, so
// no failure goes by without a reason.
std::string Describe(LONG error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "the key or value does not exist";
    case ERROR_ACCESS_DENIED:
      return "access denied (see " + RegistryFilePath() + ")";
    case ERROR_BUSY:
      return "the registry is locked by another process";
    case ERROR_DISK_FULL:
      return "the disk is full";
    case ERROR_REGISTRY_CORRUPT:
      return "the registry file " + RegistryFilePath() + " is damaged";
    case ERROR_INVALID_PARAMETER:
      return "a key or value name is too long";
    case ERROR_KEY_DELETED:
      return "the key was deleted meanwhile";
    default:
      return "error " + std::to_string(error);
  }
}

// What ParseOptions gathers. The has_ flags tell an operand that was left out from one that was
// given as empty text, and they also let a repeated switch be refused.
struct Options {
  // The arguments that are not switches, in order: the key first, then the file for export, or the
  // file alone for import.
  std::vector<std::string> positional;
  bool has_value = false;  // /v or /ve
  // Empty with has_value set means the unnamed default value, which is what /ve asks for.
  std::string value;
  bool has_type = false;
  std::string type;
  bool has_data = false;
  std::string data;
  // Lets add replace an existing value; delete refuses to run without it.
  bool force = false;
  bool yes = false;
  bool recurse = false;
};

// Takes either lead character and ignores case, so "/V" and "-v" both match "v". The whole rest of
// the argument is compared, which keeps "/ve" from matching "v".
bool IsSwitch(const std::string& arg, const char* name) {
  return !arg.empty() && (arg[0] == '/' || arg[0] == '-') && strcasecmp(arg.c_str() + 1, name) == 0;
}

// Starts at 1 because args[0] is the command itself. It does not ask whether a switch suits the
// command or how many arguments are left over; the command functions check what matters to them.
// On false *why holds the reason and *options may be partly filled.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* why) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the argument after the switch and moves the loop's i past it, so the operand is never
    // read as a switch itself: "/d /f" stores the text "/f" as data and does not set force.
    auto operand = [&](std::string* target, bool* flag) {
      if (i + 1 >= args.size()) {
        *why = arg + " needs an operand";
        return false;
      }
      if (*flag) {
        *why = arg + " is given twice";
        return false;
      }
      *flag = true;
      *target = args[++i];
      return true;
    };
    if (IsSwitch(arg, "v")) {
      if (!operand(&options->value, &options->has_value)) return false;
    } else if (IsSwitch(arg, "ve")) {
      // Both switches set has_value. The check stops /ve after /v here, and /v after /ve is
      // stopped by the "given twice" test in operand.
      if (options->has_value) {
        *why = "/v and /ve exclude each other";
        return false;
      }
      options->has_value = true;
      options->value.clear();
    } else if (IsSwitch(arg, "t")) {
      if (!operand(&options->type, &options->has_type)) return false;
    } else if (IsSwitch(arg, "d")) {
      if (!operand(&options->data, &options->has_data)) return false;
    } else if (IsSwitch(arg, "f")) {
      options->force = true;
    } else if (IsSwitch(arg, "y")) {
      options->yes = true;
    } else if (IsSwitch(arg, "s")) {
      options->recurse = true;
    } else if (arg[0] == '/' && arg.size() <= 3 && arg.find('/', 1) == std::string::npos) {
      // Longer arguments starting with '/' are POSIX paths (the FILE of export and import).
      *why = "unknown switch " + arg;
      return false;
    } else {
      // "/tmp" has four characters and lands here as a path, while "/xy" with three is refused
      // above as an unknown switch. "/a/" is short too, but its second slash makes it a path.
      options->positional.push_back(arg);
    }
  }
  return true;
}

// Reads every value of an open key in the order they were written.
LONG ReadValues(HKEY key, std::vector<Value>* values) {
  values->clear();
  std::vector<WCHAR> name(256);
  std::vector<BYTE> data(256);
  // The index moves on only after a value was stored, so a round that had to enlarge the buffers
  // asks for the same value again.
  for (DWORD index = 0;;) {
    // The call overwrites both sizes with what it used or needs, so they are set anew from the
    // buffers on each round.
    DWORD name_units = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    LONG result =
        RegEnumValueW(key, index, name.data(), &name_units, nullptr, &type, data.data(), &size);
    if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (result == ERROR_MORE_DATA) {
      // Grown to what the call asked for and tried again; each round grows the buffers.
      name.resize(std::max<size_t>(name.size(), name_units + 1));
      data.resize(std::max<size_t>(data.size() * 2, size));
      continue;
    }
    if (result != ERROR_SUCCESS) return result;
    // The buffers are reused and may be longer than this value, so only the first name_units units
    // and size bytes are copied.
    values->push_back(Value{std::u16string(name.data(), name_units), type,
                            std::vector<BYTE>(data.begin(), data.begin() + size)});
    ++index;
  }
}

// Names come back relative to the key, without its path; Child joins them. A fixed buffer is
// enough because a registry key name has at most 255 characters, which leaves room for the
// terminator.
LONG ReadSubkeys(HKEY key, std::vector<std::u16string>* names) {
  names->clear();
  WCHAR name[256];
  for (DWORD index = 0;; ++index) {
    DWORD units = 256;
    LONG result = RegEnumKeyExW(key, index, name, &units, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (result != ERROR_SUCCESS) return result;
    names->emplace_back(name, units);
  }
}

// An empty path stands for HKEY_CURRENT_USER itself. Its children must not get a leading
// backslash: "" and "Software" give "Software", while "Software" and "A" give "Software\A".
std::u16string Child(const std::u16string& path, const std::u16string& name) {
  return path.empty() ? name : path + u"\\" + name;
}

std::string DisplayName(const std::u16string& name) {
  return name.empty() ? "(Default)" : ToUtf8(name);
}

void PrintValue(FILE* out, const Value& value) {
  std::fprintf(out, "    %s    %s    %s\n", DisplayName(value.name).c_str(),
               TypeName(value.type).c_str(), QueryText(value).c_str());
}

// While a key is open, its changes wait for its close (which answers whether they landed) and
// its reads see one state of the hive.
class OpenedKey {
 public:
  // Meant to be called once per object: it would overwrite a handle that is still held without
  // closing it.
  LONG Open(const std::u16string& sub_key, REGSAM access) {
    return RegOpenKeyExW(HKEY_CURRENT_USER, sub_key.c_str(), 0, access, &key_);
  }
  // Clearing the handle makes a second call harmless, so the destructor may follow an explicit
  // Close. Without an open key the answer is ERROR_SUCCESS.
  LONG Close() {
    LONG result = key_ ? RegCloseKey(key_) : ERROR_SUCCESS;
    key_ = nullptr;
    return result;
  }
  // The result is dropped here, which is enough for reading. Code that writes through the key has
  // to call Close itself to learn whether the change was stored, as Delete does.
  ~OpenedKey() { Close(); }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// For a well-formed command that could not be done: exit code 1, where UsageError gives 2.
// Returning the code lets callers print and leave in one statement.
int Fail(FILE* err, const std::string& what) {
  std::fprintf(err, "ERROR: %s\n", what.c_str());
  return 1;
}

// Checks the number of positional arguments and turns the first one into a path below
// HKEY_CURRENT_USER. On false the message is already printed and *code is the exit code to return:
// 2 for a wrong count, 1 for a bad key name.
bool KeyArgument(const Options& options, size_t count, std::u16string* sub_key, FILE* err,
                 int* code) {
  if (options.positional.size() != count) {
    *code = UsageError(err, "wrong number of arguments");
    return false;
  }
  if (!ParseKeyName(FromUtf8(options.positional[0]), sub_key)) {
    *code = Fail(err, "invalid key name '" + options.positional[0] +
                          "': it must start with HKCU or HKEY_CURRENT_USER");
    return false;
  }
  return true;
}

// Prints one key and, with /s, the tree below it, depth first. The key is read completely before
// its first line is printed, so a key that cannot be read leaves no half-printed block, though
// keys printed before it stay in the output.
int QueryKey(const std::u16string& sub_key, const Options& options, FILE* out, FILE* err,
             bool first) {
  OpenedKey key;
  LONG result = key.Open(sub_key, KEY_READ);
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));
  std::vector<Value> values;
  result = ReadValues(key.get(), &values);
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));
  std::vector<std::u16string> subkeys;
  result = ReadSubkeys(key.get(), &subkeys);
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));

  // The blank line goes before each key but the first, so the output neither starts nor ends with
  // one.
  if (!first) std::fputc('\n', out);
  std::fprintf(out, "%s\n", ToUtf8(FullKeyName(sub_key)).c_str());
  for (const Value& value : values) PrintValue(out, value);
  if (options.recurse) {
    for (const std::u16string& name : subkeys) {
      // The first failure below ends the whole walk and becomes the exit code. The parent key
      // stays open during the recursion.
      if (int code = QueryKey(Child(sub_key, name), options, out, err, false)) return code;
    }
  } else if (!subkeys.empty()) {
    // Without /s the subkeys are only named, in full, after a blank line that sets them apart from
    // the values.
    std::fputc('\n', out);
    for (const std::u16string& name : subkeys) {
      std::fprintf(out, "%s\n", ToUtf8(FullKeyName(Child(sub_key, name))).c_str());
    }
  }
  return 0;
}

int Query(const Options& options, FILE* out, FILE* err) {
  std::u16string sub_key;
  int code = 0;
  if (!KeyArgument(options, 1, &sub_key, err, &code)) return code;
  // Without /v or /ve the whole key is shown. With either, only the one value is, and /s has no
  // effect.
  if (!options.has_value) return QueryKey(sub_key, options, out, err, true);
  OpenedKey key;
  LONG result = key.Open(sub_key, KEY_READ);
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));
  // Found among all values so that the name prints as it was first written.
  std::u16string name = FromUtf8(options.value);
  std::vector<Value> values;
  result = ReadValues(key.get(), &values);
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));
  // Value names are compared without regard to case, and an empty name from /ve finds the default
  // value.
  auto found = std::find_if(values.begin(), values.end(), [&](const Value& candidate) {
    return _wcsicmp(candidate.name.c_str(), name.c_str()) == 0;
  });
  if (found == values.end()) return Fail(err, Describe(ERROR_FILE_NOT_FOUND));
  const Value& value = *found;
  std::fprintf(out, "%s\n", ToUtf8(FullKeyName(sub_key)).c_str());
  PrintValue(out, value);
  return 0;
}

// Creates the key if needed and, with /v or /ve, stores one value in it. Type and data are checked
// before the registry is touched, so a typing mistake does not leave a new empty key behind.
int Add(const Options& options, FILE* out, FILE* err) {
  std::u16string sub_key;
  int code = 0;
  if (!KeyArgument(options, 1, &sub_key, err, &code)) return code;
  DWORD type = REG_SZ;
  if (options.has_type && !ParseTypeName(options.type, &type)) {
    return UsageError(err, "invalid type '" + options.type + "'");
  }
  // Without a value name there is nowhere to put the type or data, so they are refused rather than
  // dropped while the key alone is created.
  if (!options.has_value && (options.has_type || options.has_data)) {
    return Fail(err, "/t and /d need /v NAME or /ve");
  }
  std::vector<BYTE> data;
  std::string why;
  // Without /d the data is empty text, which ParseAddData turns into the type's empty form: an
  // empty string, the number 0 or no bytes.
  if (options.has_value && !ParseAddData(type, options.data, &data, &why)) {
    return Fail(err, "invalid data: " + why);
  }
  HKEY key = nullptr;
  LONG result =
      RegCreateKeyExW(HKEY_CURRENT_USER, sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));
  if (options.has_value) {
    std::u16string name = FromUtf8(options.value);
    DWORD size = 0;
    // A query with no data buffer only asks whether the value exists. If it does, the key existed
    // before too, so leaving here has changed nothing.
    if (!options.force &&
        RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      RegCloseKey(key);
      return Fail(err, "value '" + DisplayName(name) + "' exists; add /f to overwrite it");
    }
    result =
        RegSetValueExW(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  }
  LONG closed = RegCloseKey(key);  // the value is committed here
  // The first error wins: the close result counts only when the write itself succeeded, and
  // success is reported only after both.
  if (result == ERROR_SUCCESS) result = closed;
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));
  std::fputs(kDone, out);
  return 0;
}

int Delete(const Options& options, FILE* out, FILE* err) {
  std::u16string sub_key;
  int code = 0;
  if (!KeyArgument(options, 1, &sub_key, err, &code)) return code;
  // Checked before a key is opened, so a command without /f has no effect at all.
  if (!options.force) return Fail(err, "delete asks for /f: nothing was deleted");
  LONG result;
  if (options.has_value) {
    OpenedKey key;
    result = key.Open(sub_key, KEY_READ | KEY_WRITE);
    if (result == ERROR_SUCCESS) {
      result = RegDeleteValueW(key.get(), FromUtf8(options.value).c_str());
      // Closed by hand, because the deletion is only known to have landed from the close result,
      // which the destructor would discard.
      LONG closed = key.Close();
      if (result == ERROR_SUCCESS) result = closed;
    }
  } else if (sub_key.empty()) {
    // An empty path is the root of the user's registry. ParseSectionLine refuses the same deletion
    // in an imported file.
    return Fail(err, "HKEY_CURRENT_USER itself cannot be deleted");
  } else {
    result = RegDeleteKeyW(HKEY_CURRENT_USER, sub_key.c_str());
  }
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));
  std::fputs(kDone, out);
  return 0;
}

// Appends this key's section and then those of its subkeys, so a parent stands before its children
// in the file. On failure *text keeps the sections gathered so far, and the caller must not use
// it.
LONG ExportKey(const std::u16string& sub_key, std::string* text) {
  OpenedKey key;
  LONG result = key.Open(sub_key, KEY_READ);
  if (result != ERROR_SUCCESS) return result;
  std::vector<Value> values;
  std::vector<std::u16string> subkeys;
  result = ReadValues(key.get(), &values);
  if (result == ERROR_SUCCESS) result = ReadSubkeys(key.get(), &subkeys);
  if (result != ERROR_SUCCESS) return result;
  *text += FormatRegSection(sub_key, values);
  for (const std::u16string& name : subkeys) {
    result = ExportKey(Child(sub_key, name), text);
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

int Export(const Options& options, FILE* out, FILE* err) {
  std::u16string sub_key;
  int code = 0;
  if (!KeyArgument(options, 2, &sub_key, err, &code)) return code;
  const std::string& file = options.positional[1];
  struct stat st;
  // The check needs no access to the registry and runs before the keys are read, so an existing
  // file is refused early.
  if (!options.yes && stat(file.c_str(), &st) == 0) {
    return Fail(err, "'" + file + "' exists; add /y to overwrite it");
  }
  std::string text = kRegFileHeader;
  // The complete text is built in memory before the file is opened. Opening truncates it, so a
  // registry error must show up before that point to leave an older file as it was.
  LONG result = ExportKey(sub_key, &text);
  if (result != ERROR_SUCCESS) return Fail(err, Describe(result));
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << text;
  // Closing flushes what is still buffered, so a full disk may show up only here. The stream is
  // tested afterwards for that reason; one test covers open, write and close.
  stream.close();
  if (!stream) return Fail(err, "cannot write '" + file + "'");
  std::fputs(kDone, out);
  return 0;
}

// Carries out the sections in file order and stops at the first error. It undoes nothing itself,
// so it must run inside the transaction that Import opens and rolls back.
LONG Apply(const std::vector<RegSection>& sections) {
  for (const RegSection& section : sections) {
    if (section.remove) {
      LONG result = RegDeleteKeyW(HKEY_CURRENT_USER, section.sub_key.c_str());
      // A key that is already gone is the state the file asks for, so this is no error; the same
      // holds for removed values below.
      if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return result;
      continue;
    }
    HKEY key = nullptr;
    LONG result =
        RegCreateKeyExW(HKEY_CURRENT_USER, section.sub_key.c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) return result;
    for (const Value& value : section.values) {
      // After a failure the remaining values are skipped, but control still reaches RegCloseKey,
      // so the handle is not leaked.
      if (result == ERROR_SUCCESS) {
        result = RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                                static_cast<DWORD>(value.data.size()));
      }
    }
    for (const std::u16string& name : section.removed_values) {
      if (result == ERROR_SUCCESS) {
        result = RegDeleteValueW(key, name.c_str());
        if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
      }
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return result;
  }
  return ERROR_SUCCESS;
}

// A .reg file of a few hundred thousand values is some megabytes; more is not one.
constexpr off_t kMaxRegFileBytes = 64 << 20;

// The whole file, which must be a regular file of at most kMaxRegFileBytes: a device or a pipe
// could give bytes without end.
bool ReadRegFile(const std::string& file, std::string* bytes, std::string* why) {
  // O_NONBLOCK keeps open from waiting for a writer when the name is a pipe; the type check below
  // then refuses it.
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = "cannot read '" + file + "' (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st;
  // Asks about the open descriptor and not the path, so the file that is checked is the one that
  // is read even if the name is replaced in between.
  bool ok = fstat(fd, &st) == 0;
  // The limit is 64 << 20, or 67108864 bytes; a file of exactly that size is still accepted.
  if (ok && !S_ISREG(st.st_mode)) {
    *why = "'" + file + "' is not a regular file";
    ok = false;
  } else if (ok && st.st_size > kMaxRegFileBytes) {
    *why = "'" + file + "' is larger than " + std::to_string(kMaxRegFileBytes >> 20) + " MiB";
    ok = false;
  }
  // Read up to one byte past the bound, in case the file grows meanwhile.
  bytes->clear();
  char chunk[65536];
  while (ok) {
    ssize_t got = read(fd, chunk, sizeof(chunk));
    // A signal may interrupt the read before data arrives; that is no failure, and the read is
    // repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *why = "cannot read '" + file + "' (" + std::strerror(errno) + ")";
      ok = false;
    } else if (got == 0) {
      break;
    } else {
      bytes->append(chunk, static_cast<size_t>(got));
      if (bytes->size() > static_cast<size_t>(kMaxRegFileBytes)) {
        *why = "'" + file + "' is larger than " + std::to_string(kMaxRegFileBytes >> 20) + " MiB";
        ok = false;
      }
    }
  }
  close(fd);
  return ok;
}

int Import(const Options& options, FILE* out, FILE* err) {
  // Names, types and data come from the file itself, so switches that would set them are refused
  // rather than ignored.
  if (options.positional.size() != 1 || options.has_value || options.has_type || options.has_data) {
    return UsageError(err, "import takes one FILE");
  }
  const std::string& file = options.positional[0];
  std::string bytes;
  std::string why;
  if (!ReadRegFile(file, &bytes, &why)) return Fail(err, why + "; nothing was imported");
  std::vector<RegSection> sections;
  // The file is parsed to its end before the transaction begins, so a fault on its last line costs
  // no registry work.
  if (!ParseRegFile(bytes, &sections, &why)) {
    return Fail(err, file + ": " + why + "; nothing was imported");
  }
  // All of it or nothing: the file is applied in one transaction.
  LONG result = BeginRegistryTransaction();
  if (result == ERROR_SUCCESS) {
    result = Apply(sections);
    if (result == ERROR_SUCCESS) {
      // The commit can fail as well; its result replaces the success of Apply and is reported
      // below.
      result = CommitRegistryTransaction();
    } else {
      RollbackRegistryTransaction();
    }
  }
  if (result != ERROR_SUCCESS) {
    return Fail(err, file + ": " + Describe(result) + "; nothing was imported");
  }
  std::fputs(kDone, out);
  return 0;
}

}  // namespace

int RunCommand(const std::vector<std::string>& args, FILE* out, FILE* err) {
  if (args.empty()) return UsageError(err, "no command");
  const std::string& command = args[0];
  // Help and version are recognised only as the sole argument. The "?" form works with either lead
  // character, "/?" or "-?".
  if (args.size() == 1 && (IsSwitch(command, "?") || command == "--help" || command == "-h")) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (args.size() == 1 && command == "--version") {
    std::fprintf(out, "alvora-reg %s\n", ALVORA_VERSION);
    return 0;
  }
  Options options;
  std::string why;
  if (!ParseOptions(args, &options, &why)) return UsageError(err, why);
  // Key and value names and data that are not UTF-8 would be stored with replacement characters
  // (file names may be any bytes).
  std::vector<const std::string*> texts = {&options.value, &options.data};
  // For the other commands the first positional argument is a key name and is checked. For import
  // it is a file name, and so is the second argument of export; both may be any bytes.
  if (strcasecmp(command.c_str(), "import") != 0 && !options.positional.empty()) {
    texts.push_back(&options.positional[0]);
  }
  for (const std::string* text : texts) {
    if (!ValidUtf8(*text)) return Fail(err, "'" + *text + "' is not valid UTF-8");
  }
  // Command names ignore case, so "QUERY" works like "query".
  if (strcasecmp(command.c_str(), "query") == 0) return Query(options, out, err);
  if (strcasecmp(command.c_str(), "add") == 0) return Add(options, out, err);
  if (strcasecmp(command.c_str(), "delete") == 0) return Delete(options, out, err);
  if (strcasecmp(command.c_str(), "export") == 0) return Export(options, out, err);
  if (strcasecmp(command.c_str(), "import") == 0) return Import(options, out, err);
  return UsageError(err, "unknown command '" + command + "'");
}

}  // namespace alvora::reg
