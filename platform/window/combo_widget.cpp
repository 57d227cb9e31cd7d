// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window/combo_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include "platform/window/message.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_widget.h"

namespace alvora {
namespace {

bool IsPartOf(const QObject* object, const QWidget* widget) {
  for (; object; object = object->parent()) {
    if (object == widget) return true;
  }
  return false;
}

}  // namespace

ComboWidget::ComboWidget(QWidget* parent, bool editable) : QComboBox(parent) {
  if (editable) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Qt completes a typed "1" to the first entry that begins with it: the text read would not be
    // the text typed.
    setCompleter(nullptr);
    list_ = new QListView;
    list_->setObjectName("comboDropDown");
    list_->setModel(model());
    list_->setFocusPolicy(Qt::NoFocus);
    list_->viewport()->setFocusPolicy(Qt::NoFocus);
    list_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    list_->hide();
    connect(list_, &QListView::entered, this,
            [this](const QModelIndex& at) { Highlight(at.row()); });
    // A click chooses the entry and closes the list; the editing goes on in the field.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& at) {
      Choose(at.row());
      hidePopup();
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboWidget::FollowTypedText);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (list_ && list_->isVisible() && !IsPartOf(now, this)) hidePopup();
    });
    // Presses anywhere in the window: one outside the box ends the editing (OnPress).
    qApp->installEventFilter(new PressWatcher(this));
  }
  revive_timer_.setSingleShot(true);
  revive_timer_.setInterval(kReviveMs);
  connect(&revive_timer_, &QTimer::timeout, this, [this] { reviving_ = false; });
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
    if (now) {
      reviving_ = false;
    } else if (reviving_ && window()->isVisible()) {
      window()->activateWindow();
    }
  });
}

ComboWidget::~ComboWidget() {
  delete list_.data();
}

bool ComboWidget::ListShown() const {
  if (list_) return list_->isVisible();
  return view() && view()->isVisible();
}

void ComboWidget::showPopup() {
  if (!list_) {
    QComboBox::showPopup();
    return;
  }
  // The arrow opens and closes it, as the platform's box does.
  if (list_->isVisible()) {
    hidePopup();
    return;
  }
  if (!isVisible()) return;
  PlaceList();
  const QString text = currentText().trimmed();
  int row = findText(text, Qt::MatchFixedString);
  if (row < 0 && !text.isEmpty()) row = findText(text, Qt::MatchStartsWith);
  // The list takes the screen reader's focus from the box at once, and a reader that hears the
  // list's entry first may never speak the box's own focus (Orca drops a focus event when a newer
  // one waits behind it): the list, a new ancestor of that entry, says whose list it is.
  if (QAccessibleInterface* box = QAccessible::queryAccessibleInterface(this)) {
    list_->setAccessibleName(box->text(QAccessible::Name));
  }
  Highlight(row);
  list_->show();
  list_->raise();
}

void ComboWidget::hidePopup() {
  if (!list_) {
    QComboBox::hidePopup();
    reviving_ = true;
    revive_timer_.start();
    return;
  }
  if (list_) list_->hide();
}

void ComboWidget::PlaceList() {
  QWidget* top = window();
  if (list_->parentWidget() != top) list_->setParent(top);
  list_->setFont(font());
  const int frame = 2 * list_->frameWidth();
  const int row_height = std::max(1, list_->sizeHintForRow(0));
  const int rows = std::clamp(count(), 1, kVisibleRows);
  int height = rows * row_height + frame;
  const int width = std::max(this->width(), list_->sizeHintForColumn(0) + frame +
                                                list_->verticalScrollBar()->sizeHint().width());
  const int x = std::clamp(mapTo(top, QPoint(0, 0)).x(), 0, std::max(0, top->width() - width));
  const QRect below(x, mapTo(top, QPoint(0, this->height())).y(), width, height);
  const QRect above(x, mapTo(top, QPoint(0, 0)).y() - height, width, height);
  const bool fits_below = below.bottom() < top->height();
  const bool fits_above = above.top() >= 0;
  // The list hides what it covers, and a click there picks an entry: it opens on the side where it
  // fits whole and covers fewer of the window's other controls. Where both sides cover as many it
  // opens below if that covers none, else above: what follows the box (the next row of a grid, the
  // next field) is what the user goes on to. Where it fits on neither side, as much as fits below.
  QRect at = below;
  if (fits_below && fits_above) {
    const int under_below = ControlsUnder(below);
    if (under_below > 0 && ControlsUnder(above) <= under_below) at = above;
  } else if (fits_above) {
    at = above;
  } else if (!fits_below) {
    at.setHeight(std::max(row_height + frame, top->height() - below.y()));
  }
  list_->setGeometry(at);
}

int ComboWidget::ControlsUnder(const QRect& area) const {
  QWidget* top = window();
  int covered = 0;
  for (const QWidget* control : top->findChildren<QWidget*>()) {
    if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(top) ||
        IsPartOf(control, this) || IsPartOf(control, list_)) {
      continue;
    }
    if (QRect(control->mapTo(top, QPoint(0, 0)), control->size()).intersects(area)) ++covered;
  }
  return covered;
}

void ComboWidget::Highlight(int row) {
  if (row < 0 || row >= count()) {
    list_->clearSelection();
    list_->setCurrentIndex(QModelIndex());
    return;
  }
  const QModelIndex at = model()->index(row, modelColumn(), rootModelIndex());
  list_->setCurrentIndex(at);
  list_->scrollTo(at);
}

