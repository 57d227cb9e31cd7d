// SPDX-License-Identifier: GPL-3.0-or-later
// The grid and a dialog's painted title on a dark and on a high-contrast desktop palette: the
// boxes are drawn for their row's colour (a ticked box and a clear one differ by more than the
// time beside them), the title blue turns light enough to read, the line follows the palette's
// text, and the soft-key bar follows the palette.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "platform/gdi/brush.h"
#include "platform/window/message.h"
#include "tests/ui/main/grid/grid_world.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/dialog_frame.h"

namespace {

double Light(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double Contrast(const QColor& a, const QColor& b) {
  double la = Light(a), lb = Light(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
QColor Colour(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

struct Scheme {
  const char* name;
  QColor window, base, text, button, mid;
};

// Adwaita's dark colours as Qt's GTK theme hands them over, and an inverse high-contrast scheme.
const Scheme kSchemes[] = {
    {"dark", QColor(0x35, 0x35, 0x35), QColor(0x2d, 0x2d, 0x2d), QColor(0xee, 0xee, 0xec),
     QColor(0x35, 0x35, 0x35), QColor(0x1b, 0x1b, 0x1b)},
    {"high contrast", QColor(0, 0, 0), QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0),
     QColor(255, 255, 255)},
};

void UseScheme(const Scheme& s) {
  QPalette palette;
  palette.setColor(QPalette::Window, s.window);
  palette.setColor(QPalette::Base, s.base);
  palette.setColor(QPalette::Button, s.button);
  palette.setColor(QPalette::Mid, s.mid);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(role, s.text);
  }
  QApplication::setPalette(palette);
}

// The pixels of a control's rectangle in a picture of the dialog.
std::vector<QColor> PixelsOf(const QImage& shot, const RECT& r) {
  std::vector<QColor> pixels;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) pixels.push_back(shot.pixelColor(x, y));
  }
  return pixels;
}

TEST(DarkDesktop, GridBoxesAreDrawnForTheirRowWhateverThePalette) {
  grid_test::Start(1, 6, 2);  // Sunday first: a pink, five grey and a blue row
  for (const Scheme& scheme : kSchemes) {
    SCOPED_TRACE(scheme.name);
    UseScheme(scheme);
    grid_test::RunInDialog([&](HWND dialog) {
      ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240, 268));
      for (int r = 0; r < 7; ++r)
        SendDlgItemMessageW(dialog, IDC_CHECK_FIRST + r, BM_SETCHECK,
                            r % 2 ? BST_CHECKED : BST_UNCHECKED, 0);
      QApplication::processEvents();
      const QImage shot = grid_test::Shot(dialog);
      for (int r = 0; r < 7; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const auto pixels = PixelsOf(shot, grid_test::ControlRect(dialog, IDC_CHECK_FIRST + r));
        // The box's face stands out from the row: the face is white on these light rows.
        const auto face = std::count(pixels.begin(), pixels.end(), QColor(Qt::white));
        EXPECT_GT(face, 20) << "no light face: the box is drawn for the desktop's palette";
        // A tick is there exactly when the box is ticked, and it reads on the face.
        const auto ticks = std::count_if(pixels.begin(), pixels.end(), [](const QColor& c) {
          return Contrast(c, Qt::white) >= 4.5;
        });
        if (r % 2) {
          EXPECT_GT(ticks, 4);
        } else {
          EXPECT_EQ(ticks, 0) << "marks on a clear box";
        }
      }
    });
  }
  QApplication::setPalette(QPalette());
}

TEST(DarkDesktop, TitleBlueStaysOnLightGroundsAndLightensToReadOnDarkOnes) {
  struct Case {
    COLORREF ground;
    bool kept;
  } const cases[] = {
      {RGB(255, 255, 255), true},     {RGB(240, 240, 240), true}, {RGB(0x35, 0x35, 0x35), false},
      {RGB(0x24, 0x24, 0x24), false}, {RGB(0, 0, 0), false},      {RGB(0x50, 0x30, 0x30), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.ground);
    const COLORREF title = TitleColourOn(c.ground);
    EXPECT_EQ(title == 0x009C5900, c.kept);
    if (!c.kept) {
      EXPECT_GE(Contrast(Colour(title), Colour(c.ground)), 4.5);
      EXPECT_GT(GetBValue(title), GetRValue(title)) << "still the title blue, lighter";
    }
  }
}

