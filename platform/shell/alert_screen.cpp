// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/alert_screen.h"
#include "platform/base/platform_text.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "platform/base/time.h"
#include "platform/locale/locale.h"
#include "platform/shell/menu_anchor.h"
#include "platform/shell/phone_screen.h"
#include "platform/window/menu_qt.h"
#include "platform/window/timer_armed.h"

namespace alvora {
namespace {

// Logical pixels: a phone's screen held upright, where the window is not maximised.
constexpr int kWidth = 360;
constexpr int kHeight = 640;
constexpr uint64_t kUnitsPerMillisecond = 10000;

const char kStyle[] = R"(
#alertScreen { background: #ffffff; }
#alertHeader { background: #2b4f7e; }
#alertTitle { color: #ffffff; font-weight: bold; }
#alertClock { color: #000000; font-size: 64px; font-weight: bold; }
#alertText { color: #000000; font-size: 20px; }
#alertStatus { color: #2b4f7e; font-size: 20px; font-weight: bold; }
#alertKeys { background: #e4e8ee; border-top: 1px solid #b8c2d0; }
#alertKeys QPushButton { font-size: 22px; font-weight: bold; min-height: 64px; }
)";

std::map<HWND, QPointer<AlertScreen>>& Screens() {
  static auto* screens = new std::map<HWND, QPointer<AlertScreen>>();
  return *screens;
}

// The local time the steady clock's due time stands for, as the locale writes a time.
QString WallTimeText(std::chrono::steady_clock::time_point due) {
  auto ahead =
      std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  if (!SystemTimeToFileTime(&now, &file)) return QString();
  uint64_t units = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  units += static_cast<uint64_t>(std::max<int64_t>(ahead.count(), 0)) * kUnitsPerMillisecond;
  file.dwLowDateTime = static_cast<DWORD>(units);
  file.dwHighDateTime = static_cast<DWORD>(units >> 32);
  SYSTEMTIME then;
  if (!FileTimeToSystemTime(&file, &then)) return QString();
  WCHAR text[64];
  int length = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &then, nullptr, text, 64);
  return length > 1 ? QString::fromUtf16(text, length - 1) : QString();
}

}  // namespace

AlertScreen* AlertScreen::Claim(HWND sink, uint64_t serial, const BubbleContent& content,
                                Handlers handlers) {
  QPointer<AlertScreen>& slot = Screens()[sink];
  if (!slot) slot = new AlertScreen(sink);
  slot->claimant_ = serial;
  slot->released_ = false;
  slot->handlers_ = std::move(handlers);
  slot->SetContent(content);
  return slot;
}

void AlertScreen::Release(uint64_t serial) {
  if (serial != claimant_) return;
  released_ = true;
  handlers_ = Handlers{};
  // The sink that removed its notification to add the next one does so before the loop turns.
  release_timer_->start();
}

