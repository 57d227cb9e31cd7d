// SPDX-License-Identifier: GPL-3.0-or-later
// The OK key of the navigation bar as a person sees it: the built alvora on an X server with a
// window manager, at 96 and 192 DPI, each dialog with a caption OK opened from the menu with the
// real keyboard. The key is read from the screen's pixels: its label must lie whole inside it,
// with the focus on the key or not, as in the main window.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/e2e_world.h"
#include "tests/support/desk.h"

namespace {

// The navigation bar's colour (platform/shell/screen_frame.cpp).
constexpr QRgb kNavigation = qRgb(0x2b, 0x4f, 0x7e);
// The key's padding between its border and its label, logical pixels, the larger of its two
// states: ink nearer the border than this lies on the label's clipping edge, cut.
constexpr int kPadding = 3;

bool Light(QRgb pixel) {
  return qGray(pixel) > 140;
}

// The OK key of a window's navigation bar, as drawn.
struct Key {
  QRect bar, box;
  int border_top = 0, border_bottom = 0;  // the first and the last row inside the border
  int ink_top = -1, ink_bottom = -1;      // the label's ink rows
  bool found() const { return !box.isEmpty() && ink_top >= 0; }
  int InkHeight() const { return ink_bottom - ink_top + 1; }
  bool operator==(const Key& other) const {
    return bar == other.bar && box == other.box && ink_top == other.ink_top &&
           ink_bottom == other.ink_bottom;
  }
};

Key FindKey(const QImage& window, int scale) {
  Key key;
  const int w = window.width();
  // The bar: the rows at the window's top that are mostly its colour.
  for (int y = 0; y < window.height(); ++y) {
    int count = 0;
    for (int x = 0; x < w; ++x)
      count += (window.pixel(x, y) & 0xffffff) == (kNavigation & 0xffffff);
    if (count * 2 >= w) {
      key.bar |= QRect(0, y, w, 1);
    } else if (!key.bar.isEmpty()) {
      break;
    }
  }
  if (key.bar.isEmpty()) return key;
  // The key: the light pixels at the bar's right end (its border and its label).
  for (int y = key.bar.top(); y <= key.bar.bottom(); ++y) {
    for (int x = w * 3 / 4; x < w; ++x) {
      if (Light(window.pixel(x, y))) key.box |= QRect(x, y, 1, 1);
    }
  }
  if (key.box.height() < 6) return key;
  const auto border_row = [&](int y) {
    int count = 0;
    for (int x = key.box.left(); x <= key.box.right(); ++x) count += Light(window.pixel(x, y));
    return count * 2 > key.box.width();
  };
  key.border_top = key.box.top();
  while (key.border_top < key.box.bottom() && border_row(key.border_top)) ++key.border_top;
  key.border_bottom = key.box.bottom();
  while (key.border_bottom > key.border_top && border_row(key.border_bottom)) --key.border_bottom;
  // The label's ink, away from the border's sides and rounded corners.
  const int margin = 3 * scale;
  for (int y = key.border_top; y <= key.border_bottom; ++y) {
    for (int x = key.box.left() + margin; x <= key.box.right() - margin; ++x) {
      if (!Light(window.pixel(x, y))) continue;
      if (key.ink_top < 0) key.ink_top = y;
      key.ink_bottom = y;
      break;
    }
  }
  return key;
}

class CaptionOkTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.ok());
    desk_ = std::make_unique<x_test::Desk>(world_.root + "/desk");
    ASSERT_TRUE(desk_->Started()) << desk_->Missing() << " (tools/debian-packages.txt)";
    ASSERT_TRUE(world_.StartService()) << e2e::ReadText(world_.service_log);
    // A user greeted before, so that no welcome box stands in front of the window.
    ASSERT_EQ(world_.Run({"alvora-reg", "add", "HKCU\\Software\\VUQ\\Alvora", "/v",
                          "AlreadyWelcome", "/t", "REG_DWORD", "/d", "1", "/f"}),
              0);
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("LANGUAGE", "en", 1);
    if (GetParam() != 1) setenv("QT_SCALE_FACTOR", std::to_string(GetParam()).c_str(), 1);
    desk_->Enter();
  }
  void TearDown() override {
    window_.reset();
    for (const char* name :
         {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_SCALE_FACTOR", "LANG", "LC_ALL", "LANGUAGE"}) {
      unsetenv(name);
    }
  }

  // The key of the window of that title once it is drawn and still.
  Key SettledKey(const std::string& title, QRect* frame) {
    *frame = desk_->WaitForWindow(title, 15000);
    Key key, last;
    if (frame->isEmpty()) return key;
    e2e::WaitFor(
        [&] {
          last = key;
          key = FindKey(desk_->Grab().copy(*frame), GetParam());
          return key.found() && key == last;
        },
        10000, 100);
    return key;
  }

  // The label lies whole inside the key: room between the ink and the border, above and below,
  // beyond the padding, and the key within the bar.
  void ExpectWhole(const Key& key, const std::string& title) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(key.found()) << "no OK key in the navigation bar";
    const int padding = kPadding * GetParam();
    EXPECT_GT(key.box.top(), key.bar.top()) << "the key reaches the bar's top";
    EXPECT_LT(key.box.bottom(), key.bar.bottom()) << "the key reaches the bar's bottom";
    EXPECT_GT(key.ink_top - key.border_top, padding)
        << "the label's top is cut: its ink starts at the edge it is clipped to";
    EXPECT_GT(key.border_bottom - key.ink_bottom, padding)
        << "the label's bottom is cut: its ink ends at the edge it is clipped to";
  }

  e2e::World world_;
  std::unique_ptr<x_test::Desk> desk_;
  std::unique_ptr<e2e::Process> window_;
};

