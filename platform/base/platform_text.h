// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's own few texts - the shell's buttons and tips, the file picker's refusals - in
// the language the program's texts are shown in (ShownLanguage, ui_language.h), as the handheld's
// system showed its own texts in the device's language. The program's texts are its resources.
#pragma once

namespace alvora {

// The translation of one of the platform's English texts, or the English text itself for a
// language without one and for a text the table does not hold. Never null for a non-null text;
// the answer lives as long as the process.
const char16_t* PlatformText(const char16_t* english);

// The table itself, for the check that every text has every translation.
struct PlatformTextRow {
  const char16_t* english;
  const char16_t* german;
  const char16_t* french;
  const char16_t* spanish;
  const char16_t* portuguese;  // of Brazil
};
const PlatformTextRow* PlatformTextTable(int* rows);

}  // namespace alvora
