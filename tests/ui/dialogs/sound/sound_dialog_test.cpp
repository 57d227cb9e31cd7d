// SPDX-License-Identifier: GPL-3.0-or-later
// The Sound dialog over the real main dialog, driven through its real controls on the offscreen
// platform: the list over a fixture tree of folders and a fake removable volume, the preview's
// bytes through ALSA's file plugin, the current sound in the data folder, drawing and layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "alert/wave_player.h"
#include "app/registration.h"
#include "app/roles.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "platform/base/file.h"
#include "platform/base/module.h"
#include "platform/device/storage_card.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_object.h"
#include "platform/shell/file_picker.h"
#include "platform/shell/screen.h"
#include "platform/window/controls.h"
#include "platform/window/gui_application.h"
#include "platform/window/message.h"
#include "platform/window/message_box.h"
#include "platform/window/window_widget.h"
#include "res/resource.h"
#include "tests/app/role_world.h"
#include "tests/ui/dialogs/secondary/dialog_script.h"
#include "ui/dialogs/control_rect.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/sound_dialog.h"
#include "ui/dialogs/sound_list.h"
#include "ui/main/grid_layout.h"

namespace {

namespace fs = std::filesystem;
using namespace dialog_script;

constexpr char16_t kSound[] = u"Alarm Sound";

// ALSA may read its configuration once per process: every test's .asoundrc names this one file.
// The path is never destroyed: the exit handler that removes its folder runs after the static
// objects made before it was registered are gone.
const std::string& OutPath() {
  static const std::string& path = *[] {
    char pattern[] = "/tmp/alvora-sound-out-XXXXXX";
    auto* made = new std::string(std::string(mkdtemp(pattern)) + "/out.raw");
    std::atexit([] { fs::remove_all(fs::path(OutPath()).parent_path()); });
    return made;
  }();
  return path;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A mono 8-bit wave of 8000 frames a second holding samples.
std::vector<unsigned char> Wave(const std::vector<unsigned char>& samples) {
  std::vector<unsigned char> out(44, 0);
  auto put = [&out](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  std::copy_n("RIFF", 4, out.begin());
  put(4, static_cast<uint32_t>(36 + samples.size()), 4);
  std::copy_n("WAVEfmt ", 8, out.begin() + 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 1, 2);
  put(24, 8000, 4);
  put(28, 8000, 4);
  put(32, 1, 2);
  put(34, 8, 2);
  std::copy_n("data", 4, out.begin() + 36);
  put(40, static_cast<uint32_t>(samples.size()), 4);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

std::vector<unsigned char> Samples(size_t count, unsigned seed) {
  std::vector<unsigned char> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<unsigned char>(i * seed + seed);
  return samples;
}

// The samples as the device hears them at the volume word's left half: each level around 128
// scaled and truncated towards zero.
std::vector<unsigned char> AtVolume(const std::vector<unsigned char>& samples, DWORD volume) {
  const long v = static_cast<long>(volume & 0xFFFF);
  std::vector<unsigned char> out;
  for (unsigned char s : samples)
    out.push_back(static_cast<unsigned char>(128 + (static_cast<long>(s) - 128) * v / 0xFFFF));
  return out;
}

std::string Narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

HWND Sound() {
  return DialogCalled(kSound);
}

struct Item {
  std::string text;
  LRESULT data;
};

std::vector<Item> Items() {
  HWND list = GetDlgItem(Sound(), IDC_SOUND_LIST);
  std::vector<Item> items;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[SOUND_ITEM_UNITS] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back({Narrow(text), SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)});
  }
  return items;
}

// The index of the first item whose text ends with tail; -1 when there is none.
int IndexEndingWith(const std::string& tail) {
  const std::vector<Item> items = Items();
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& t = items[i].text;
    if (t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

void Select(const std::string& tail) {
  const int index = IndexEndingWith(tail);
  ASSERT_GE(index, 0) << tail;
  SendDlgItemMessageW(Sound(), IDC_SOUND_LIST, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool PlayerIdle() {
  return App.WaveBlock == nullptr;
}

// Sizes the screen's frame so that the visible area becomes width x height (the navigation bar
// and the menu bar come on top); the screen reset follows from the frame's own resize.
void ResizeScreen(int width, int height) {
  SIPINFO info{};
  info.cbSize = 48;
  SHSipInfo(SPI_GETSIPINFO, 0, &info, 0);
  QWidget* frame = alvora::WidgetOf(App.MainWindow)->window();
  // Smaller than any window may be made by hand: every frame, the dialog's that follows the main
  // window and is measured for the layout too, lets go of its least size.
  for (QWidget* top : QApplication::topLevelWidgets()) top->setMinimumSize(0, 0);
  const qreal ratio = frame->devicePixelRatioF();
  frame->resize(static_cast<int>(width / ratio),
                static_cast<int>((height + App.MenuBarHeight + info.rcVisibleDesktop.top) / ratio));
}

RECT RectOf(int id) {
  RECT rect{};
  GetControlRect(Sound(), id, &rect);
  return rect;
}

class SoundDialogTest : public role_test::RoleWorld {
 protected:
  void SetUp() override {
    RoleWorld::SetUp();
    std::ofstream(root_ + "/home/.asoundrc")
        << "pcm.!default { type file; slave.pcm \"null\"; file \"" << OutPath()
        << "\"; format \"raw\" }\n";
    StartService();
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    // An earlier test's screen frames go now, not when some later loop gets to them: the
    // visible area is the first frame's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alvora::ShowMessageBoxesOffscreen(true);
    SHInitExtraControls();
    App.Instance = GetModuleHandleW(nullptr);
    SetDefaultSettings();
    Settings.AlreadyWelcome = 1;  // no welcome hint flashing the boxes meanwhile
    Settings.Weekly[0] = AlarmSlot{1, 420};
    SaveSettings();
    documents_ = root_ + "/home/Documents/";
    music_ = root_ + "/home/Music/";
    sounds_ = root_ + "/data/Sounds/";
    data_folder_ = root_ + "/data/VUQ/Alvora/";
    for (const std::string& folder : {documents_, music_, sounds_}) fs::create_directories(folder);
    // No card unless a test mounts one.
    std::ofstream(root_ + "/mountinfo");
    alvora::SetStorageCardSources(root_ + "/mountinfo", {root_ + "/media"});
  }
  void TearDown() override {
    alvora::SetFilePickerAnswer(nullptr);
    alvora::SetStorageCardSources("", {});
    alvora::ShowMessageBoxesOffscreen(false);
    RoleWorld::TearDown();
  }

  // Mounts fake removable volumes below root_/media, in this order in the mount table.
  void MountCards(const std::vector<std::string>& names) {
    std::ofstream table(root_ + "/mountinfo");
    for (std::string name : names) {
      fs::create_directories(root_ + "/media/" + name);
      std::string escaped;
      for (char c : root_ + "/media/" + name)
        escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
      table << "90 30 8:17 / " << escaped << " rw,nosuid - vfat /dev/sdb1 rw\n";
    }
  }

  // The main dialog as the interactive role runs it; the steps open the Sound dialog from it.
  void RunOverMain(std::vector<Step> steps) {
    steps.push_back(Do("end the main dialog", [] { EndDialog(App.MainWindow, 0); }));
    RunSteps(std::move(steps), [] {
      LoadSettings();
      RegisterWithSystem(GetModuleHandleW(nullptr));
      RunMainDialog(GetModuleHandleW(nullptr));
      App.MainWindow = nullptr;
    });
  }
  // Opens the Sound dialog (its result into *result) and waits until it shows.
  static std::vector<Step> Open(INT_PTR* result) {
    return {MainShown(),
            Do("open the Sound dialog",
               [result] {
                 script.to_end.push_back(nullptr);
                 *result = RunSecondaryDialog(IDD_SOUND, SoundDialogProc);
               }),
            Wait("the Sound dialog", [] {
              HWND dialog = Sound();
              if (dialog) script.to_end.back() = dialog;
              return dialog && IsWindowVisible(dialog);
            })};
  }
  // Also puts the main dialog first among those a failed step ends.
  static Step MainShown() {
    return Wait("the main dialog", [] {
      if (!App.MainWindow || !IsWindowVisible(App.MainWindow)) return false;
      script.to_end.insert(script.to_end.begin(), App.MainWindow);
      return true;
    });
  }
  static Step Gone() {
    return Wait("the Sound dialog gone", [] { return Sound() == nullptr; });
  }
  static Step Command(int id) {
    return Do("command " + std::to_string(id),
              [id] { PostMessageW(Sound(), WM_COMMAND, static_cast<WPARAM>(id), 0); });
  }
  static Step Answer(const std::string& name, int button) {
    return Do("answer " + name, [button] {
      QMessageBox* box = OpenMessageBox();
      ASSERT_NE(box, nullptr);
      QAbstractButton* pressed =
          box->button(button == IDOK ? QMessageBox::Ok : QMessageBox::Cancel);
      ASSERT_NE(pressed, nullptr);
      pressed->click();
    });
  }
  static Step BoxShown() {
    return Wait("a message box", [] { return OpenMessageBox() != nullptr; });
  }

  static std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& part : parts)
      for (auto& step : part) all.push_back(std::move(step));
    return all;
  }

  std::string documents_, music_, sounds_, data_folder_;
  INT_PTR ignored_ = 0;
};

// The list over folders of every kind: groups come by their folders' initials, groups of one
// initial in scan order (the Sounds folder of the data folder before a card named Storage Card,
// Music apart from a card named Media), a header before its files, files by name; a folder
// without wave files gets no header but uses up its number, and any letter case of ".wav" counts.
TEST_F(SoundDialogTest, TheListGroupsTheFoldersFilesByInitialThenScanOrder) {
  WriteBytes(sounds_ + "b.wav", Wave(Samples(10, 1)));
  WriteBytes(sounds_ + "a.WAV", Wave(Samples(10, 2)));
  WriteBytes(sounds_ + "notes.txt", {1, 2, 3});
  WriteBytes(music_ + "m1.wav", Wave(Samples(10, 3)));
  fs::create_directories(music_ + "Sub");
  WriteBytes(music_ + "Sub/deep.wav", Wave(Samples(10, 4)));  // subfolders are not scanned
  MountCards({"Media", "Storage Card"});
  WriteBytes(root_ + "/media/Media/m2.wav", Wave(Samples(10, 5)));
  WriteBytes(root_ + "/media/Storage Card/s.wav", Wave(Samples(10, 6)));
  // Documents (1) holds none. The system sounds folder (3) and its Rings (4) use up numbers
  // where the machine has that folder.
  const bool system_sounds = fs::is_directory("/usr/share/sounds");
  const int media = system_sounds ? 5 : 3;
  const std::string r = Narrow(alvora::FromPosixPath(root_));
  auto key = [](char letter, int number) {
    char text[8];
    std::snprintf(text, sizeof text, "%c%04d", letter, number);
    return std::string(text);
  };
  const std::string music = key('M', 2) + r + "\\home\\Music\\";
  const std::string card_m = key('M', media) + r + "\\media\\Media\\";
  const std::string sounds = key('S', 0) + r + "\\data\\Sounds\\";
  const std::string card_s = key('S', media + 1) + r + "\\media\\Storage Card\\";
  const std::vector<std::pair<std::string, LRESULT>> expected = {
      {music, 0},
      {music + "m1.wav", static_cast<LRESULT>(music.size())},
      {card_m, 0},
      {card_m + "m2.wav", static_cast<LRESULT>(card_m.size())},
      {sounds, 0},
      {sounds + "a.WAV", static_cast<LRESULT>(sounds.size())},
      {sounds + "b.wav", static_cast<LRESULT>(sounds.size())},
      {card_s, 0},
      {card_s + "s.wav", static_cast<LRESULT>(card_s.size())},
  };
  INT_PTR result = 0;
  RunOverMain(Join({Open(&result),
                    {Do("read the list",
                        [&] {
                          std::vector<std::pair<std::string, LRESULT>> seen;
                          for (const Item& item : Items()) {
                            // What the machine's own system sounds hold is not the fixture's.
                            if (item.text.find("\\usr\\share\\sounds\\") == 5) continue;
                            seen.emplace_back(item.text, item.data);
                          }
                          EXPECT_EQ(seen, expected);
                          WCHAR path[MAX_PATH];
                          Select("\\Sounds\\");
                          EXPECT_FALSE(GetSelectedSoundFile(Sound(), path)) << "a header";
                          SendDlgItemMessageW(Sound(), IDC_SOUND_LIST, LB_SETCURSEL, WPARAM(-1), 0);
                          EXPECT_FALSE(GetSelectedSoundFile(Sound(), path)) << "no selection";
                          Select("a.WAV");
                          ASSERT_TRUE(GetSelectedSoundFile(Sound(), path));
                          EXPECT_EQ(Narrow(path), r + "\\data\\Sounds\\a.WAV");
                        }),
                     Command(IDCANCEL), Gone()}}));
  EXPECT_EQ(result, IDCANCEL);
}

// The system's sound folder holds its wave files in folders of its sound packages (alsa-utils puts
// them in /usr/share/sounds/alsa): each folder right below it that holds wave files is listed,
// with its files, as a stock system with a fresh home has them.
TEST_F(SoundDialogTest, TheSystemSoundFoldersSubfoldersAreListed) {
  const fs::path system = "/usr/share/sounds";
  std::vector<std::string> expected;  // "folder\file" of every wave file one level down
  if (fs::is_directory(system)) {
    for (const auto& folder : fs::directory_iterator(system)) {
      if (!folder.is_directory() || folder.path().filename() == "Rings") continue;
      for (const auto& file : fs::directory_iterator(folder.path())) {
        std::string ext = file.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (file.is_regular_file() && ext == ".wav") {
          expected.push_back(folder.path().filename().string() + "\\" +
                             file.path().filename().string());
        }
      }
    }
  }
  std::sort(expected.begin(), expected.end());
  INT_PTR result = 0;
  RunOverMain(Join({Open(&result),
                    {Do("read the list",
                        [&] {
                          std::vector<std::string> seen;
                          const std::string prefix = "\\usr\\share\\sounds\\";
                          for (const Item& item : Items()) {
                            const size_t at = item.text.find(prefix);
                            if (at != 5 || item.data == 0) continue;
                            const std::string rest = item.text.substr(at + prefix.size());
                            if (rest.find('\\') != std::string::npos) seen.push_back(rest);
                          }
                          std::sort(seen.begin(), seen.end());
                          EXPECT_EQ(seen, expected);
                        })},
                    {Command(IDCANCEL), Gone()}}));
  EXPECT_EQ(result, IDCANCEL);
}

// Play sends the selected file to the device at the volume the list shows (Ascending and no
// selection at full volume), from its start each time; with a header selected it plays the
// current alarm sound.
TEST_F(SoundDialogTest, PlayPreviewsTheSelectionAtTheChosenVolume) {
  const std::vector<unsigned char> samples = Samples(3001, 7);
  const std::vector<unsigned char> custom = Samples(1999, 13);
  WriteBytes(documents_ + "preview.wav", Wave(samples));
  WriteBytes(data_folder_ + "CurrentAlarmSound.wav", Wave(custom));
  struct Case {
    LPARAM selection;
    DWORD word;
  };
  const std::vector<Case> cases = {{0, 0},          {1, 0xAAAAAAAA}, {2, 0xDDDDDDDD},
                                   {3, 0xFFFFFFFF}, {4, 0xFFFFFFFF}, {-1, 0xFFFFFFFF},
                                   {1, 0xAAAAAAAA}};
  std::vector<Step> steps = Open(&ignored_);
  steps.push_back(Do("select the file", [] { Select("preview.wav"); }));
  auto play_and_hear = [&steps](const std::string& name, std::vector<unsigned char> heard) {
    steps.push_back(Do("play " + name, [] {
      fs::remove(OutPath());
      Click(GetDlgItem(Sound(), IDC_SOUND_PLAY));
      EXPECT_FALSE(PlayerIdle()) << "the preview started";
    }));
    steps.push_back(Wait("the end of " + name, [] { return PlayerIdle(); }));
    steps.push_back(
        Do("hear " + name, [heard, name] { EXPECT_EQ(ReadBytes(OutPath()), heard) << name; }));
  };
  for (const Case& c : cases) {
    steps.push_back(Do("volume", [c] {
      SendDlgItemMessageW(Sound(), IDC_SOUND_VOLUME, CB_SETCURSEL, static_cast<WPARAM>(c.selection),
                          0);
    }));
    play_and_hear("at volume " + std::to_string(c.selection), AtVolume(samples, c.word));
  }
  steps.push_back(Do("select the header", [] { Select("\\Documents\\"); }));
  play_and_hear("the current sound", AtVolume(custom, 0xAAAAAAAA));
  steps.push_back(Command(IDCANCEL));
  steps.push_back(Gone());
  RunOverMain(std::move(steps));
}

// OK with a file selected makes it the current alarm sound, a copy or with the box ticked a link,
// in place of every earlier one; with a header selected it keeps the current sound. Either way it
// stores the volume (-1 for a stored value the list cannot show) and the box.
TEST_F(SoundDialogTest, OkMakesTheSelectedFileTheCurrentSound) {
  struct Case {
    std::string select;
    int8_t stored_volume;
    UINT link;
    int8_t volume_after;
  };
  const std::vector<Case> cases = {
      {"pick.wav", 2, BST_UNCHECKED, 2},
      {"pick.wav", 1, BST_CHECKED, 1},
      {"\\Documents\\", 9, BST_UNCHECKED, -1},
  };
  const std::vector<unsigned char> picked = Wave(Samples(500, 3));
  const std::vector<unsigned char> earlier = Wave(Samples(400, 5));
  WriteBytes(documents_ + "pick.wav", picked);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select + (c.link ? " linked" : " copied"));
    fs::remove_all(data_folder_);
    WriteBytes(data_folder_ + "CurrentAlarmSound.mp3", earlier);
    Settings.Volume = c.stored_volume;
    SaveSettings();
    INT_PTR result = 0;
    RunOverMain(Join({Open(&result),
                      {Do("choose",
                          [&c] {
                            Select(c.select);
                            CheckDlgButton(Sound(), IDC_SOUND_LINK, c.link);
                            PostMessageW(Sound(), WM_COMMAND, IDOK, 0);
                          }),
                       Gone()}}));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Settings.Volume, c.volume_after);
    EXPECT_EQ(Settings.LinkFiles, c.link == BST_CHECKED ? 1 : 0);
    if (c.select == "pick.wav") {
      const std::string current = data_folder_ + "CurrentAlarmSound.wav";
      EXPECT_EQ(fs::is_symlink(current), c.link == BST_CHECKED);
      EXPECT_EQ(ReadBytes(current), picked);
      EXPECT_FALSE(fs::exists(data_folder_ + "CurrentAlarmSound.mp3"));
    } else {
      EXPECT_EQ(ReadBytes(data_folder_ + "CurrentAlarmSound.mp3"), earlier);
    }
  }
}

// Default asks first: Cancel leaves the dialog open and every file in place; OK removes every
// CurrentAlarmSound file whatever its extension, and nothing else, and ends the dialog.
TEST_F(SoundDialogTest, DefaultRemovesEveryCurrentSoundAfterTheConfirmation) {
  for (const char* name : {"CurrentAlarmSound.wav", "CurrentAlarmSound.mp3", "Other.wav"})
    WriteBytes(data_folder_ + name, Wave(Samples(10, 1)));
  INT_PTR result = 0;
  RunOverMain(Join({Open(&result),
                    {Do("choose Low",
                        [] { SendDlgItemMessageW(Sound(), IDC_SOUND_VOLUME, CB_SETCURSEL, 1, 0); }),
                     Command(CMD_SOUND_DEFAULT), BoxShown(),
                     Do("read the question",
                        [] {
                          EXPECT_EQ(OpenMessageBox()->text().toStdString(),
                                    "Alvora's default sound will be used.");
                          EXPECT_EQ(OpenMessageBox()->windowTitle().toStdString(), "VUQ:: Alvora");
                        }),
                     Answer("Cancel", IDCANCEL),
                     Wait("the box gone", [] { return OpenMessageBox() == nullptr; }),
                     Do("still open",
                        [this] {
                          EXPECT_NE(Sound(), nullptr);
                          EXPECT_TRUE(fs::exists(data_folder_ + "CurrentAlarmSound.wav"));
                          EXPECT_EQ(Settings.Volume, 2) << "nothing stored yet: the default";
                        }),
                     Command(CMD_SOUND_DEFAULT), BoxShown(), Answer("OK", IDOK), Gone()}}));
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Settings.Volume, 1);
  EXPECT_FALSE(fs::exists(data_folder_ + "CurrentAlarmSound.wav"));
  EXPECT_FALSE(fs::exists(data_folder_ + "CurrentAlarmSound.mp3"));
  EXPECT_TRUE(fs::exists(data_folder_ + "Other.wav"));
}

