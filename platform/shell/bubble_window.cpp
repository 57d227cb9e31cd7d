// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/bubble_window.h"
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
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/window/menu_qt.h"

namespace alvora {
namespace {

// Builds a notification's small window once from a BubbleContent and turns what the user does into
// two callbacks. The constructor lays out the header, the text and, with a menu, two soft keys;
// only the time and the position change later. The close button, Escape and the window system's
// close all end in on_hide_, while a plain key or a menu leaf sends its command id to on_command_.
// Nothing here hides or deletes the window. Both callbacks are called without a check, so neither
// may be empty: calling an empty std::function throws.
constexpr int kBubbleWidth = 300;
constexpr int kScreenMargin = 12;

// The selectors match the object names set below, so a renamed widget loses its style without an
// error.
const char kStyle[] = R"(
#notificationBubble { background: #ffffff; border: 1px solid #2b4f7e; }
#bubbleHeader { background: #2b4f7e; }
#bubbleTitle, #bubbleTime { color: #ffffff; font-weight: bold; }
#bubbleClose { color: #ffffff; border: none; font-weight: bold; padding: 0 4px; }
#bubbleText { color: #000000; padding: 4px 8px; }
#bubbleKeys { background: #e4e8ee; border-top: 1px solid #b8c2d0; }
)";

}  // namespace

BubbleWindow::BubbleWindow(const BubbleContent& content, std::function<void()> on_hide,
                           std::function<void(UINT)> on_command)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint),
      on_hide_(std::move(on_hide)),
      on_command_(std::move(on_command)) {
  setObjectName("notificationBubble");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(kStyle);
  setWindowTitle(content.title);
  if (!content.icon.isNull()) setWindowIcon(content.icon);
  setFixedWidth(kBubbleWidth);

  auto* outer = new QVBoxLayout(this);
  // Leaves the one-pixel border of the style visible; with no margin the header and the keys would
  // cover it.
  outer->setContentsMargins(1, 1, 1, 1);
  outer->setSpacing(0);

  auto* header = new QFrame(this);
  header->setObjectName("bubbleHeader");
  header->setAttribute(Qt::WA_StyledBackground);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(6, 3, 3, 3);
  header_row->setSpacing(6);
  auto* icon = new QLabel(header);
  icon->setObjectName("bubbleIcon");
  if (!content.icon.isNull()) icon->setPixmap(content.icon.pixmap(16, 16));
  icon->setVisible(!content.icon.isNull());
  header_row->addWidget(icon);
  auto* title = new QLabel(content.title, header);
  title->setObjectName("bubbleTitle");
  title->setTextFormat(Qt::PlainText);
  header_row->addWidget(title, 1);
  time_ = new QLabel(header);
  time_->setObjectName("bubbleTime");
  time_->setTextFormat(Qt::PlainText);
  time_->setVisible(false);
  header_row->addWidget(time_);
  auto* close = new QToolButton(header);
  close->setObjectName("bubbleClose");
  close->setText(QString(QChar(0x00D7)));
  close->setToolTip(QString::fromUtf16(alvora::PlatformText(u"Hide")));
  close->setAutoRaise(true);
  header_row->addWidget(close);
  outer->addWidget(header);
  connect(close, &QToolButton::clicked, this, [this] { on_hide_(); });

  auto* text = new QLabel(this);
  text->setObjectName("bubbleText");
  text->setTextFormat(Qt::RichText);
  text->setTextInteractionFlags(Qt::NoTextInteraction);
  text->setOpenExternalLinks(false);
  text->setWordWrap(true);
  text->setText(content.html);
  outer->addWidget(text);

  if (content.has_menu) {
    auto* keys = new QFrame(this);
    keys->setObjectName("bubbleKeys");
    keys->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(keys);
    row->setContentsMargins(6, 4, 6, 4);
    const auto& items = content.menu.items;
    // A menu with a single item still gets a right key, made hidden; items after the second are
    // not shown.
    QPushButton* left = MakeSoftKey(items.size() > 0 ? &items[0] : nullptr, "softKeyLeft");
    QPushButton* right = MakeSoftKey(items.size() > 1 ? &items[1] : nullptr, "softKeyRight");
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(right);
    outer->addWidget(keys);
  }
  adjustSize();
}

QPushButton* BubbleWindow::MakeSoftKey(const MenuSnapshot::Item* item, const char* name) {
  auto* key = new QPushButton(this);
  key->setObjectName(name);
  key->setAutoDefault(false);
  if (!item || item->separator) {
    key->setVisible(false);
    return key;
  }
  key->setText(MenuText(item->text));
  key->setEnabled(item->enabled);
  if (item->popup) {
    // A child of the key, so it closes with the bubble when the program removes the bubble
    // while the user is in the menu.
    auto* menu = new QMenu(key);
    FillQMenu(*item->popup, menu);
    // Must follow FillQMenu: only actions already in the menu get connected.
    ConnectCommands(menu);
    key->setMenu(menu);
  } else {
    // The id is copied because item points into the caller's content, which may be gone by the
    // time of the click.
    UINT command = item->id;
    connect(key, &QPushButton::clicked, this, [this, command] { on_command_(command); });
  }
  return key;
}

// Walks submenus recursively and connects only the leaves. In a menu of A, a separator and B with
// entries C and D, the commands of A, C and D are reported; B only opens.
void BubbleWindow::ConnectCommands(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (action->menu()) {
      ConnectCommands(action->menu());
    } else if (!action->isSeparator()) {
      UINT command = CommandOfAction(action);
      connect(action, &QAction::triggered, this, [this, command] { on_command_(command); });
    }
  }
}

void BubbleWindow::SetTime(const QString& time) {
  time_->setText(time);
  time_->setVisible(!time.isEmpty());
}

// For a free area 1920 wide starting at 0,0, a bubble 300 wide and 150 high at index 2 goes to x =
// 1919 - 300 - 12 = 1607 and y = 12 + 2 * (150 + 12) = 336. The cap on y holds a high index at the
// bottom edge; a bubble taller than the area starts at its top.
void BubbleWindow::PlaceOnScreen(int stack_index) {
  adjustSize();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  int x = area.right() - width() - kScreenMargin;
  int y = area.top() + kScreenMargin + stack_index * (height() + kScreenMargin);
  move(std::max(area.left(), x), std::min(y, std::max(area.top(), area.bottom() - height())));
}

void BubbleWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    on_hide_();
    return;
  }
  QWidget::keyPressEvent(event);
}

void BubbleWindow::closeEvent(QCloseEvent* event) {
  // The desktop's close only hides the bubble: the notification lives on in the tray until the
  // program removes it.
  event->ignore();
  on_hide_();
}

}  // namespace alvora
