// SPDX-License-Identifier: GPL-3.0-or-later
// Another application's window for the tests: a plain window with the title given, open until
// the process is killed. "plain_window TITLE [fullscreen]".
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("plain-window"));
  QWidget window;
  window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Other"));
  window.resize(400, 300);
  if (argc > 2 && qstrcmp(argv[2], "fullscreen") == 0) {
    window.showFullScreen();
  } else {
    window.show();
  }
  return QApplication::exec();
}
