// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/alvora-reg/reg_text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace alvora::reg {
namespace {

// Translates between registry values and their text forms: .reg files, the data typed for an add
// and the lines a query shows. Nothing here opens a key; the functions work on strings and byte
// vectors, with stored strings and numbers in little-endian order. For a .reg file, ParseRegFile
// decodes the bytes to UTF-8, draws logical lines from Lines and gives each to ParseSectionLine or
// ParseValueLine, which build the list of sections. Those helpers return a fault as text, where
// empty means success, and ParseRegFile adds the line number. FormatRegSection writes the form
// that this parser reads back.
bool SameLetters(const std::u16string& a, const char16_t* b) {
  return _wcsicmp(a.c_str(), b) == 0;
}

// Writes the low byte first, so "A" becomes 41 00, and with terminate two zero bytes follow.
// WidenVersion4Strings passes false because its data brings its own terminators.
std::vector<BYTE> Utf16Bytes(const std::u16string& text, bool terminate) {
  std::vector<BYTE> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<BYTE>(unit >> 8));
  }
  if (terminate) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// The reverse of Utf16Bytes, except that terminators stay in the result. A last odd byte is half a
// unit and is left out: five bytes give two units.
std::u16string Utf16Units(const std::vector<BYTE>& data) {
  std::u16string units;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return units;
}

// Two upper-case digits per byte with nothing between them, a form that ParseAddData accepts for
// binary data.
std::string HexDigits(const std::vector<BYTE>& data) {
  std::string text;
  char pair[3];
  for (BYTE byte : data) {
    std::snprintf(pair, sizeof(pair), "%02X", byte);
    text += pair;
  }
  return text;
}

// Answers -1 for a character that is not a hexadecimal digit, so callers can test and convert in
// one call.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An unsigned number in decimal or with 0x in hex, the whole text, at most max.
bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long* value) {
  // Empty text counts as 0, which is what an add of a number without /d stores.
  if (text.empty()) {
    *value = 0;
    return true;
  }
  const char* start = text.c_str();
  int base = 10;
  // Needs at least one character after the prefix. A bare "0x" is read as decimal instead, stops
  // at the "x" and is refused by the end test.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    start += 2;
    base = 16;
  }
  // strtoull itself would skip leading blanks and take a sign, turning "-1" into a huge number.
  // Requiring a digit first rules both out; a letter passes here but fails the end test when the
  // base is 10.
  if (!std::isxdigit(static_cast<unsigned char>(*start))) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(start, &end, base);
  // Three separate refusals: a number beyond 64 bits sets errno, "12a" in decimal leaves text
  // after the number, and 4294967296 is above the limit of a DWORD.
  return errno == 0 && *end == 0 && *value <= max;
}

// A string value that .reg text can show as "..." (one terminator at its end, no other nulls, no
// line breaks); anything else is written as hex(1) so that it comes back byte for byte.
bool PlainString(const Value& value, std::u16string* text) {
  // Fewer than two bytes cannot hold a terminator, and an odd count ends in half a unit; neither
  // could be rebuilt from quoted text. Past this line there is at least one unit, which back()
  // below needs.
  if (value.type != REG_SZ || value.data.size() < 2 || value.data.size() % 2) return false;
  std::u16string units = Utf16Units(value.data);
  if (units.back() != 0) return false;
  // The one expected terminator goes first, so that a null found by the loop is an extra one.
  units.pop_back();
  for (char16_t unit : units) {
    if (unit == 0 || unit == u'\n' || unit == u'\r') return false;
  }
  *text = units;
  return true;
}

