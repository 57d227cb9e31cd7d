// SPDX-License-Identifier: GPL-3.0-or-later
// For platform/ only: Qt's own texts in the language of the program's.
#pragma once

namespace alvora {

// Gives Qt's own texts (the message boxes' buttons, the file picker) the language the program's
// texts are shown in (ShownLanguage), from the desktop's Qt translations where they are
// installed; English otherwise. EnsureGuiApplication calls it; again, it replaces what it loaded.
void InstallQtTranslations();

}  // namespace alvora
