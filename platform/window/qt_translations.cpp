// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in the language of the program's: the buttons of a message box ("OK",
// "Cancel") and the file picker are Qt's, translated by the qtbase catalogues of the desktop
// (Debian's qt6-translations-l10n). Without them Qt stays English, as the program does for a
// language it lacks.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <string>

#include "platform/base/ui_language.h"
#include "platform/window/qt_translations.h"

namespace alvora {

void InstallQtTranslations() {
  static QTranslator* installed = nullptr;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  const LANGID language = ShownLanguage();
  // English is Qt's own language: nothing to load.
  if (PRIMARYLANGID(language) == LANG_ENGLISH) return;
  const std::string tag = LanguageTag(language);
  if (tag.empty()) return;
  auto* translator = new QTranslator();
  if (!translator->load(QLocale(QString::fromStdString(tag)), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
}

}  // namespace alvora