// Puts a backslash before backslashes and quotes, so C:\a is written as "C:\\a"; ReadQuoted undoes
// it. Working byte by byte is correct because in UTF-8 the bytes of a multi-byte character are
// never equal to an ASCII character.
std::string Quoted(const std::u16string& text) {
  std::string quoted = "\"";
  for (char c : ToUtf8(text)) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// A decoded length of 0 marks a bad sequence; otherwise the length moves the position on, so the
// loop ends. Empty text is valid.
bool ValidUtf8(const std::string& text) {
  char32_t code = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t length = DecodeUtf8(text, at, &code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// Splits at the first backslash and compares the whole part before it, so "HKCUX\A" is refused.
// "HKCU\Software\" gives "Software" and a bare "HKCU" gives an empty path, the root. On false
// *sub_key is left alone.
bool ParseKeyName(const std::u16string& text, std::u16string* sub_key) {
  size_t slash = text.find(u'\\');
  std::u16string root = text.substr(0, slash);
  if (!SameLetters(root, u"HKCU") && !SameLetters(root, u"HKEY_CURRENT_USER")) return false;
  *sub_key = slash == std::u16string::npos ? std::u16string() : text.substr(slash + 1);
  while (!sub_key->empty() && sub_key->back() == u'\\') sub_key->pop_back();
  return true;
}

// Uses the long root name whichever form was typed; ParseKeyName reads the result back to the same
// path.
std::u16string FullKeyName(const std::u16string& sub_key) {
  return sub_key.empty() ? u"HKEY_CURRENT_USER" : u"HKEY_CURRENT_USER\\" + sub_key;
}

// Serves both directions, name to type and type to name, so a type added here is known to both
// lookups.
const struct {
  const char* name;
  DWORD type;
} kTypes[] = {{"REG_NONE", REG_NONE},           {"REG_SZ", REG_SZ},
              {"REG_EXPAND_SZ", REG_EXPAND_SZ}, {"REG_BINARY", REG_BINARY},
              {"REG_DWORD", REG_DWORD},         {"REG_MULTI_SZ", REG_MULTI_SZ},
              {"REG_QWORD", REG_QWORD}};

bool ParseTypeName(const std::string& text, DWORD* type) {
  for (const auto& known : kTypes) {
    if (strcasecmp(text.c_str(), known.name) == 0) {
      *type = known.type;
      return true;
    }
  }
  return false;
}

// A type outside the table is shown by its number in hexadecimal, 32 as "REG_0x20". ParseTypeName
// does not read that form back.
std::string TypeName(DWORD type) {
  for (const auto& known : kTypes) {
    if (known.type == type) return known.name;
  }
  char text[32];
  std::snprintf(text, sizeof(text), "REG_0x%x", type);
  return text;
}

// The text shown for a value, chosen by its type. A number whose size does not fit its type leaves
// the switch and is dumped as hex digits, so a REG_DWORD with the bytes 01 02 03 shows as
// "010203".
std::string QueryText(const Value& value) {
  char number[32];
  switch (value.type) {
    case REG_DWORD:
      if (value.data.size() != 4) break;
      // The bytes 10 00 00 00 give 0x10. The top byte is made unsigned before its shift, because a
      // shift by 24 could otherwise reach the sign bit of an int.
      std::snprintf(number, sizeof(number), "0x%x",
                    value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                        static_cast<unsigned>(value.data[3]) << 24);
      return number;
    case REG_QWORD: {
      if (value.data.size() != 8) break;
      unsigned long long q = 0;
      // Runs from the highest byte down, since the lowest is stored first.
      for (int i = 7; i >= 0; --i) q = q << 8 | value.data[i];
      std::snprintf(number, sizeof(number), "0x%llx", q);
      return number;
    }
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::u16string units = Utf16Units(value.data);
      // Shows the text up to the first null. Without one, find answers npos and the whole data is
      // shown.
      return ToUtf8(units.substr(0, units.find(u'\0')));
    }
    case REG_MULTI_SZ: {
      std::u16string units = Utf16Units(value.data);
      while (!units.empty() && units.back() == 0) units.pop_back();
      std::string text;
      size_t start = 0;
      for (;;) {
        size_t end = units.find(u'\0', start);
        // For the last string end is npos, and the oversized count is cut by substr to what is
        // left.
        text += ToUtf8(units.substr(start, end - start));
        if (end == std::u16string::npos) break;
        // Writes a backslash and the digit 0, not a null character: the strings "a" and "b" show
        // as a\0b, the separator that ParseAddData splits at.
        text += "\\0";
        start = end + 1;
      }
      return text;
    }
    default:
      break;
  }
  return HexDigits(value.data);
}

// Turns typed text into the bytes to store, by type. On false *why holds the reason, and *data may
// already hold some bytes, so it must be used only on true.
bool ParseAddData(DWORD type, const std::string& text, std::vector<BYTE>* data, std::string* why) {
  data->clear();
  switch (type) {
    case REG_DWORD:
    case REG_QWORD: {
      unsigned long long number = 0;
      bool dword = type == REG_DWORD;
      if (!ParseNumber(text, dword ? 0xFFFFFFFFull : ~0ull, &number)) {
        *why = "'" + text + "' is not a number for " + TypeName(type) +
               " (decimal, or hexadecimal after 0x" + (dword ? ", at most 0xffffffff)" : ")");
        return false;
      }
      // The multiplication binds before the shift, so each round takes the next higher byte: 258,
      // which is 0x102, becomes 02 01 00 00.
      for (int i = 0; i < (dword ? 4 : 8); ++i) data->push_back(static_cast<BYTE>(number >> 8 * i));
      return true;
    }
    case REG_SZ:
    case REG_EXPAND_SZ:
      *data = Utf16Bytes(FromUtf8(text), true);
      return true;
    case REG_MULTI_SZ: {
      size_t start = 0;
      for (;;) {
        // Looks for the two typed characters backslash and 0. The text a\0b gives "a" and "b",
        // each with its terminator, and one more null closes the list.
        size_t end = text.find("\\0", start);
        std::vector<BYTE> part = Utf16Bytes(
            FromUtf8(text.substr(start, end == std::string::npos ? end : end - start)), true);
        data->insert(data->end(), part.begin(), part.end());
        if (end == std::string::npos) break;
        start = end + 2;
      }
      data->insert(data->end(), {0, 0});
      return true;
    }
    default: {
      // Types without a case of their own take hexadecimal digits, two per byte: "0aFF" becomes 0A
      // FF. Empty text is even and stores no bytes.
      if (text.size() % 2) {
        *why = "'" + text + "' is not an even number of hexadecimal digits";
        return false;
      }
      for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexValue(text[i]);
        int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) {
          *why = "'" + text + "' holds a character that is not a hexadecimal digit";
          return false;
        }
        data->push_back(static_cast<BYTE>(high << 4 | low));
      }
      return true;
    }
  }
}