// About has no control that takes the keyboard, so its OK has the focus and its wider border;
// Options and Sound open with the focus in a field. Each key shows its label whole, as
// high as the main window's, and closes its dialog when clicked.
TEST_P(CaptionOkTest, EveryCaptionOkShowsItsLabelWhole) {
  window_ = world_.Start({"alvora"});
  QRect main_frame;
  const Key main = SettledKey("VUQ:: Alvora", &main_frame);
  ExpectWhole(main, "the main window");
  ASSERT_TRUE(main.found());

  struct Dialog {
    std::string title, keys;
    bool ok_shown;
  };
  // Set All hides its OK (Enter or its soft keys end it): its bar keeps the height it has with it.
  const std::vector<Dialog> dialogs = {
      {"About", "F10 Down Right Down Return", true},
      {"Alarm Options", "F10 Right Down Return", true},
      {"Alarm Sound", "F10 Right Return", true},
      {"Set Alarm Time For All Days", "F10 Right Down Down Return", false},
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.title);
    ASSERT_TRUE(desk_->Key(d.keys));
    QRect frame;
    if (!d.ok_shown) {
      ASSERT_FALSE(desk_->WaitForWindow(d.title, 15000).isEmpty()) << "it did not open";
      Key key, last;
      EXPECT_TRUE(e2e::WaitFor(
          [&] {
            last = key;
            key = FindKey(desk_->Grab().copy(desk_->WaitForWindow(d.title, 1000)), GetParam());
            return !key.bar.isEmpty() && key == last;
          },
          10000, 100));
      EXPECT_FALSE(key.found()) << "an OK key where the dialog hid it";
      EXPECT_EQ(key.bar.height(), main.bar.height()) << "the bar is not as high as the main's";
      ASSERT_TRUE(desk_->Key("Escape"));
      EXPECT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(d.title); }, 10000));
      continue;
    }
    const Key key = SettledKey(d.title, &frame);
    ExpectWhole(key, d.title);
    ASSERT_TRUE(key.found());
    EXPECT_EQ(key.bar.height(), main.bar.height()) << "the bar is not as high as the main's";
    EXPECT_EQ(key.InkHeight(), main.InkHeight()) << "the label is not as high as the main window's";
    EXPECT_EQ(key.box.height(), main.box.height()) << "the key is not as high as the main window's";
    const QPoint centre = frame.topLeft() + key.box.center();
    ASSERT_TRUE(desk_->Click(centre.x(), centre.y()));
    EXPECT_TRUE(e2e::WaitFor([&] { return !desk_->WindowShown(d.title); }, 10000))
        << "its OK did not close it";
  }
  int code = 0;
  EXPECT_FALSE(window_->Exited(&code)) << "a dialog's OK ended the program";
}

INSTANTIATE_TEST_SUITE_P(Dpi, CaptionOkTest, ::testing::Values(1, 2), [](const auto& param_info) {
  return param_info.param == 1 ? std::string("Dpi96") : std::string("Dpi192");
});

}  // namespace