// Browse: a cancelled picker leaves the dialog open and the sound as it was; a picked file becomes
// the current sound, copied or linked as the box says, and the dialog ends.
TEST_F(SoundDialogTest, BrowseMakesThePickedFileTheCurrentSound) {
  const std::string elsewhere = root_ + "/elsewhere/Picked Alarm.wav";
  const std::vector<unsigned char> picked = Wave(Samples(700, 11));
  WriteBytes(elsewhere, picked);
  for (UINT link : {BST_UNCHECKED, BST_CHECKED}) {
    SCOPED_TRACE(link ? "linked" : "copied");
    fs::remove_all(data_folder_);
    std::string answer;
    std::string asked_title;
    std::string asked_folder;
    alvora::SetFilePickerAnswer([&answer, &asked_title, &asked_folder](QFileDialog& dialog) {
      asked_title = dialog.windowTitle().toStdString();
      asked_folder = dialog.directory().absolutePath().toStdString();
      return QString::fromStdString(answer);
    });
    INT_PTR result = 0;
    RunOverMain(Join({Open(&result),
                      {Do("browse and cancel",
                          [link] {
                            CheckDlgButton(Sound(), IDC_SOUND_LINK, link);
                            PostMessageW(Sound(), WM_COMMAND, CMD_SOUND_BROWSE, 0);
                          }),
                       Wait("the picker asked", [&asked_title] { return !asked_title.empty(); }),
                       Do("still open",
                          [&, this] {
                            EXPECT_NE(Sound(), nullptr);
                            EXPECT_FALSE(fs::exists(data_folder_ + "CurrentAlarmSound.wav"));
                            answer = elsewhere;
                          }),
                       Command(CMD_SOUND_BROWSE), Gone()}}));
    EXPECT_EQ(asked_title, "Pick Sound File");
    // In the user's music (the process's working folder is another one).
    EXPECT_EQ(asked_folder, fs::path(music_).lexically_normal().parent_path().string());
    EXPECT_EQ(result, IDOK);
    const std::string current = data_folder_ + "CurrentAlarmSound.wav";
    EXPECT_EQ(fs::is_symlink(current), link == BST_CHECKED);
    EXPECT_EQ(ReadBytes(current), picked);
    EXPECT_EQ(Settings.LinkFiles, link == BST_CHECKED ? 1 : 0);
  }
}