// Writes one key with its values and a blank line after it. Each value takes the readable form if
// that form gives back the same bytes, and a hex list with its type number if not; the default
// value is written as "@".
std::string FormatRegSection(const std::u16string& sub_key, const std::vector<Value>& values) {
  std::string text = "[" + ToUtf8(FullKeyName(sub_key)) + "]\n";
  for (const Value& value : values) {
    std::string line = value.name.empty() ? "@=" : Quoted(value.name) + "=";
    std::u16string plain;
    if (PlainString(value, &plain)) {
      line += Quoted(plain);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
      char number[16];
      std::snprintf(number, sizeof(number), "dword:%08x",
                    value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                        static_cast<unsigned>(value.data[3]) << 24);
      line += number;
    } else {
      char prefix[24];
      if (value.type == REG_BINARY) {
        std::snprintf(prefix, sizeof(prefix), "hex:");
      } else {
        std::snprintf(prefix, sizeof(prefix), "hex(%x):", value.type);
      }
      line += prefix;
      // Long data goes on continuation lines, as the editors write it.
      size_t width = line.size();
      for (size_t i = 0; i < value.data.size(); ++i) {
        char pair[4];
        std::snprintf(pair, sizeof(pair), "%02x", value.data[i]);
        line += pair;
        width += 2;
        // A comma, and with it a line break, comes only between two bytes, so the last line never
        // ends in a backslash. For the prefix "a"=hex: of 8 columns, the 23rd byte brings the
        // width to 8 + 23 * 3 = 77 and starts a new line, whose width counts from its indent of 2.
        if (i + 1 < value.data.size()) {
          line += ',';
          ++width;
          if (width > 76) {
            line += "\\\n  ";
            width = 2;
          }
        }
      }
    }
    text += line + "\n";
  }
  return text + "\n";
}

