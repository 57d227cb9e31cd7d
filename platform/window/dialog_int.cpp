// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in dialog controls: GetDlgItemInt and SetDlgItemInt over the control's text.
#include <string>

#include "platform/window/dialog.h"

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  if (translated) *translated = FALSE;
  WCHAR text[64];
  // A missing control needs no case of its own: GetDlgItemTextW empties the buffer first, so the
  // digit test below fails and answers 0.
  GetDlgItemTextW(dialog, id, text, 64);
  const WCHAR* at = text;
  while (*at == u' ' || *at == u'\t') ++at;
  bool negative = false;
  if (is_signed && *at == u'-') {
    negative = true;
    ++at;
  }
  if (*at < u'0' || *at > u'9') return 0;
  unsigned long long value = 0;
  for (; *at >= u'0' && *at <= u'9'; ++at) {
    value = value * 10 + static_cast<unsigned>(*at - u'0');
    // Tested after each digit, so the 64-bit value cannot wrap however many digits follow.
    if (value > 0xFFFFFFFFull) return 0;
  }
  while (*at == u' ' || *at == u'\t') ++at;
  if (*at) return 0;
  // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
  if (is_signed && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  // Negated as unsigned, which is defined even for 0x80000000; "-5" gives 0xFFFFFFFB.
  return negative ? static_cast<UINT>(0u - static_cast<UINT>(value)) : static_cast<UINT>(value);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // The same bits read two ways: 0xFFFFFFFF becomes "-1" or "4294967295".
  std::string digits = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(dialog, id, text.c_str());
}
