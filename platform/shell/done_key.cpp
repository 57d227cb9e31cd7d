// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/done_key.h"

#include "platform/base/module.h"
#include "platform/base/resource.h"

namespace alvora {

std::u16string DoneKeyText(bool cancel) {
  // With no room given, the call answers a pointer into the table itself, not terminated.
  const WCHAR* text = nullptr;
  const int length =
      LoadStringW(GetModuleHandleW(nullptr), cancel ? IDS_DONE_KEY_CANCEL : IDS_DONE_KEY,
                  reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return cancel ? u"Cancel" : u"OK";
  return std::u16string(text, static_cast<size_t>(length));
}

}  // namespace alvora