namespace {

// Reads a quoted string with \\ and \" escapes starting at text[*pos] == '"'; *pos ends after
// the closing quote.
bool ReadQuoted(const std::string& text, size_t* pos, std::string* out) {
  out->clear();
  for (size_t i = *pos + 1; i < text.size(); ++i) {
    // The character after a backslash is taken as it stands, whatever it is. A backslash at the
    // very end has nothing to escape and is kept as text, after which the missing quote makes the
    // call fail.
    if (text[i] == '\\' && i + 1 < text.size()) {
      *out += text[++i];
    } else if (text[i] == '"') {
      *pos = i + 1;
      return true;
    } else {
      *out += text[i];
    }
  }
  // No closing quote was found: *pos has not moved, and *out holds the text read so far.
  return false;
}

// Strips blanks and tabs only; a CR has to be removed before the call, as Lines does.
std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// Reads bytes of one or two digits between commas, ignoring blanks. An empty list gives no bytes
// and a comma at the end is accepted, but two commas in a row are refused because no digits stand
// between them.
bool ParseHexList(const std::string& text, std::vector<BYTE>* data) {
  data->clear();
  std::string digits;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if (c == ',') {
      if (digits.size() != 1 && digits.size() != 2) return false;
      data->push_back(static_cast<BYTE>(std::strtoul(digits.c_str(), nullptr, 16)));
      digits.clear();
    } else if (HexValue(c) >= 0) {
      digits += c;
    } else {
      return false;
    }
  }
  if (digits.empty()) return true;
  // The last byte has no comma after it and is checked and stored here, after the loop.
  if (digits.size() > 2) return false;
  data->push_back(static_cast<BYTE>(std::strtoul(digits.c_str(), nullptr, 16)));
  return true;
}

// The file as UTF-8, whatever its encoding. A UTF-16 unit that is half of a pair without its
// other half, and an odd byte at the end of a UTF-16 file (half of a unit), become a byte that is
// never UTF-8, so that the line holding it is refused rather than cut short in silence.
std::string Decode(const std::string& bytes) {
  auto starts = [&](const char* mark, size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), mark, n) == 0;
  };
  // Only a byte order mark selects UTF-16, and its order tells which byte of a unit comes first.
  // Text without a mark is passed on as it is and left to the check in LineFault.
  if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
    bool little = bytes[0] == '\xFF';
    auto unit = [&](size_t i) {
      unsigned a = static_cast<unsigned char>(bytes[i]);
      unsigned b = static_cast<unsigned char>(bytes[i + 1]);
      return little ? (a | b << 8) : (a << 8 | b);
    };
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      unsigned code = unit(i);
      // Joins a surrogate pair into one character: D83D and DE00 give 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The size test comes first because unit reads two bytes beyond the current
      // ones.
      if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
          unit(i + 2) <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
        i += 2;
      } else if (code >= 0xD800 && code <= 0xDFFF) {
        text += '\xFF';
        continue;
      }
      AppendUtf8(code, &text);
    }
    if (bytes.size() % 2 != 0) text += '\xFF';
    return text;
  }
  if (starts("\xEF\xBB\xBF", 3)) return bytes.substr(3);
  return bytes;
}

// Why a line of the file cannot be taken as text, or empty when it can: a NUL would cut a name
// short in the store, and bytes that are not UTF-8 would come back as replacement characters.
std::string LineFault(const std::string& line) {
  if (line.find('\0') != std::string::npos) return "holds a NUL character";
  return ValidUtf8(line) ? std::string() : "is not valid UTF-8 (or UTF-16) text";
}

// The file's text, line by line: each line is checked (LineFault) before it is used.
struct Lines {
  // Only a reference, so the string must outlive this object; ParseRegFile keeps both as locals
  // and declares the text first.
  const std::string& text;
  size_t pos = 0;
  int number = 0;  // of the line last read

