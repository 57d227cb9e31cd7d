// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/input_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <vector>

#include "platform/shell/phone_screen.h"
#include "platform/shell/screen.h"
#include "platform/shell/screen_frame.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

const char kService[] = "sm.puri.OSK0";
const char kPath[] = "/sm/puri/OSK0";
const char kInterface[] = "sm.puri.OSK0";

// Listens to the keyboard and to the focus, on the window thread, for the life of the process.
class PanelWatcher : public QObject {
  Q_OBJECT

 public:
  static PanelWatcher& Get() {
    static auto* watcher = new PanelWatcher();
    return *watcher;
  }

  bool shown() const { return shown_; }

  void Watch(HWND dialog) {
    if (std::find(dialogs_.begin(), dialogs_.end(), dialog) == dialogs_.end()) {
      dialogs_.push_back(dialog);
    }
    FollowFocus();
  }

  void Forget(HWND dialog) {
    std::erase(dialogs_, dialog);
    FollowFocus();
  }

  void FollowTaps() {
    if (following_taps_) return;
    following_taps_ = true;
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // How the user last gave input: a finger (or pointer) or a key. Keys typed on the panel
    // itself come while an edit has the focus already and so move no focus to judge by.
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::TouchBegin:
        tapped_ = true;
        break;
      case QEvent::KeyPress:
        if (!InEditField(QApplication::focusWidget())) tapped_ = false;
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  PanelWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
      bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                  QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
      // The keyboard may be up already (another app raised it).
      QDBusMessage get = QDBusMessage::createMethodCall(
          QString::fromLatin1(kService), QString::fromLatin1(kPath),
          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
      get << QString::fromLatin1(kInterface) << QStringLiteral("Visible");
      get.setAutoStartService(false);
      bus.callWithCallback(get, this, SLOT(OnVisibleRead(QDBusVariant)));
    }
    QObject::connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget*, QWidget*) { FollowFocus(); });
  }

  // The edit field a widget with the focus stands for: itself, or a combo box's own field.
  static QLineEdit* InEditField(QWidget* focus) {
    auto* edit = qobject_cast<QLineEdit*>(focus);
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->isEditable()) {
      edit = combo->lineEdit();
    }
    if (!edit || !edit->isEnabled() || edit->isReadOnly()) return nullptr;
    return edit;
  }

  // Whether an edit field of a watched dialog has the focus now, or any edit field after a tap.
  bool EditFocused() const {
    QLineEdit* edit = InEditField(QApplication::focusWidget());
    if (!edit) return false;
    if (following_taps_ && tapped_) return true;
    return std::any_of(dialogs_.begin(), dialogs_.end(), [edit](HWND dialog) {
      QWidget* widget = WidgetOf(dialog);
      return widget && widget->isAncestorOf(edit);
    });
  }

  void FollowFocus() {
    bool wanted = EditFocused();
    if (wanted == requested_) return;
    requested_ = wanted;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("SetVisible"));
    call << wanted;
    // A desktop that has the keyboard installed but does not run it is not to get it started.
    call.setAutoStartService(false);
    bus.send(call);
  }

 private Q_SLOTS:
  // The bus finds these by their signatures.
  void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& /*invalidated*/) {
    if (interface != QLatin1String(kInterface)) return;
    auto it = changed.find(QStringLiteral("Visible"));
    if (it != changed.end()) SetShown(it->toBool());
  }
  void OnVisibleRead(const QDBusVariant& value) { SetShown(value.variant().toBool()); }

 private:
  void SetShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    // The dialogs relay out for the visible desktop the panel leaves.
    for (HWND dialog : ScreenFrame::Dialogs()) {
      SendMessageW(dialog, WM_SETTINGCHANGE, SPI_SETSIPINFO, 0);
    }
  }

 private:
  std::vector<HWND> dialogs_;
  bool following_taps_ = false;
  bool tapped_ = false;
  bool requested_ = false;
  bool shown_ = false;
};

}  // namespace

bool InputPanelShown() {
  return OnWayland() && PanelWatcher::Get().shown();
}

void RaisePanelForEditsOf(HWND dialog) {
  if (!OnWayland()) return;
  PanelWatcher::Get().Watch(dialog);
}

void StopRaisingPanelFor(HWND dialog) {
  if (!OnWayland()) return;
  PanelWatcher::Get().Forget(dialog);
}

void RaisePanelForTappedEdits() {
  if (!OnWayland()) return;
  PanelWatcher::Get().FollowTaps();
}

}  // namespace alvora

#include "input_panel.moc"
