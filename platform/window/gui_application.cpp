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

#include "platform/window/buses_ahead.h"
#include "platform/window/display.h"
#include "platform/window/qt_translations.h"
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

bool OnPhoneShell() {
  // The desktop names itself in a colon-separated list ("Phosh:GNOME").
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  if (!desktops) return false;
  const QString names = QString::fromLocal8Bit(desktops);
  for (const QString& name : names.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (name.compare(QLatin1String("Phosh"), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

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
  // A desktop window needs a frame that moves and closes it: where the compositor draws none
  // (GNOME Shell answers every Wayland client "client-side"), Qt draws its own. Frameless is
  // for the phone shell only, whose windows fill the screen and whose compositor (phoc) also
  // answers "client-side": there Qt's bar would only repeat the navigation bar's caption, and
  // it committed a first buffer before it was sized, which left some starts half drawn. A
  // phone-sized screen of another compositor is known only once Qt is up: the screen frame
  // leaves the frame off there (platform/shell/screen_frame.cpp).
  if (OnPhoneShell()) setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
  // GNOME Shell starts applications with only the X11 startup id, which its compositor takes
  // as an activation token too; Qt's Wayland platform activates the first window with the one
  // in XDG_ACTIVATION_TOKEN only.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    const char* startup = std::getenv("DESKTOP_STARTUP_ID");
    if ((!token || !*token) && startup && *startup) setenv("XDG_ACTIVATION_TOKEN", startup, 1);
  }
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
