// SPDX-License-Identifier: GPL-3.0-or-later
// The text forms of registry keys and values used by alvora-reg: key names on the command line,
// the data of `query` and `add`, and the lines of a .reg file.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace alvora::reg {

struct Value {
  std::u16string name;  // empty: the key's default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Strict UTF-8: no overlong forms, no surrogate halves, nothing past U+10FFFF.
bool ValidUtf8(const std::string& text);

// "HKCU\Software\X" or "HKEY_CURRENT_USER\Software\X" (root in any letter case, "HKCU" alone
// for the root) to the path below HKEY_CURRENT_USER ("Software\X"). False for another root.
bool ParseKeyName(const std::u16string& text, std::u16string* sub_key);
std::u16string FullKeyName(const std::u16string& sub_key);

// "REG_DWORD" and the rest; false for an unknown name.
bool ParseTypeName(const std::string& text, DWORD* type);
std::string TypeName(DWORD type);

// The data as `query` prints it: REG_DWORD and REG_QWORD as 0x and lower-case hex, strings as
// they are, REG_MULTI_SZ joined by "\0", everything else as upper-case hex digits.
std::string QueryText(const Value& value);

// The /d text of `add` for a type: decimal or 0x hex for REG_DWORD and REG_QWORD, hex digits for
// REG_BINARY and REG_NONE, "\0"-separated strings for REG_MULTI_SZ. False with *why for bad data.
bool ParseAddData(DWORD type, const std::string& text, std::vector<BYTE>* data, std::string* why);

// A .reg file: the header "Windows Registry Editor Version 5.00" (or "REGEDIT4"), then [key]
// sections with "name"=data lines.
struct RegSection {
  std::u16string sub_key;  // below HKEY_CURRENT_USER
  bool remove = false;     // [-key]
  std::vector<Value> values;
  std::vector<std::u16string> removed_values;  // "name"=-
};

// Parses the whole file text (UTF-8, or UTF-16 with a byte-order mark). False with *why naming
// the line at fault, also for a line with a NUL character or with bytes that are not text.
bool ParseRegFile(const std::string& bytes, std::vector<RegSection>* sections, std::string* why);

// One section in the version 5.00 form, values in the order given, ending with a blank line.
std::string FormatRegSection(const std::u16string& sub_key, const std::vector<Value>& values);
inline constexpr char kRegFileHeader[] = "Windows Registry Editor Version 5.00\n\n";

}  // namespace alvora::reg
