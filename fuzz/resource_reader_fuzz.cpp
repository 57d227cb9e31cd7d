// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer: arbitrary bytes as a compiled resource, through every reader of the resource
// compiler's output: dialog, menu and menu-bar templates, a string table block, a bitmap and an
// icon group with its image. The first byte picks the reader; the resource holds exactly the rest,
// so that a read past its end shows.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/resource.h"
#include "platform/base/resource_formats.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/image.h"
#include "platform/gdi/object.h"

namespace {

// String block 1 (ids 0 to 15), bitmap 1, icon group 1 and its image 1. The icon group of the
// input names image 1, which holds the same bytes unless the group is read alone.
alvora::ResourceEntry entries[] = {
    {6, nullptr, 1, nullptr, nullptr, 0},
    {2, nullptr, 1, nullptr, nullptr, 0},
    {14, nullptr, 1, nullptr, nullptr, 0},
    {3, nullptr, 1, nullptr, nullptr, 0},
};
const alvora::ResourceTable table{entries, sizeof entries / sizeof entries[0]};

void Point(const std::vector<BYTE>& bytes) {
  for (auto& entry : entries) {
    entry.data = bytes.data();
    entry.size = static_cast<DWORD>(bytes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  alvora::RegisterResourceTable(&table);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<BYTE> bytes(data + 1, data + size);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  switch (data[0] % 6) {
    case 0: {
      alvora::DialogTemplate dialog;
      alvora::ParseDialogTemplate(bytes.data(), bytes.size(), &dialog);
      break;
    }
    case 1: {
      std::vector<alvora::MenuTemplateItem> menu;
      alvora::ParseMenuTemplate(bytes.data(), bytes.size(), &menu);
      break;
    }
    case 2: {
      alvora::MenuBarTemplate bar;
      alvora::ParseMenuBarTemplate(bytes.data(), bytes.size(), &bar);
      break;
    }
    case 3: {
      Point(bytes);
      WCHAR text[64];
      for (UINT id = 0; id < 16; ++id) {
        LoadStringW(instance, id, text, 64);
        LPWSTR direct = nullptr;
        int units = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&direct), 0);
        if (units > 0 &&
            (reinterpret_cast<const BYTE*>(direct) < bytes.data() ||
             reinterpret_cast<const BYTE*>(direct + units) > bytes.data() + bytes.size())) {
          std::abort();
        }
      }
      break;
    }
    case 4: {
      Point(bytes);
      if (HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(1))) DeleteObject(bitmap);
      break;
    }
    case 5: {
      Point(bytes);
      for (int side : {0, 16, 32}) {
        HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, 0);
        if (icon) DestroyIcon(static_cast<HICON>(icon));
      }
      break;
    }
  }
  for (auto& entry : entries) {
    entry.data = nullptr;
    entry.size = 0;
  }
  return 0;
}