TEST(DarkDesktop, PaintedTitleLineAndSoftKeysFollowTheDarkPalette) {
  grid_test::Start(1, 0, 0);
  for (const Scheme& scheme : kSchemes) {
    SCOPED_TRACE(scheme.name);
    UseScheme(scheme);
    grid_test::AroundPaint() = [] { PaintDialogTitle(App.MainWindow, App.Dpi); };
    grid_test::RunInDialog([&](HWND dialog) {
      ASSERT_TRUE(grid_test::SetVisibleArea(dialog, 240, 268));
      InvalidateRect(dialog, nullptr, TRUE);
      QApplication::processEvents();
      const QImage shot = grid_test::Shot(dialog);
      double best = 0;
      for (int y = 2; y < 21; ++y) {
        for (int x = 9; x < 120; ++x)
          best = std::max(best, Contrast(shot.pixelColor(x, y), scheme.button));
      }
      EXPECT_GE(best, 4.5) << "the title does not read on the dialog";
      EXPECT_EQ(shot.pixelColor(200, 23), scheme.text) << "the line under the title";

      QWidget* bar = alvora::WidgetOf(dialog)->window()->findChild<QWidget*>("menuBar");
      ASSERT_NE(bar, nullptr);
      const QColor fill = bar->grab().toImage().pixelColor(bar->width() / 2, bar->height() - 3);
      EXPECT_LT(fill.lightness(), 128) << "a light bar on a dark desktop";
      EXPECT_GE(Contrast(fill, scheme.text), 4.5) << "the keys' text would not read on it";
    });
    grid_test::AroundPaint() = nullptr;
  }
  QApplication::setPalette(QPalette());
}

// About's address: blue on white on a light desktop; on a dark one on the dialog's own ground
// (no white bar behind it) in a blue that reads there.
TEST(DarkDesktop, AboutsLinkSitsOnTheDialogsGround) {
  grid_test::Start(1, 0, 0);
  grid_test::RunInDialog([&](HWND dialog) {
    HWND link = CreateWindowExW(0, u"STATIC", u"alvora.app", WS_CHILD | WS_VISIBLE, 0, 0, 80, 12,
                                dialog, reinterpret_cast<HMENU>(IDC_ABOUT_WEB), nullptr, nullptr);
    ASSERT_NE(link, nullptr);
    HDC dc = GetDC(dialog);
    const auto answer = [&](COLORREF* text) {
      auto brush = reinterpret_cast<HBRUSH>(AboutDialogProc(
          dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(link)));
      LOGBRUSH fill{};
      EXPECT_NE(brush, nullptr);
      if (brush) GetObjectW(brush, sizeof fill, &fill);
      *text = GetTextColor(dc);
      return fill.lbColor;
    };
    COLORREF text = 0;
    QApplication::setPalette(QPalette());
    if (!IsDarkColour(GetSysColor(COLOR_BTNFACE))) {
      EXPECT_EQ(answer(&text), RGB(255, 255, 255));
      EXPECT_EQ(text, 0x00FF0000u);
    }
    for (const Scheme& scheme : kSchemes) {
      SCOPED_TRACE(scheme.name);
      UseScheme(scheme);
      const COLORREF ground = answer(&text);
      EXPECT_EQ(Colour(ground), scheme.button) << "a bar of another colour behind the address";
      EXPECT_GE(Contrast(Colour(text), scheme.button), 4.5);
      EXPECT_GT(GetBValue(text), GetRValue(text)) << "still a blue";
    }
    ReleaseDC(dialog, dc);
    SendMessageW(dialog, WM_NULL, 0, 0);
    AboutDialogProc(dialog, WM_DESTROY, 0, 0);  // deletes the ground's brush
    DestroyWindow(link);
  });
  QApplication::setPalette(QPalette());
}

}  // namespace