AlertScreen::AlertScreen(HWND sink)
    : QWidget(nullptr, Qt::Window), sink_(sink), armed_since_(std::chrono::steady_clock::now()) {
  setObjectName("alertScreen");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(kStyle);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* header = new QFrame(this);
  header->setObjectName("alertHeader");
  header->setAttribute(Qt::WA_StyledBackground);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(8, 6, 8, 6);
  auto* title = new QLabel(header);
  title->setObjectName("alertTitle");
  title->setTextFormat(Qt::PlainText);
  header_row->addWidget(title, 1);
  outer->addWidget(header);

  // What the alert says gives way to the keys: on a phone turned on its side the room is low, and
  // the keys keep a finger's height while the texts are cut (the time, large, first).
  auto* middle = new QWidget(this);
  middle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  auto* texts = new QVBoxLayout(middle);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  outer->addWidget(middle, 1);
  texts->addStretch(1);
  clock_ = new QLabel(middle);
  clock_->setObjectName("alertClock");
  clock_->setTextFormat(Qt::PlainText);
  clock_->setAlignment(Qt::AlignCenter);
  texts->addWidget(clock_);
  text_ = new QLabel(middle);
  text_->setObjectName("alertText");
  text_->setTextFormat(Qt::RichText);
  text_->setTextInteractionFlags(Qt::NoTextInteraction);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignCenter);
  text_->setContentsMargins(12, 0, 12, 0);
  texts->addWidget(text_);
  status_ = new QLabel(middle);
  status_->setObjectName("alertStatus");
  status_->setTextFormat(Qt::PlainText);
  status_->setAlignment(Qt::AlignCenter);
  texts->addWidget(status_);
  texts->addStretch(2);

  auto* keys = new QFrame(this);
  keys->setObjectName("alertKeys");
  keys->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(keys);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(8);
  left_ = MakeKey("softKeyLeft");
  right_ = MakeKey("softKeyRight");
  show_ = MakeKey("alertShow");
  show_->setText(QString::fromUtf16(alvora::PlatformText(u"Show")));
  connect(show_, &QPushButton::clicked, this, [this] {
    if (waiting_ && handlers_.on_reopen) handlers_.on_reopen();
  });
  row->addWidget(left_, 1);
  row->addWidget(right_, 1);
  row->addWidget(show_, 1);
  outer->addWidget(keys);

  // The title is the program's, from its notification (SetContent).
  resize(kWidth, kHeight);

  // The time is what the alert is about: it is kept current in either state.
  clock_timer_ = new QTimer(this);
  clock_timer_->setSingleShot(true);
  clock_timer_->setTimerType(Qt::PreciseTimer);
  connect(clock_timer_, &QTimer::timeout, this, [this] { TickClock(); });
  TickClock();
  // What waits for the loop to turn: the sink's timers after a snooze, a new claim after a
  // release.
  status_timer_ = new QTimer(this);
  status_timer_->setSingleShot(true);
  status_timer_->setInterval(0);
  connect(status_timer_, &QTimer::timeout, this, [this] { UpdateStatus(); });
  release_timer_ = new QTimer(this);
  release_timer_->setSingleShot(true);
  release_timer_->setInterval(0);
  connect(release_timer_, &QTimer::timeout, this, [this] {
    if (released_) deleteLater();
  });
}

AlertScreen::~AlertScreen() {
  auto& screens = Screens();
  auto it = screens.find(sink_);
  if (it != screens.end() && (it->second == this || it->second.isNull())) screens.erase(it);
}

QPushButton* AlertScreen::MakeKey(const char* name) {
  auto* key = new QPushButton(this);
  key->setObjectName(name);
  key->setAutoDefault(false);
  key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return key;
}

void AlertScreen::SetContent(const BubbleContent& content) {
  if (!content.title.isEmpty()) {
    findChild<QLabel*>("alertTitle")->setText(content.title);
    setWindowTitle(content.title);
  }
  if (!content.icon.isNull()) setWindowIcon(content.icon);
  text_->setText(content.html);
  const auto& items = content.menu.items;
  FillKey(left_, content.has_menu && !items.empty() ? &items[0] : nullptr);
  FillKey(right_, content.has_menu && items.size() > 1 ? &items[1] : nullptr);
}

void AlertScreen::FillKey(QPushButton* key, const MenuSnapshot::Item* item) {
  key->disconnect(this);
  if (QMenu* old = key->menu()) {
    key->setMenu(nullptr);
    old->deleteLater();
  }
  key->setProperty("present", item && !item->separator);
  if (!item || item->separator) return;
  key->setText(MenuText(item->text));
  key->setEnabled(item->enabled);
  if (item->popup) {
    auto* menu = new QMenu(key);
    FillQMenu(*item->popup, menu);
    ConnectCommands(menu);
    key->setMenu(menu);
    AnchorDropDownToKey(key, menu);
  } else {
    UINT command = item->id;
    connect(key, &QPushButton::clicked, this, [this, command] {
      if (!waiting_ && handlers_.on_command) handlers_.on_command(command);
    });
  }
}

