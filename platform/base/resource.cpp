// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/resource.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/text.h"

namespace {

struct Registry {
  std::mutex lock;
  std::vector<const alvora::ResourceTable*> tables;
};

// Function-local, so a table registering itself from another object's static initialiser finds
// the registry built whatever the order of initialisation.
Registry& Tables() {
  static Registry registry;
  return registry;
}

// A type or name as asked: a number, or an upper-cased text ("#123" is the number 123).
struct Key {
  bool numbered = false;
  WORD id = 0;
  std::u16string text;
};

Key MakeKey(LPCWSTR name) {
  Key key;
  if (IS_INTRESOURCE(name)) {
    key.numbered = true;
    key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    return key;
  }
  if (name[0] == u'#' && name[1] != 0) {
    DWORD value = 0;
    bool digits = true;
    for (LPCWSTR p = name + 1; *p && digits; ++p) {
      digits = *p >= u'0' && *p <= u'9';
      value = value * 10 + static_cast<DWORD>(*p - u'0');
      if (value > 0xFFFF) digits = false;
    }
    if (digits) {
      key.numbered = true;
      key.id = static_cast<WORD>(value);
      return key;
    }
  }
  for (LPCWSTR p = name; *p; ++p) key.text += towupper(*p);
  return key;
}

bool Matches(const Key& key, WORD id, const char16_t* text) {
  if (key.numbered) return text == nullptr && id == key.id;
  return text != nullptr && key.text == text;
}

bool IsOurModule(HMODULE module) {
  return module == nullptr || module == GetModuleHandleW(nullptr);
}

// A handle FindResourceW gave: the address of an entry of a registered table.
const alvora::ResourceEntry* EntryOf(HRSRC resource) {
  auto* entry = reinterpret_cast<const alvora::ResourceEntry*>(resource);
  Registry& registry = Tables();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const alvora::ResourceTable* table : registry.tables) {
    if (entry >= table->entries && entry < table->entries + table->count) return entry;
  }
  return nullptr;
}

// How well a resource's language serves the user: lower is better (see FindResourceW).
int LanguageRank(WORD language, const std::vector<LANGID>& wanted) {
  const int n = static_cast<int>(wanted.size());
  for (int i = 0; i < n; ++i) {
    if (language == wanted[i]) return 2 * i;
    if (PRIMARYLANGID(language) == PRIMARYLANGID(wanted[i])) return 2 * i + 1;
  }
  if (language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) return 2 * n;
  if (language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) return 2 * n + 1;
  if (PRIMARYLANGID(language) == LANG_ENGLISH) return 2 * n + 2;
  return 2 * n + 3;
}

// Every resource of the type and name, best language first; equal ranks keep the tables' order.
// Null type_found is allowed. The registry's lock must not be held.
std::vector<const alvora::ResourceEntry*> RankedEntries(const Key& type_key, const Key& name_key,
                                                        bool* type_found) {
  std::vector<LANGID> wanted = alvora::UserUiLanguages();
  std::vector<std::pair<int, const alvora::ResourceEntry*>> found;
  bool any_of_type = false;
  Registry& registry = Tables();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const alvora::ResourceTable* table : registry.tables) {
      for (DWORD i = 0; i < table->count; ++i) {
        const alvora::ResourceEntry& entry = table->entries[i];
        if (!Matches(type_key, entry.type_id, entry.type_name)) continue;
        any_of_type = true;
        if (Matches(name_key, entry.name_id, entry.name))
          found.emplace_back(LanguageRank(entry.language, wanted), &entry);
      }
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const alvora::ResourceEntry*> entries;
  entries.reserve(found.size());
  for (const auto& [rank, entry] : found) entries.push_back(entry);
  if (type_found) *type_found = any_of_type;
  return entries;
}

HRSRC HandleOf(const alvora::ResourceEntry* entry) {
  return reinterpret_cast<HRSRC>(const_cast<alvora::ResourceEntry*>(entry));
}

// The string's units in one string block, or null when the block does not hold it.
const WCHAR* StringInBlock(const alvora::ResourceEntry* block, UINT id, WORD* length) {
  const BYTE* data = block->data;
  DWORD size = block->size;
  DWORD offset = 0;
  // Walk to the string's place in its block of 16, checking every length against the size.
  for (UINT index = 0; index <= (id & 15); ++index) {
    if (offset + 2 > size) return nullptr;
    WORD units = static_cast<WORD>(data[offset] | (data[offset + 1] << 8));
    if (offset + 2 + units * 2u > size) return nullptr;
    if (index == (id & 15)) {
      *length = units;
      return units ? reinterpret_cast<const WCHAR*>(data + offset + 2) : nullptr;
    }
    offset += 2 + units * 2u;
  }
  return nullptr;
}

}  // namespace

