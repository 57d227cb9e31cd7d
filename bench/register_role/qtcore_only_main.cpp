// SPDX-License-Identifier: GPL-3.0-or-later
// Does nothing but make Qt's core application object: the yardstick the register role is paired
// with, the least a background role written on QtCore could cost.
#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return 0;
}