void ComboWidget::Choose(int row) {
  if (row < 0 || row >= count()) return;
  setCurrentIndex(row);
  lineEdit()->selectAll();
  if (chosen_) chosen_();
}

void ComboWidget::FollowTypedText(const QString& text) {
  if (!ListShown()) return;
  const QString typed = text.trimmed();
  Highlight(typed.isEmpty() ? -1 : findText(typed, Qt::MatchStartsWith));
}

// From the entry the field shows: a stale choice (one made earlier, or none at all while the field
// holds the program's text) would step from somewhere the user cannot see.
bool ComboWidget::StepChoice(int key) {
  if (count() == 0) return true;
  int from = lineEdit() ? findText(lineEdit()->text().trimmed(), Qt::MatchFixedString) : -1;
  if (!lineEdit()) from = currentIndex();
  if (from < 0 && list_ && list_->isVisible() && list_->currentIndex().isValid()) {
    from = list_->currentIndex().row();
  }
  const int page = kVisibleRows - 1;
  int to = 0;
  if (key == Qt::Key_Up) {
    to = from < 0 ? count() - 1 : from - 1;
  } else if (key == Qt::Key_Down) {
    to = from + 1;
  } else if (key == Qt::Key_PageUp) {
    to = from < 0 ? 0 : from - page;
  } else if (key == Qt::Key_PageDown) {
    to = from < 0 ? page : from + page;
  } else {
    return false;
  }
  to = std::clamp(to, 0, count() - 1);
  if (to == from) return true;
  if (list_) Highlight(to);
  Choose(to);
  return true;
}

void ComboWidget::HighlightChoice() {
  if (list_ && list_->isVisible()) Highlight(currentIndex());
}

// The box's window procedure takes the key (and steps with StepChoice unless the program's
// procedure steps itself); a box without a window steps at once.
bool ComboWidget::PassStepKey(int key) {
  WPARAM code = 0;
  switch (key) {
    case Qt::Key_Up:
      code = VK_UP;
      break;
    case Qt::Key_Down:
      code = VK_DOWN;
      break;
    case Qt::Key_PageUp:
      code = VK_PRIOR;
      break;
    case Qt::Key_PageDown:
      code = VK_NEXT;
      break;
    default:
      return false;
  }
  HWND self = WindowOf(this);
  if (!self || !CallWindow(self, WM_KEYDOWN, code, 1, nullptr)) StepChoice(key);
  return true;
}

void ComboWidget::wheelEvent(QWheelEvent* event) {
  if (!list_) {
    QComboBox::wheelEvent(event);
    return;
  }
  event->accept();
  if (!isEnabled()) return;
  wheel_turn_ += event->angleDelta().y();
  HWND self = WindowOf(this);
  while (std::abs(wheel_turn_) >= WHEEL_DELTA) {
    const int notch = wheel_turn_ > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
    wheel_turn_ -= notch;
    // Turned away from the user (a positive turn) goes up the list, as a scroll would.
    if (!self ||
        !CallWindow(self, WM_MOUSEWHEEL,
                    MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(notch))), 0, nullptr)) {
      StepChoice(notch > 0 ? Qt::Key_Up : Qt::Key_Down);
    }
  }
}

void ComboWidget::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  const int key = event->key();
  if (!list_) {
    // Without a field the box's own keys choose; Enter and Escape are the dialog's.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && !ListShown()) {
      event->ignore();
      return;
    }
    QComboBox::keyPressEvent(event);
    return;
  }
  if (key == Qt::Key_F4 || (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
    showPopup();
    return;
  }
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      PassStepKey(key);
      return;
    case Qt::Key_Escape:
      if (list_->isVisible()) {
        hidePopup();
        return;
      }
      event->ignore();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The field holds what the user typed or chose: the dialog takes it from there.
      if (list_->isVisible()) hidePopup();
      event->ignore();
      return;
    default:
      QComboBox::keyPressEvent(event);
  }
}

void ComboWidget::hideEvent(QHideEvent* event) {
  if (list_ && list_->isVisible()) hidePopup();
  QComboBox::hideEvent(event);
}

void ComboWidget::moveEvent(QMoveEvent* event) {
  if (list_ && list_->isVisible()) PlaceList();
  QComboBox::moveEvent(event);
}

void ComboWidget::resizeEvent(QResizeEvent* event) {
  if (list_ && list_->isVisible()) PlaceList();
  QComboBox::resizeEvent(event);
}

// While the list is open, a press anywhere but on the list or the box's arrow closes it, as a
// click outside a pop-up would (a press into the field too); the press itself goes on to where it
// was made.
//
// A press in the box's window outside the box ends the editing there, as the user expects of a
// click elsewhere: where what was pressed takes no focus from a click (the background, a heading,
// the screen's bars and soft keys), the box gives its focus to its dialog, so that the program
// hears the focus leave (and stores what was typed) before the press does its own work (a soft
// key's menu opens on the press). Where the press takes the focus, Qt has already moved it.
void ComboWidget::OnPress(QWidget* pressed) {
  if (!list_ || IsPartOf(pressed, list_)) return;
  if (list_->isVisible() && pressed != this) hidePopup();
  if (IsPartOf(pressed, this) || pressed->window() != window() || !parentWidget() ||
      !IsPartOf(QApplication::focusWidget(), this)) {
    return;
  }
  parentWidget()->setFocus(Qt::MouseFocusReason);
}

bool ComboWidget::PressWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
    box_->OnPress(static_cast<QWidget*>(watched));
  }
  return false;
}

}  // namespace alvora