// A chosen file that cannot be copied (gone since the list was made) leaves the earlier sound in
// place and tells the user so; the options are stored and the dialog ends as usual.
TEST_F(SoundDialogTest, AFailedCopyKeepsTheEarlierSoundAndSaysSo) {
  const std::vector<unsigned char> earlier = Wave(Samples(300, 9));
  WriteBytes(data_folder_ + "CurrentAlarmSound.wav", earlier);
  WriteBytes(documents_ + "gone.wav", Wave(Samples(10, 1)));
  INT_PTR result = 0;
  RunOverMain(Join({Open(&result),
                    {Do("choose a file that then goes",
                        [this] {
                          Select("gone.wav");
                          fs::remove(documents_ + "gone.wav");
                          PostMessageW(Sound(), WM_COMMAND, IDOK, 0);
                        }),
                     BoxShown(),
                     Do("read the box",
                        [] {
                          EXPECT_EQ(OpenMessageBox()->text().toStdString(),
                                    "The sound file could not be copied to the program's folder. "
                                    "The alarm keeps its earlier sound.");
                        }),
                     Answer("OK", IDOK), Gone()}}));
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(ReadBytes(data_folder_ + "CurrentAlarmSound.wav"), earlier);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(data_folder_))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"CurrentAlarmSound.wav"}) << "no half-made file";
}

