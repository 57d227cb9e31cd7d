#include "platform/base/resource.h"

#include <mutex>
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

}  // namespace alvora

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!IsOurModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Key type_key = MakeKey(type);
  Key name_key = MakeKey(name);
  bool type_found = false;
  Registry& registry = Tables();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const alvora::ResourceTable* table : registry.tables) {
    for (DWORD i = 0; i < table->count; ++i) {
      const alvora::ResourceEntry& entry = table->entries[i];
      if (!Matches(type_key, entry.type_id, entry.type_name)) continue;
      type_found = true;
      if (Matches(name_key, entry.name_id, entry.name)) {
        return reinterpret_cast<HRSRC>(const_cast<alvora::ResourceEntry*>(&entry));
      }
    }
  }
  SetLastError(type_found ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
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
  HRSRC block =
      id <= 0xFFFF ? FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING) : nullptr;
  if (block) {
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, block)));
    DWORD size = SizeofResource(instance, block);
    DWORD offset = 0;
    // Walk to the string's place in its block of 16, checking every length against the size.
    for (UINT index = 0; index <= (id & 15); ++index) {
      if (offset + 2 > size) break;
      WORD units = static_cast<WORD>(data[offset] | (data[offset + 1] << 8));
      if (offset + 2 + units * 2u > size) break;
      if (index == (id & 15)) {
        found = reinterpret_cast<const WCHAR*>(data + offset + 2);
        length = units;
      }
      offset += 2 + units * 2u;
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