namespace alvora {

void RegisterResourceTable(const ResourceTable* table) {
  if (!table) return;
  Registry& registry = Tables();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const ResourceTable* known : registry.tables) {
    if (known == table) return;
  }
  registry.tables.push_back(table);
}

LANGID ShownLanguage() {
  // Asked on the way of calls that must leave the error alone (a text, a translation).
  const DWORD error = GetLastError();
  WORD first_block = 0;
  EnumResourceNamesW(
      nullptr, RT_STRING,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
        if (!IS_INTRESOURCE(name)) return TRUE;
        *reinterpret_cast<WORD*>(param) = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        return FALSE;
      },
      reinterpret_cast<LONG_PTR>(&first_block));
  std::vector<const ResourceEntry*> entries =
      first_block
          ? RankedEntries(MakeKey(RT_STRING), MakeKey(MAKEINTRESOURCEW(first_block)), nullptr)
          : std::vector<const ResourceEntry*>();
  SetLastError(error);
  if (entries.empty() || entries.front()->language == 0)
    return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  return entries.front()->language;
}

}  // namespace alvora

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return FindResourceExW(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  if (!IsOurModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool type_found = false;
  std::vector<const alvora::ResourceEntry*> entries =
      RankedEntries(MakeKey(type), MakeKey(name), &type_found);
  if (entries.empty()) {
    SetLastError(type_found ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) return HandleOf(entries.front());
  for (const alvora::ResourceEntry* entry : entries) {
    if (entry->language == language) return HandleOf(entry);
  }
  SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
  return nullptr;
}

BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param) {
  if (!IsOurModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!type || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Key type_key = MakeKey(type);
  std::vector<const alvora::ResourceEntry*> names;
  Registry& registry = Tables();
  {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const alvora::ResourceTable* table : registry.tables) {
      for (DWORD i = 0; i < table->count; ++i) {
        const alvora::ResourceEntry& entry = table->entries[i];
        if (!Matches(type_key, entry.type_id, entry.type_name)) continue;
        bool seen = std::any_of(names.begin(), names.end(), [&entry](const auto* known) {
          return known->name ? entry.name && std::u16string_view(known->name) == entry.name
                             : !entry.name && known->name_id == entry.name_id;
        });
        if (!seen) names.push_back(&entry);
      }
    }
  }
  if (names.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  // The calls come without the lock held, so proc may look resources up.
  for (const alvora::ResourceEntry* entry : names) {
    LPWSTR name = entry->name ? const_cast<LPWSTR>(entry->name) : MAKEINTRESOURCEW(entry->name_id);
    if (!proc(module, type, name, param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc,
                            LONG_PTR param) {
  if (!IsOurModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!type || !name || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool type_found = false;
  std::vector<const alvora::ResourceEntry*> entries =
      RankedEntries(MakeKey(type), MakeKey(name), &type_found);
  if (entries.empty()) {
    SetLastError(type_found ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  for (const alvora::ResourceEntry* entry : entries) {
    if (!proc(module, type, name, entry->language, param)) return FALSE;
  }
  return TRUE;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const alvora::ResourceEntry* entry = IsOurModule(module) ? EntryOf(resource) : nullptr;
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // An empty resource still loads: its address is that of its entry's (empty) data.
  static const BYTE empty = 0;
  return const_cast<BYTE*>(entry->size ? entry->data : &empty);
}

LPVOID LockResource(HGLOBAL loaded) {
  return loaded;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const alvora::ResourceEntry* entry = IsOurModule(module) ? EntryOf(resource) : nullptr;
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return entry->size;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max_units) {
  if (!buffer || max_units < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (max_units > 0) buffer[0] = 0;
  const WCHAR* found = nullptr;
  WORD length = 0;
  if (id <= 0xFFFF && IsOurModule(instance)) {
    // Where the user's language has the block but not this string (a translation behind the
    // program), the next language in line has it: the text is shown in English rather than not
    // at all, which the platform's own call would do.
    for (const alvora::ResourceEntry* block :
         RankedEntries(MakeKey(RT_STRING), MakeKey(MAKEINTRESOURCEW((id >> 4) + 1)), nullptr)) {
      found = StringInBlock(block, id, &length);
      if (found) break;
    }
  }
  if (!found || length == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (max_units == 0) {
    *reinterpret_cast<const WCHAR**>(buffer) = found;
    return length;
  }
  int copied = length < max_units ? length : max_units - 1;
  for (int i = 0; i < copied; ++i) buffer[i] = found[i];
  buffer[copied] = 0;
  return copied;
}