void AlertScreen::ConnectCommands(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (action->menu()) {
      ConnectCommands(action->menu());
    } else if (!action->isSeparator()) {
      UINT command = CommandOfAction(action);
      connect(action, &QAction::triggered, this, [this, command] {
        if (!waiting_ && handlers_.on_command) handlers_.on_command(command);
      });
    }
  }
}

void AlertScreen::ShowAlert(bool take_focus) {
  waiting_ = false;
  // A snooze that is still under way when the alert is brought back early is still the one to
  // tell of the next time it waits; otherwise only timers from now on count.
  std::chrono::steady_clock::time_point due;
  if (!LatestTimerArmedSince(sink_, armed_since_, &due)) {
    armed_since_ = std::chrono::steady_clock::now();
  }
  status_->clear();
  status_->setVisible(false);
  left_->setVisible(left_->property("present").toBool());
  right_->setVisible(right_->property("present").toBool());
  show_->setVisible(false);
  ShowWindow(take_focus);
}

void AlertScreen::ShowWaiting() {
  waiting_ = true;
  left_->setVisible(false);
  right_->setVisible(false);
  show_->setVisible(true);
  status_->clear();
  status_->setVisible(false);
  ShowWindow(false);
  // A snooze command is handled by removing the notification, adding the next one to the tray
  // and then setting the snooze timer: the timer is there once the loop has turned.
  status_timer_->start();
}

void AlertScreen::UpdateStatus() {
  if (!waiting_) return;
  std::chrono::steady_clock::time_point due;
  if (LatestTimerArmedSince(sink_, armed_since_, &due)) {
    status_->setText(
        QString::fromUtf16(alvora::PlatformText(u"Snoozed until %1")).arg(WallTimeText(due)));
    status_->setVisible(true);
    if (handlers_.on_status) handlers_.on_status(status_->text());
  }
}

void AlertScreen::BringForward() {
  ShowWindow(true);
}

void AlertScreen::ShowWindow(bool take_focus) {
  if (!isVisible()) {
    // Maximised before the first show, so that a phone shell never sees it at another size.
    if (PhoneSizedScreen()) {
      // The alert's own header shows what a title bar would, and the keys need the whole height.
      setWindowFlag(Qt::FramelessWindowHint, true);
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        resize(screen->availableGeometry().size());
      }
      setWindowState(windowState() | Qt::WindowMaximized);
    }
    show();
  }
  if (take_focus) {
    raise();
    activateWindow();
  }
}

void AlertScreen::TickClock() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR text[64];
  int length = GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, text, 64);
  clock_->setText(length > 1 ? QString::fromUtf16(text, length - 1) : QString());
  // The next tick comes just after the minute turns.
  int to_next_minute = (60 - now.wSecond) * 1000 - now.wMilliseconds;
  clock_timer_->start(std::max(to_next_minute, 0) + 20);
}

void AlertScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    if (!waiting_ && handlers_.on_hide) handlers_.on_hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AlertScreen::resizeEvent(QResizeEvent* event) {
  // Turned on its side a phone leaves the texts a third of the room they have upright: the time
  // is drawn smaller there, so that it and the alarm's lines still show above the keys.
  constexpr int kLowRoom = 420;
  const bool low = height() < kLowRoom;
  if (low != low_room_ || clock_->styleSheet().isEmpty()) {
    low_room_ = low;
    clock_->setStyleSheet(low ? QStringLiteral("font-size: 40px;")
                              : QStringLiteral("font-size: 64px;"));
  }
  QWidget::resizeEvent(event);
}

void AlertScreen::closeEvent(QCloseEvent* event) {
  // The window lives as long as the notifications of its sink; the shell's close hides the one on
  // screen, as a bubble's close does.
  event->ignore();
  if (!waiting_ && handlers_.on_hide) handlers_.on_hide();
}

}  // namespace alvora