  // A newline at the end of the text does not make one more empty line, since pos then equals the
  // size.
  bool More() const { return pos < text.size(); }
  // The next line, without its CR and surrounding blanks; false with *why when it is not text.
  bool Next(std::string* line, std::string* why) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    *line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    *why = LineFault(*line);
    if (!why->empty()) return false;
    // The CR goes before the blanks: Trim does not remove it, and blanks in front of it would
    // otherwise stay.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    *line = Trim(*line);
    return true;
  }
  // One logical line: hex data may go on over lines ending in a backslash.
  bool NextLogical(std::string* line, std::string* why) {
    if (!Next(line, why)) return false;
    std::string next;
    while (!line->empty() && line->back() == '\\' && line->find("=hex") != std::string::npos &&
           More()) {
      if (!Next(&next, why)) return false;
      line->pop_back();
      *line += next;
    }
    return true;
  }
};

// "[key]" or "[-key]": the section it opens, or why not.
std::string ParseSectionLine(const std::string& line, RegSection* section) {
  // The caller has seen the opening bracket, so the line is not empty and back() is valid.
  if (line.back() != ']') return "a key line must end with ']'";
  std::string name = line.substr(1, line.size() - 2);
  if (!name.empty() && name[0] == '-') {
    section->remove = true;
    name.erase(0, 1);
  }
  if (!ParseKeyName(FromUtf8(name), &section->sub_key)) {
    return "key '" + name + "' is not below HKEY_CURRENT_USER (or HKCU)";
  }
  // With an empty path the deletion would be aimed at the root of the user's registry, so it is
  // refused while parsing.
  if (section->remove && section->sub_key.empty()) {
    return "HKEY_CURRENT_USER itself cannot be deleted";
  }
  return {};
}

// The old format keeps expandable and multi strings as 8-bit text: as UTF-16, each string kept.
std::vector<BYTE> WidenVersion4Strings(const std::vector<BYTE>& data) {
  std::string narrow(data.begin(), data.end());
  std::u16string wide;
  // Runs up to and including the end position, so that empty data and text after the last null are
  // handled too. The bytes 61 00 62 00 00 give a, null, b, null, null: five units, ten bytes.
  for (size_t start = 0; start <= narrow.size();) {
    size_t zero = narrow.find('\0', start);
    if (zero == std::string::npos) zero = narrow.size();
    wide += FromUtf8(narrow.substr(start, zero - start));
    if (zero < narrow.size()) wide.push_back(0);
    start = zero + 1;
  }
  return Utf16Bytes(wide, false);
}

// The data after "name"=: its type and bytes in *value, or why not.
std::string ParseData(const std::string& rest, bool version4, Value* value) {
  if (!rest.empty() && rest[0] == '"') {
    size_t close = 0;
    std::string data;
    // Only blanks may follow the closing quote; other text after it is a fault, not ignored.
    if (!ReadQuoted(rest, &close, &data) || !Trim(rest.substr(close)).empty()) {
      return "the string data is not closed by a quote";
    }
    value->type = REG_SZ;
    value->data = Utf16Bytes(FromUtf8(data), true);
    return {};
  }
  if (rest.compare(0, 6, "dword:") == 0) {
    std::string digits = rest.substr(6);
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return "dword: needs 1 to 8 hexadecimal digits";
    }
    DWORD number = static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 16));
    value->type = REG_DWORD;
    // Appends to the value's data, which must be empty on entry; ParseValueLine passes a fresh
    // Value. The text dword:10 is the number 16 and gives 10 00 00 00.
    for (int i = 0; i < 4; ++i) value->data.push_back(static_cast<BYTE>(number >> 8 * i));
    return {};
  }
  if (rest.compare(0, 3, "hex") != 0) return "unknown data '" + rest + "'";
  size_t colon = rest.find(':');
  if (colon == std::string::npos) return "hex data needs a ':'";
  // What stands between "hex" and the colon: nothing for binary data, or a type number in
  // hexadecimal between parentheses, so hex(b) is type 11, REG_QWORD.
  std::string kind = rest.substr(3, colon - 3);
  if (kind.empty()) {
    value->type = REG_BINARY;
  } else if (kind.size() > 2 && kind.front() == '(' && kind.back() == ')' &&
             kind.find_first_not_of("0123456789abcdefABCDEF", 1) == kind.size() - 1) {
    value->type = static_cast<DWORD>(std::strtoul(kind.c_str() + 1, nullptr, 16));
  } else {
    return "unknown data kind 'hex" + kind + "'";
  }
  if (!ParseHexList(rest.substr(colon + 1), &value->data)) {
    return "hex data must be two-digit hexadecimal bytes between commas";
  }
  // Runs after the list was read, since the type and the bytes must both be known. Files with the
  // newer header already hold these strings as UTF-16 and are left alone.
  if (version4 && (value->type == REG_EXPAND_SZ || value->type == REG_MULTI_SZ)) {
    value->data = WidenVersion4Strings(value->data);
  }
  return {};
}

