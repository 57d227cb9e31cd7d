// SPDX-License-Identifier: GPL-3.0-or-later
// File icons: the desktop theme's picture by MIME type (audio-x-wav, then audio-x-generic) and
// "folder", our own drawing where the theme has none, and each icon freed by DestroyIcon.
#include "platform/shell/file_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QIcon>
#include <QImage>

#include <unistd.h>

#include "platform/base/error.h"
#include "platform/base/file.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/image.h"
#include "platform/window/gui_application.h"

namespace {

namespace fs = std::filesystem;

// Asks SHGetFileInfo for icons and checks the pixels that come back. The test theme's pictures are
// solid colours, so one pixel tells which picture was chosen. SetUp points Qt at an icon folder
// inside a fresh temporary root, ThemeHas puts pictures there, and Icon makes the call and turns
// the handle into an image. A test that never calls ThemeHas gets the built-in drawings. Whoever
// holds an icon handle must destroy it, and the live object count checks that.
class FileIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alvora-icons-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    root = mkdtemp(pattern);
    // Qt picks its platform when the application object is made, so this must come before
    // EnsureGuiApplication; offscreen needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(alvora::EnsureGuiApplication());
    // A theme of our own, alone on the search path, so the machine's themes do not answer.
    QIcon::setThemeSearchPaths({QString::fromStdString(root + "/icons")});
    QIcon::setThemeName("alvoratest");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // A solid 16 × 16 picture of the theme under context/name.
  void ThemeHas(const std::string& context, const std::string& name, QRgb colour) {
    const std::string dir = root + "/icons/alvoratest/16x16/" + context;
    fs::create_directories(dir);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(dir + "/" + name + ".png")));
    // The index is rewritten with the same text on each call and names both folders, so a test may
    // fill just one of them.
    std::ofstream(root + "/icons/alvoratest/index.theme")
        << "[Icon Theme]\nName=alvoratest\nDirectories=16x16/mimetypes,16x16/places\n\n"
           "[16x16/mimetypes]\nSize=16\nContext=MimeTypes\nType=Fixed\n\n"
           "[16x16/places]\nSize=16\nContext=Places\nType=Fixed\n";
  }
  QImage Icon(LPCWSTR name, DWORD attributes, HICON* out = nullptr) {
    SHFILEINFO info;
    // Filled with a non-zero pattern first: an iIcon of 0 afterwards can only have been written by
    // the call.
    std::memset(&info, 0xAB, sizeof info);
    const DWORD_PTR done = SHGetFileInfo(name, attributes, &info, sizeof info,
                                         SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(info.iIcon, 0) << "the record is zeroed but for the icon";
    QImage image = alvora::IconToImage(info.hIcon);
    // With out, the handle passes to the caller, who must destroy it; otherwise it is freed here,
    // after the image has been taken from it.
    if (out) {
      *out = info.hIcon;
    } else {
      EXPECT_TRUE(DestroyIcon(info.hIcon));
    }
    return image;
  }

  std::string root;
};

TEST_F(FileIconTest, TheThemesPictureByTypeWithTheGenericAudioIconForAWaveFile) {
  ThemeHas("mimetypes", "audio-x-generic", qRgb(0, 200, 0));
  ThemeHas("places", "folder", qRgb(200, 0, 0));
  const QImage wave = Icon(u"a.wav", FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(wave.size(), QSize(16, 16));
  EXPECT_EQ(wave.pixel(8, 8), qRgb(0, 200, 0));
  // Capitals give the same picture. The file need not exist, since the attributes flag makes the
  // name alone enough.
  EXPECT_EQ(Icon(u"ALARM.WAV", FILE_ATTRIBUTE_NORMAL).pixel(3, 3), qRgb(0, 200, 0));
  const QImage folder = Icon(u"a", FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(folder.pixel(8, 8), qRgb(200, 0, 0));

  // The specific picture wins over the generic one.
  ThemeHas("mimetypes", "audio-x-wav", qRgb(0, 0, 200));
  QIcon::setThemeName("alvoratest");  // drops Qt's cache of the theme
  EXPECT_EQ(Icon(u"a.wav", FILE_ATTRIBUTE_NORMAL).pixel(8, 8), qRgb(0, 0, 200));
}

TEST_F(FileIconTest, WithoutThemePicturesOurOwnAndEveryIconIsFreed) {
  const int before = alvora::LiveGdiObjectCount();
  HICON wave_icon = nullptr;
  HICON folder_icon = nullptr;
  const QImage wave = Icon(u"a.wav", FILE_ATTRIBUTE_NORMAL, &wave_icon);
  const QImage folder = Icon(u"a", FILE_ATTRIBUTE_DIRECTORY, &folder_icon);
  ASSERT_EQ(wave.size(), QSize(16, 16));
  ASSERT_EQ(folder.size(), QSize(16, 16));
  EXPECT_NE(wave, folder);
  EXPECT_EQ(qAlpha(folder.pixel(0, 0)), 0) << "the corners are clear";
  EXPECT_GT(qAlpha(folder.pixel(8, 9)), 200) << "the folder is drawn";
  EXPECT_GT(qBlue(wave.pixel(4, 11)), qRed(wave.pixel(4, 11))) << "a blue note";
  // Two handles are still held, and the images made from them add nothing to the count.
  EXPECT_EQ(alvora::LiveGdiObjectCount(), before + 2);
  EXPECT_TRUE(DestroyIcon(wave_icon));
  EXPECT_TRUE(DestroyIcon(folder_icon));
  // A handle is good for one DestroyIcon; the second fails and leaves the count alone.
  EXPECT_FALSE(DestroyIcon(folder_icon));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(alvora::LiveGdiObjectCount(), before);
}

TEST_F(FileIconTest, Refusals) {
  SHFILEINFO info{};
  EXPECT_EQ(SHGetFileInfo(u"a.wav", 0, &info, sizeof info, SHGFI_ICON | 0x4000), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(SHGetFileInfo(u"a.wav", 0, &info, sizeof info - 1, SHGFI_ICON), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Without SHGFI_USEFILEATTRIBUTES the file is looked at.
  const std::u16string missing = alvora::FromPosixPath(root + "/missing.wav");
  EXPECT_EQ(SHGetFileInfo(missing.c_str(), 0, &info, sizeof info, SHGFI_ICON), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  const std::u16string folder = alvora::FromPosixPath(root);
  // The temporary root itself serves as an existing folder. Without SHGFI_SMALLICON the icon is 32
  // × 32 rather than 16 × 16.
  ASSERT_EQ(SHGetFileInfo(folder.c_str(), 0, &info, sizeof info, SHGFI_ICON), 1u);
  EXPECT_EQ(alvora::IconToImage(info.hIcon).size(), QSize(32, 32)) << "the large icon";
  EXPECT_TRUE(DestroyIcon(info.hIcon));
}

}  // namespace
