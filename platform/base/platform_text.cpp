// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/platform_text.h"

#include <string_view>

#include "platform/base/ui_language.h"

namespace {

// Holds the platform's texts in five languages and finds the one to show. The English text is both
// the first column and the key: a caller passes it, the table is searched from the top, and the
// column for the shown language comes back as a pointer into static storage. Columns are filled by
// position, in the field order of PlatformTextRow, so a swapped pair would show the wrong
// language. An English text changed here but not at its caller no longer matches and is shown
// untranslated. Placeholders such as %1 come back unfilled.
const alvora::PlatformTextRow kRows[] = {
    {u"Show", u"Zeigen", u"Afficher", u"Mostrar", u"Mostrar"},
    {u"Hide", u"Ausblenden", u"Masquer", u"Ocultar", u"Ocultar"},
    {u"Show the notification again", u"Die Benachrichtigung wieder zeigen",
     u"Afficher à nouveau la notification", u"Mostrar de nuevo la notificación",
     u"Mostrar a notificação novamente"},
    // %1 is the wall-clock time the alarm rings again.
    {u"Snoozed until %1", u"Schlummert bis %1", u"Rappel à %1", u"Pospuesta hasta las %1",
     u"Adiada até %1"},
    {u"The name of this file or of one of its folders holds a backslash (\\), which cannot be "
     u"used here. Rename it or choose another file.",
     u"Der Name dieser Datei oder eines ihrer Ordner enthält einen umgekehrten Schrägstrich (\\), "
     u"der hier nicht verwendet werden kann. Benennen Sie sie um oder wählen Sie eine andere "
     u"Datei.",
     u"Le nom de ce fichier ou de l'un de ses dossiers contient une barre oblique inverse (\\), "
     u"qui ne peut pas être utilisée ici. Renommez-le ou choisissez un autre fichier.",
     u"El nombre de este archivo o de una de sus carpetas contiene una barra invertida (\\), que "
     u"no se puede usar aquí. Cámbiele el nombre o elija otro archivo.",
     u"O nome deste arquivo ou de uma de suas pastas contém uma barra invertida (\\), que não "
     u"pode ser usada aqui. Renomeie-o ou escolha outro arquivo."},
    {u"The full path of this file is longer than 259 characters, which cannot be used here. "
     u"Move the file to a folder with a shorter path or choose another one.",
     u"Der vollständige Pfad dieser Datei ist länger als 259 Zeichen und kann hier nicht "
     u"verwendet werden. Verschieben Sie die Datei in einen Ordner mit kürzerem Pfad oder wählen "
     u"Sie eine andere.",
     u"Le chemin complet de ce fichier dépasse 259 caractères et ne peut pas être utilisé ici. "
     u"Déplacez le fichier dans un dossier au chemin plus court ou choisissez-en un autre.",
     u"La ruta completa de este archivo supera los 259 caracteres y no se puede usar aquí. Mueva "
     u"el archivo a una carpeta con una ruta más corta o elija otro.",
     u"O caminho completo deste arquivo tem mais de 259 caracteres e não pode ser usado aqui. "
     u"Mova o arquivo para uma pasta com um caminho mais curto ou escolha outro."},
};

}  // namespace

namespace alvora {

const PlatformTextRow* PlatformTextTable(int* rows) {
  // The count comes from the array itself, so a new row needs no change here. A null rows asks for
  // the table alone.
  if (rows) *rows = static_cast<int>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

const char16_t* PlatformText(const char16_t* english) {
  if (!english) return english;
  // The sublanguage is dropped, so Portuguese of Portugal gets the Brazilian column too.
  const WORD primary = PRIMARYLANGID(ShownLanguage());
  for (const PlatformTextRow& row : kRows) {
    // Compares the characters, not the addresses, so a caller may pass its own copy of the text;
    // it must match exactly, case included.
    if (std::u16string_view(row.english) != english) continue;
    switch (primary) {
      case LANG_GERMAN:
        return row.german;
      case LANG_FRENCH:
        return row.french;
      case LANG_SPANISH:
        return row.spanish;
      case LANG_PORTUGUESE:
        return row.portuguese;
      default:
        return row.english;
    }
  }
  // A text without a row comes back as the caller's own pointer, so it lasts only as long as the
  // caller's text.
  return english;
}

}  // namespace alvora
