// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/file_picker.h"
#include "platform/base/platform_text.h"

#include <string>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/window/display.h"
#include "platform/window/gui_application.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace {

std::function<QString(QFileDialog&)>& Answer() {
  static std::function<QString(QFileDialog&)> answer;
  return answer;
}

// "*.wav" as "*.[wW][aA][vV]": Qt's dialog matches with the file system's letter case.
QString AnyCase(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    // Only letters with two cases get a bracket pair. Digits, the full stop and the wildcards pass
    // unchanged, so "*.mp3" becomes "*.[mM][pP]3".
    if (c.toLower() != c.toUpper()) {
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    } else {
      out += c;
    }
  }
  return out;
}

// The record's pairs as Qt's name filters. The description stays as the user reads it; the
// patterns Qt matches with follow it in parentheses, which HideNameFilterDetails keeps out of
// sight.
QStringList NameFilters(LPCWSTR filter) {
  QStringList filters;
  // Each step skips a text and its terminator, so the walk ends on the empty text that closes the
  // list. A null filter gives no filters at all.
  while (filter && filter[0]) {
    const QString description = QString::fromUtf16(filter);
    filter += description.size() + 1;
    // A description with no patterns after it ends the list and is dropped.
    if (!filter[0]) break;
    const QString patterns = QString::fromUtf16(filter);
    filter += patterns.size() + 1;
    QStringList matched;
    // The record separates patterns with semicolons, Qt with spaces: "Sounds\0*.wav;*.au\0"
    // becomes "Sounds (*.[wW][aA][vV] *.[aA][uU])".
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
      matched.append(AnyCase(pattern.trimmed()));
    filters.append(description + QStringLiteral(" (") + matched.join(QLatin1Char(' ')) +
                   QLatin1Char(')'));
  }
  return filters;
}

// Why the program cannot take the path, or empty when it can.
std::u16string Refusal(const QString& posix, const std::u16string& path, DWORD room) {
  // Looked for in the POSIX form, because in the program's notation such a backslash could no
  // longer be told from a separator.
  if (posix.contains(QLatin1Char('\\')))
    return alvora::PlatformText(
        u"The name of this file or of one of its folders holds a backslash (\\), which cannot be "
        u"used here. Rename it or choose another file.");
  // The added 1 is the terminator: 259 units just fit MAX_PATH, 260 do not. A smaller buffer of
  // the caller's lowers the limit further.
  if (path.size() + 1 > MAX_PATH || path.size() + 1 > room)
    return alvora::PlatformText(
        u"The full path of this file is longer than 259 characters, which cannot be used here. "
        u"Move the file to a folder with a shorter path or choose another one.");
  return {};
}

}  // namespace

BOOL GetOpenFileNameEx(LPOPENFILENAMEEX record) {
  if (!record || record->lStructSize != sizeof(OPENFILENAMEEX) || !record->lpstrFile ||
      record->nMaxFile == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The application is asked for only after the record's own fields pass, so an unsupported record
  // is refused before that call.
  if ((record->Flags & OFN_ALLOWMULTISELECT) || record->lpfnHook || record->lpTemplateName ||
      !alvora::EnsureGuiApplication() || !alvora::OnGuiThread()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  alvora::AttachQueuePump();
  QWidget* owner = record->hwndOwner ? alvora::WidgetOf(record->hwndOwner) : nullptr;
  const QStringList filters = NameFilters(record->lpstrFilter);
  QString folder;
  if (record->lpstrInitialDir && record->lpstrInitialDir[0])
    folder = QString::fromStdString(alvora::ToPosixPath(record->lpstrInitialDir));
  const QString initial = record->lpstrFile[0]
                              ? QString::fromStdString(alvora::ToPosixPath(record->lpstrFile))
                              : QString();
  const LPCWSTR title = record->lpstrTitle ? record->lpstrTitle : u"Open";

  // One round for each dialog shown. A cancel, a missing display or an accepted file leaves the
  // loop; only a refused file starts another round, with a fresh dialog.
  for (;;) {
    QFileDialog dialog(owner ? owner->window() : nullptr, QString::fromUtf16(title), folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((record->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!filters.isEmpty()) {
      dialog.setNameFilters(filters);
      // Both 0 and 1 select the first filter, 3 selects filters[2]. An index past the end selects
      // none, and the dialog keeps its own default.
      const DWORD index = record->nFilterIndex ? record->nFilterIndex - 1 : 0;
      if (index < static_cast<DWORD>(filters.size()))
        dialog.selectNameFilter(filters[static_cast<qsizetype>(index)]);
    }
    if (!initial.isEmpty()) dialog.selectFile(initial);
    // Modal to its owner as the handheld's picker was: the rest of the program's windows wait.
    dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);

    QString chosen;
    // Checked before the display, so a set answer works on the offscreen platform too. It receives
    // the dialog with title, filters and modality already in place.
    if (const auto& answer = Answer()) {
      chosen = answer(dialog);
    } else if (!alvora::HasRealDisplay()) {
      // Nobody could answer a dialog on the offscreen platform: as a cancel, and said so.
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    } else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = dialog.selectedFiles().first();
    }
    if (chosen.isEmpty()) {
      // Clears the error, so a caller can tell a cancel from a failure, which also answers FALSE.
      SetLastError(ERROR_SUCCESS);
      return FALSE;
    }
    // Made absolute and freed of "..", "." and doubled slashes before the length is measured, so
    // the limit applies to the path the caller will receive.
    chosen = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    const std::u16string path = alvora::FromPosixPath(chosen.toStdString());
    const std::u16string refusal = Refusal(chosen, path, record->nMaxFile);
    if (!refusal.empty()) {
      MessageBoxW(record->hwndOwner, refusal.c_str(), title, MB_OK | MB_ICONWARNING);
      // The next dialog is constructed with the refused file's folder.
      folder = QFileInfo(chosen).absolutePath();
      continue;
    }
    // lstrcpynW would cut a path too long for the buffer, but Refusal has already turned those
    // away.
    lstrcpynW(record->lpstrFile, path.c_str(), static_cast<int>(record->nMaxFile));
    // For "\home\ann\a.wav" the last backslash is at 9, so the name starts at 10 and the extension
    // at 12.
    const size_t name_at = path.rfind(u'\\') + 1;
    const size_t dot = path.rfind(u'.');
    record->nFileOffset = static_cast<WORD>(name_at);
    // The full stop must come after the name's first character: one in a folder's name, or the
    // leading one of ".profile", counts as no extension and gives 0.
    record->nFileExtension =
        static_cast<WORD>(dot != std::u16string::npos && dot > name_at ? dot + 1 : 0);
    if (record->lpstrFileTitle && record->nMaxFileTitle > 0) {
      // Unlike the full path, a name too long for this buffer is cut to fit, terminator included.
      lstrcpynW(record->lpstrFileTitle, path.c_str() + name_at,
                static_cast<int>(record->nMaxFileTitle));
    }
    return TRUE;
  }
}

namespace alvora {

// Takes effect the next time the picker's loop reaches the point of running a dialog.
void SetFilePickerAnswer(std::function<QString(QFileDialog& dialog)> answer) {
  Answer() = std::move(answer);
}

}  // namespace alvora
