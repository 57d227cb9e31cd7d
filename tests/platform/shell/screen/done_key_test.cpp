// SPDX-License-Identifier: GPL-3.0-or-later
// The navigation bar's Done key speaks the program's language: in Spanish it says what the
// dialogs' own OK buttons say, not an English "OK" beside a Spanish "Cancelar"; its cancel form
// likewise.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QPushButton>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/done_key.h"
#include "platform/shell/screen.h"
#include "res/resource.h"
#include "tests/platform/shell/screen/screen_harness.h"

namespace {

using screen_test::FrameOf;
using screen_test::RunDialog;

// The desktop's language for one test, restored after it.
class Language {
 public:
  explicit Language(const char* lang) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = getenv(name);
      kept_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
    setenv("LANG", lang, 1);
  }
  ~Language() {
    for (const auto& [name, value] : kept_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> kept_;
};

TEST(DoneKey, SaysOkInTheProgramsLanguage) {
  const struct {
    const char* lang;
    const char* word;
    const char* cancel;  // the key as SHDoneButton's cancel form shows it
  } cases[] = {
      {"C", "OK", "Cancel"},
      {"en_US.UTF-8", "OK", "Cancel"},
      {"de_DE.UTF-8", "OK", "Abbrechen"},
      {"fr_FR.UTF-8", "OK", "Annuler"},
      {"es_ES.UTF-8", "Aceptar", "Cancelar"},
      {"pt_BR.UTF-8", "OK", "Cancelar"},
  };
  for (const auto& c : cases) {
    Language language(c.lang);
    EXPECT_EQ(QString::fromStdU16String(alvora::DoneKeyText()).toStdString(), c.word) << c.lang;
    QString shown, cancel;
    RunDialog(IDD_MAIN, nullptr, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN, IDR_MENUBAR_ACTIVE,
              [&](HWND dialog) {
                QWidget* frame = FrameOf(dialog);
                ASSERT_NE(frame, nullptr);
                auto* done = frame->findChild<QPushButton*>("doneButton");
                ASSERT_NE(done, nullptr);
                EXPECT_TRUE(done->isVisible());
                shown = done->text();
                SHDoneButton(dialog, SHDB_SHOWCANCEL);
                cancel = done->text();
              });
    EXPECT_EQ(shown.toStdString(), c.word) << c.lang;
    EXPECT_EQ(cancel.toStdString(), c.cancel) << c.lang;
  }
}

}  // namespace