// The pixels of the list: a file row indented with the wave icon at 10 and its name without
// ".wav" at 30, a header with the folder icon at 2 and its name at 22; a selected file row in the
// highlight colour, a selected header never.
TEST_F(SoundDialogTest, TheListDrawsHeadersAndFilesAtTheirPlaces) {
  WriteBytes(documents_ + "Alarm1.wav", Wave(Samples(10, 1)));
  const QRgb highlight = [] {
    const DWORD c = GetSysColor(COLOR_HIGHLIGHT);
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }();
  auto shot = [] {
    HWND list = GetDlgItem(Sound(), IDC_SOUND_LIST);
    QWidget* widget = alvora::WidgetOf(list);
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  // The rows of highlight colour: the selected item's rectangle.
  auto highlighted = [highlight](const QImage& image) {
    QRect found;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == highlight) found |= QRect(x, y, 1, 1);
    return found;
  };
  // The first column from x on where the row band holds a pixel other than its background, read
  // at the band's right end (left of a scroll bar, which a long list of system sounds brings).
  int right_end = 0;
  auto first_ink = [&right_end](const QImage& image, int top, int height, int from, int to) {
    const QRgb background = image.pixel(right_end - 2, top + height / 2);
    for (int x = from; x < to; ++x)
      for (int y = top; y < top + height; ++y)
        if (image.pixel(x, y) != background) return x;
    return -1;
  };
  RunOverMain(Join(
      {Open(&ignored_),
       {Do("look",
           [&] {
             ASSERT_EQ(App.Dpi, 96);
             Select("Alarm1.wav");
             UpdateWindow(GetDlgItem(Sound(), IDC_SOUND_LIST));
             QImage file_selected = shot();
             // ALVORA_DIALOG_SHOTS=<folder> keeps a picture of the dialog, for the documentation.
             if (const char* folder = std::getenv("ALVORA_DIALOG_SHOTS")) {
               alvora::WidgetOf(Sound())->window()->grab().save(
                   QString("%1/dialog-sound.png").arg(folder));
             }
             const QRect row = highlighted(file_selected);
             ASSERT_EQ(row.height(), 16) << "the file row is highlighted, 16 pixels high";
             const int left = row.left();
             right_end = row.right();
             const int file_top = row.top();
             const int header_top = file_top - 16;  // the header comes right before its file
             ASSERT_GE(header_top, 0);
             // An icon's picture may leave a transparent margin of a few pixels.
             const int file_icon = first_ink(file_selected, file_top, 16, left, left + 26);
             EXPECT_GE(file_icon, left + 10) << "the wave icon, indented";
             EXPECT_LT(file_icon, left + 18);
             EXPECT_GE(first_ink(file_selected, file_top, 16, left + 26, row.right()), left + 30)
                 << "the name";
             const int folder_icon = first_ink(file_selected, header_top, 16, left, left + 18);
             EXPECT_GE(folder_icon, left + 2) << "the folder icon, not indented";
             EXPECT_LT(folder_icon, left + 10);
             const int header_text =
                 first_ink(file_selected, header_top, 16, left + 18, row.right());
             EXPECT_GE(header_text, left + 22);
             EXPECT_LT(header_text, left + 30) << "the folder's name is not indented";

             Select("\\Documents\\");
             UpdateWindow(GetDlgItem(Sound(), IDC_SOUND_LIST));
             EXPECT_TRUE(highlighted(shot()).isEmpty()) << "a selected header is not highlighted";
           }),
        Command(IDCANCEL), Gone()}}));
}

