// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file picker on Qt's file dialog: the record's title, filter and must-exist flag reach
// the dialog, modal to its owner; the chosen file comes back in the program's notation; a path the
// notation cannot carry is refused with a message and the dialog comes again. The dialog is
// answered by the test through the picker's seam instead of a person.
#include "platform/shell/file_picker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/window/gui_application.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"

namespace {

const WCHAR kFilter[] = u"Sound Files (*.wav)\0*.wav\0";  // the literal adds the last terminator

class FilePickerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/alvora-picker-XXXXXX";
    root = mkdtemp(pattern);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"})
      setenv(name, root.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PickerOwner";
    RegisterClassW(&wc);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  void SetUp() override {
    owner = CreateWindowExW(0, u"PickerOwner", u"Owner", WS_VISIBLE, 0, 0, 200, 200, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    record = OPENFILENAMEEX{};
    record.lStructSize = sizeof record;
    record.hwndOwner = owner;
    record.lpstrFilter = kFilter;
    record.lpstrFile = file;
    record.nMaxFile = MAX_PATH;
    record.lpstrTitle = u"Pick Sound File";
    record.Flags = OFN_FILEMUSTEXIST;
    file[0] = 0;
  }
  void TearDown() override {
    alvora::SetFilePickerAnswer(nullptr);
    DestroyWindow(owner);
  }
  // Answers the dialogs one after another with these paths ("" cancels), noting what each showed.
  void AnswerWith(std::vector<QString> paths) {
    answers = std::move(paths);
    shown.clear();
    alvora::SetFilePickerAnswer([this](QFileDialog& dialog) {
      shown.push_back({dialog.windowTitle(), dialog.nameFilters(), dialog.fileMode(),
                       dialog.windowModality(), dialog.parentWidget(),
                       dialog.directory().absolutePath()});
      const size_t at = shown.size() - 1;
      return at < answers.size() ? answers[at] : QString();
    });
  }

  struct Shown {
    QString title;
    QStringList filters;
    QFileDialog::FileMode mode;
    Qt::WindowModality modality;
    QWidget* parent;
    QString folder;
  };
  static inline std::string root;
  HWND owner = nullptr;
  OPENFILENAMEEX record{};
  WCHAR file[MAX_PATH] = {};
  std::vector<QString> answers;
  std::vector<Shown> shown;
};

TEST_F(FilePickerTest, TheRecordConfiguresTheDialogAndTheChoiceComesBackInProgramNotation) {
  AnswerWith({"/home/ann/My Sounds/Alarm.WAV"});
  ASSERT_TRUE(GetOpenFileNameEx(&record));
  EXPECT_EQ(std::u16string(file), u"\\home\\ann\\My Sounds\\Alarm.WAV");
  EXPECT_EQ(record.nFileOffset, 20);
  EXPECT_EQ(record.nFileExtension, 26);

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Pick Sound File");
  EXPECT_EQ(shown[0].mode, QFileDialog::ExistingFile);
  EXPECT_EQ(shown[0].modality, Qt::WindowModal);
  EXPECT_EQ(shown[0].parent, alvora::WidgetOf(owner)->window());
  ASSERT_EQ(shown[0].filters.size(), 1);
  // The description as written; the patterns Qt matches with take any letter case.
  const QString filter = shown[0].filters[0];
  EXPECT_TRUE(filter.startsWith("Sound Files (*.wav) (")) << filter.toStdString();
  const QString pattern = filter.mid(21, filter.size() - 22);
  const QRegularExpression wave(QRegularExpression::wildcardToRegularExpression(pattern));
  for (const char* name : {"alarm.wav", "Alarm.WAV", "beep.Wav"})
    EXPECT_TRUE(wave.match(name).hasMatch()) << name;
  for (const char* name : {"alarm.wave", "alarm.mp3"}) EXPECT_FALSE(wave.match(name).hasMatch());

  // Without the must-exist flag any name may be typed.
  record.Flags = 0;
  AnswerWith({"/tmp/new.wav"});
  ASSERT_TRUE(GetOpenFileNameEx(&record));
  EXPECT_EQ(shown[0].mode, QFileDialog::AnyFile);
}

TEST_F(FilePickerTest, ACancelLeavesTheBufferAsItWas) {
  AnswerWith({""});
  EXPECT_FALSE(GetOpenFileNameEx(&record));
  EXPECT_EQ(file[0], 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(FilePickerTest, APathTheNotationCannotCarryIsRefusedWithAMessageAndNeverCut) {
  // A real folder, since the dialog starts only in one that exists.
  const QString deep = QString::fromStdString(root) + "/" + QString(250, 'd');
  ASSERT_TRUE(QDir().mkpath(deep));
  AnswerWith({deep + "/alarm.wav", "/tmp/odd\\name.wav", "/tmp/ok/alarm.wav"});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(GetOpenFileNameEx(&record));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::u16string(file), u"\\tmp\\ok\\alarm.wav");
  ASSERT_EQ(shown.size(), 3u) << "the dialog came again after each refusal";
  EXPECT_EQ(shown[1].folder, deep) << "in the folder of the refused file";
  EXPECT_NE(said.find("longer than 259 characters"), std::string::npos) << said;
  EXPECT_NE(said.find("backslash"), std::string::npos) << said;

  // A path that fits the notation but not the caller's buffer is refused the same way.
  record.nMaxFile = 10;
  AnswerWith({"/tmp/ok/alarm.wav", ""});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GetOpenFileNameEx(&record));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(std::u16string(file), u"\\tmp\\ok\\alarm.wav") << "untouched by the refused choice";
}

TEST_F(FilePickerTest, RecordsThatAreNotOfferedAreRefused) {
  AnswerWith({"/tmp/a.wav"});
  record.lStructSize = 76;
  EXPECT_FALSE(GetOpenFileNameEx(&record));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  record.lStructSize = sizeof record;
  record.Flags |= OFN_ALLOWMULTISELECT;
  EXPECT_FALSE(GetOpenFileNameEx(&record));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(shown.empty());

  // Offscreen, with nobody to answer the real dialog, the picker does not wait.
  alvora::SetFilePickerAnswer(nullptr);
  record.Flags = OFN_FILEMUSTEXIST;
  EXPECT_FALSE(GetOpenFileNameEx(&record));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
