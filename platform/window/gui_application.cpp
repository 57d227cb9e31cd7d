// SPDX-License-Identifier: GPL-3.0-or-later
// The process's Qt application, made on first need, and which display it reached.
#include "platform/window/gui_application.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/window/accessible_internal.h"

#include "platform/window/display.h"
#include "platform/window/window_internal.h"

namespace alvora {
// Defined by the start-up code of build/alvora; a test or a tool links without it, and Qt then
// gets a command line of just a program name.
int& ProcessArgc() __attribute__((weak));
char** ProcessArgv() __attribute__((weak));
}  // namespace alvora

namespace alvora {
namespace {

int fallback_argc = 1;
char fallback_name[] = "alvora";
char* fallback_argv[] = {fallback_name, nullptr};
QApplication* application = nullptr;

}  // namespace

bool EnsureGuiApplication() {
  if (QCoreApplication* existing = QCoreApplication::instance()) {
    return qobject_cast<QApplication*>(existing) != nullptr;
  }
  // A process that must ring keeps working without a display: Qt takes the first platform of
  // the list that it can open, and the offscreen one always opens.
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (!chosen || !*chosen) {
    // Only the displays the session names are tried, so that a plain X11 session is not told on
    // every start that Wayland could not be reached.
    std::string list;
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
      list += "wayland;";
    if (const char* x11 = std::getenv("DISPLAY"); x11 && *x11) list += "xcb;";
    list += "offscreen";
    setenv("QT_QPA_PLATFORM", list.c_str(), 1);
  } else if (!std::strstr(chosen, "offscreen")) {
    // A platform the session names but whose display cannot be reached would end the process
    // inside Qt, and with it the alarm: the offscreen one stays behind it as the last choice.
    const std::string with_fallback = std::string(chosen) + ";offscreen";
    setenv("QT_QPA_PLATFORM", with_fallback.c_str(), 1);
  }
  // Every window of the program draws its own navigation bar, so a toolkit title bar above it
  // only repeats the caption. Qt still asks a Wayland compositor for server-side decorations
  // (xdg-decoration) and gets them where they are offered; a compositor that answers client-side
  // (phoc) then gets a frameless window instead of Qt's own bar. Qt's bar also commits a first
  // buffer before the decoration is sized, which left the window half drawn on some starts.
  setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
  int* argc = &fallback_argc;
  char** argv = fallback_argv;
  if (&ProcessArgc != nullptr && &ProcessArgv != nullptr && ProcessArgc() > 0 && ProcessArgv()) {
    argc = &ProcessArgc();
    argv = ProcessArgv();
  }
  // Never deleted: windows and timers may be touched by static destructors after WinMain.
  application = new QApplication(*argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
    ConnectBusesAhead();
  InstallQtTranslations();
  InstallAccessibleInterfaces();
  AttachQueuePump();
  return true;
}

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

bool HasRealDisplay() {
  if (!EnsureGuiApplication()) return false;
  QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace alvora