// Opening and closing the dialog many times, from the main window's menu command, leaves no
// device context, pen, brush, font or icon behind.
TEST_F(SoundDialogTest, ManyOpeningsLeaveNoObjectBehind) {
  WriteBytes(documents_ + "a.wav", Wave(Samples(10, 1)));
  int before = 0;
  std::vector<Step> steps = {MainShown()};
  for (int round = 0; round < 12; ++round) {
    if (round == 2)
      steps.push_back(Do("count", [&before] { before = alvora::LiveGdiObjectCount(); }));
    steps.push_back(Do("open", [] { PostMessageW(App.MainWindow, WM_COMMAND, CMD_SOUND, 0); }));
    steps.push_back(Wait("shown", [] { return Sound() && IsWindowVisible(Sound()); }));
    steps.push_back(Do("paint and close", [] {
      Select("a.wav");
      UpdateWindow(Sound());
      PostMessageW(Sound(), WM_COMMAND, IDCANCEL, 0);
    }));
    steps.push_back(Gone());
  }
  steps.push_back(Do("count again", [&before] {
    EXPECT_EQ(alvora::LiveGdiObjectCount(), before);
    EXPECT_EQ(App.WaveIcon, nullptr);
    EXPECT_EQ(App.FolderIcon, nullptr);
  }));
  RunOverMain(std::move(steps));
}

