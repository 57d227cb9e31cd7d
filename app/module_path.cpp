// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/module_path.h"

#include "platform/base/module.h"
#include "platform/base/text.h"

void GetModuleFileWithExtension(WCHAR* buffer, const WCHAR* extension) {
  if (GetModuleFileNameW(nullptr, buffer, MAX_PATH) == 0) {
    buffer[0] = 0;
    return;
  }
  // The extension is looked for in the file name only: here executables have none, and folders
  // such as ".local" do hold full stops.
  WCHAR* name = buffer;
  for (WCHAR* at = buffer; *at; ++at)
    if (*at == u'\\' || *at == u'/') name = at + 1;
  WCHAR* dot = const_cast<WCHAR*>(wcsrchr(name, u'.'));
  if (dot) {
    dot[1] = 0;
  } else {
    lstrcatW(name, u".");
  }
  lstrcatW(name, extension);
}