// A "name"=data or @=data line into the section, or why not.
std::string ParseValueLine(const std::string& line, bool version4, RegSection* section) {
  Value value;
  size_t at = 0;
  std::string name;
  // "@" is the default value, whose name stays empty. Otherwise the line starts with a quote, as
  // the caller has checked and ReadQuoted expects.
  if (line[0] == '@') {
    at = 1;
  } else if (!ReadQuoted(line, &at, &name)) {
    return "the value name has no closing quote";
  }
  value.name = FromUtf8(name);
  std::string rest = Trim(line.substr(at));
  if (rest.empty() || rest[0] != '=') return "expected '=' after the name";
  rest = Trim(rest.substr(1));
  // A lone minus sign asks for the value's removal, so only its name is recorded and no data is
  // parsed. A quoted "-" is different and is stored as a string.
  if (rest == "-") {
    section->removed_values.push_back(value.name);
    return {};
  }
  std::string why = ParseData(rest, version4, &value);
  if (why.empty()) section->values.push_back(value);
  return why;
}

}  // namespace

// Reads the whole file into sections, in file order, and stops at the first fault. Sections read
// before it remain in *sections, so the caller must use them only on true.
bool ParseRegFile(const std::string& bytes, std::vector<RegSection>* sections, std::string* why) {
  const std::string text = Decode(bytes);
  sections->clear();
  bool header = false;
  bool version4 = false;
  Lines lines{text};
  std::string line;
  while (lines.More()) {
    // A logical line may span several lines of the file. A fault in its meaning is reported at its
    // first line, while unreadable text is reported at the line where it stands, taken from
    // lines.number.
    const int first_line = lines.number + 1;  // a fault inside the line names its own
    if (!lines.NextLogical(&line, why)) {
      *why = "line " + std::to_string(lines.number) + ": " + *why;
      return false;
    }
    // Blank lines and comments are passed over before the header test, so they may stand above the
    // header too.
    if (line.empty() || line[0] == ';') continue;
    std::string fault;
    if (!header) {
      if (line == "Windows Registry Editor Version 5.00") {
        header = true;
      } else if (line == "REGEDIT4") {
        header = version4 = true;
      } else {
        fault =
            "not a registry file (the first line must be \"Windows Registry Editor Version "
            "5.00\" or \"REGEDIT4\")";
      }
    } else if (line[0] == '[') {
      RegSection section;
      fault = ParseSectionLine(line, &section);
      if (fault.empty()) sections->push_back(section);
    } else if (line[0] != '"' && line[0] != '@') {
      // After the header, a line that opens neither a key nor a value is refused, so a misspelt
      // line is not skipped unnoticed.
      fault = "expected a [key] line or a \"name\"=data line";
    } else if (sections->empty() || sections->back().remove) {
      fault = "a value must follow a [key] line";
    } else {
      fault = ParseValueLine(line, version4, &sections->back());
    }
    if (!fault.empty()) {
      *why = "line " + std::to_string(first_line) + ": " + fault;
      return false;
    }
  }
  // Reached when the file had no lines, or only blank ones and comments; a wrong first line has
  // already been reported in the loop.
  if (!header) {
    *why = "empty file, not a registry file";
    return false;
  }
  return true;
}

}  // namespace alvora::reg