// The list spans the visible area's width with its own left margin on both sides and ends one
// margin above the link box, which sits as far above the bottom as it is from the left edge; an
// area lower than 188 pixels is laid out as 188 high. An unchanged area moves nothing, however
// often the dialog is activated or told of the input panel.
TEST_F(SoundDialogTest, TheListFitsTheVisibleArea) {
  RECT list{}, check{};
  // The list and the box where they are and should be for an area of width x height.
  auto fits = [&list, &check](LONG width, LONG height) {
    const LONG bottom = std::max<LONG>(height, 188);
    const LONG check_height = check.bottom - check.top;
    const RECT now_list = RectOf(IDC_SOUND_LIST), now_check = RectOf(IDC_SOUND_LINK);
    return now_list.left == list.left && now_list.top == list.top &&
           now_list.right - now_list.left == width - 2 * list.left &&
           now_list.bottom == bottom - list.left - check_height - check.left &&
           now_check.left == check.left && now_check.top == bottom - check.left - check_height &&
           now_check.bottom - now_check.top == check_height;
  };
  RunOverMain(Join({Open(&ignored_),
                    {Do("note the margins",
                        [&] {
                          list = RectOf(IDC_SOUND_LIST);
                          check = RectOf(IDC_SOUND_LINK);
                          RECT area{};
                          GetVisibleArea(App.MenuBarHeight, &area);
                          EXPECT_TRUE(fits(area.right, area.bottom)) << "laid out at the opening";
                          ResizeScreen(240, 150);
                        }),
                     Wait("fitted to a low area", [&] { return fits(240, 150); }),
                     Do("move the list away and activate",
                        [] {
                          SetWindowPos(GetDlgItem(Sound(), IDC_SOUND_LIST), nullptr, 0, 0, 50, 40,
                                       SWP_NOMOVE | SWP_NOZORDER);
                          SendMessageW(Sound(), WM_ACTIVATE, WA_ACTIVE, 0);
                          SendMessageW(Sound(), WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
                          const RECT moved = RectOf(IDC_SOUND_LIST);
                          EXPECT_EQ(moved.right - moved.left, 50)
                              << "an unchanged area moves nothing";
                          EXPECT_EQ(moved.bottom - moved.top, 40);
                          ResizeScreen(320, 260);
                        }),
                     Wait("fitted to a larger area", [&] { return fits(320, 260); }),
                     Command(IDCANCEL), Gone()}}));
}

}  // namespace
