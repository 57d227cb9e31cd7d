// SPDX-License-Identifier: GPL-3.0-or-later
// The text a screen reader reads of an edit field and of a drop-down list's shown item.
//
// Qt's own interface of a line edit answers a question for the attributes at an offset with an
// empty run (start = end = offset). A screen reader that splits a line into runs of one language
// then reads each field one character short ("10" as "1", "300" as "30"). Ours tells one run of
// no attributes over the whole text, and answers the rest as Qt's does: the text and caret as the
// field holds them, the selection, the character boxes.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include "platform/window/accessible_internal.h"

namespace alvora {
namespace {

class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit LineEditAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {
    addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    addControllingSignal(QStringLiteral("returnPressed()"));
  }
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
  bool Shown() const { return Edit()->echoMode() == QLineEdit::Normal; }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    QString str;
    if (t == QAccessible::Value) {
      if (Shown()) {
        str = Edit()->text();
      } else if (Edit()->echoMode() != QLineEdit::NoEcho) {
        str = QString(Edit()->text().size(), QLatin1Char('*'));
      }
    }
    if (str.isEmpty()) str = QAccessibleWidget::text(t);
    if (str.isEmpty() && t == QAccessible::Description) str = Edit()->placeholderText();
    return str;
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t != QAccessible::Value) {
      QAccessibleWidget::setText(t, text);
      return;
    }
    QString fixed = text;
    if (Edit()->validator()) {
      int pos = 0;
      Edit()->validator()->fixup(fixed);
      if (Edit()->validator()->validate(fixed, pos) != QValidator::Acceptable) return;
    }
    Edit()->setText(fixed);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (Edit()->isReadOnly()) {
      s.readOnly = true;
    } else {
      s.editable = true;
    }
    if (Edit()->echoMode() != QLineEdit::Normal) s.passwordEdit = true;
    s.selectableText = true;
    return s;
  }

  // The selection.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !Edit()->hasSelectedText()) return;
    *start = Edit()->selectionStart();
    *end = *start + static_cast<int>(Edit()->selectedText().size());
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) Edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    Edit()->setSelection(start, end - start);
  }

  // The caret.
  int cursorPosition() const override { return Edit()->cursorPosition(); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }

  // The text.
  QString text(int start, int end) const override {
    if (start > end || !Shown()) return QString();
    return Edit()->text().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    if (!Shown()) return Hidden(start, end);
    if (offset == -2) offset = cursorPosition();
    return QAccessibleTextInterface::textBeforeOffset(offset, boundary, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    if (!Shown()) return Hidden(start, end);
    if (offset == -2) offset = cursorPosition();
    return QAccessibleTextInterface::textAfterOffset(offset, boundary, start, end);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    if (!Shown()) return Hidden(start, end);
    if (offset == -2) offset = cursorPosition();
    return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
  }
  // One run of no attributes over the whole text.
  QString attributes(int offset, int* start, int* end) const override {
    const int count = characterCount();
    if (offset < 0 || offset > count) {
      *start = *end = -1;
      return QString();
    }
    *start = 0;
    *end = count;
    return QString();
  }

  // Character boxes: where the caret stands before and after the character, as the field lays
  // its text out (alignment and scrolling included).
  QRect characterRect(int offset) const override {
    const int count = characterCount();
    if (offset < 0 || offset >= count) return QRect();
    const QRect inside = Edit()->contentsRect();
    const int left = EdgeOf(offset, inside);
    const int right = EdgeOf(offset + 1, inside);
    const int height = Edit()->fontMetrics().height();
    QRect box(qMin(left, right), inside.center().y() - height / 2, qAbs(right - left), height);
    box.moveTopLeft(Edit()->mapToGlobal(box.topLeft()));
    return box;
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int end) override {
    Edit()->setCursorPosition(end);
    Edit()->setCursorPosition(start);
  }

  // Editing.
  void deleteText(int start, int end) override {
    Edit()->setText(Edit()->text().remove(start, end - start));
  }
  void insertText(int offset, const QString& text) override {
    Edit()->setText(Edit()->text().insert(offset, text));
  }
  void replaceText(int start, int end, const QString& text) override {
    Edit()->setText(Edit()->text().replace(start, end - start, text));
  }

 private:
  static QString Hidden(int* start, int* end) {
    *start = *end = -1;
    return QString();
  }
  // The x at which the caret would stand before the character at offset: the first point along
  // the field whose nearest caret position is past it, less half a character.
  int EdgeOf(int offset, const QRect& inside) const {
    const int y = inside.center().y();
    int low = inside.left(), high = inside.right() + 1;
    const bool reversed = Edit()->layoutDirection() == Qt::RightToLeft;
    while (low < high) {
      const int mid = (low + high) / 2;
      const int at = Edit()->cursorPositionAt(QPoint(mid, y));
      if (reversed ? at < offset : at >= offset) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    return low;
  }
};

// A drop-down list (not editable) shows its current item as a line of text, highlighted while it
// has the focus: its text is the value a screen reader reads when it asks the box for its text.
class DropDownText : public QAccessibleTextInterface {
 public:
  explicit DropDownText(QComboBox* combo) : combo_(combo) {}
  QString Shown() const { return combo_ ? combo_->currentText() : QString(); }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && selectionCount() == 1) *end = characterCount();
  }
  int selectionCount() const override {
    return combo_ && combo_->hasFocus() && !Shown().isEmpty() ? 1 : 0;
  }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    if (start > end) return QString();
    return Shown().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }
  QRect characterRect(int) const override { return QRect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    if (offset < 0 || offset > characterCount()) {
      *start = *end = -1;
    } else {
      *start = 0;
      *end = characterCount();
    }
    return QString();
  }

 private:
  QPointer<QComboBox> combo_;
};

}  // namespace

QAccessibleInterface* MakeLineEditAccessible(QLineEdit* edit) {
  return new LineEditAccessible(edit);
}

QAccessibleTextInterface* MakeDropDownText(QComboBox* combo) {
  return new DropDownText(combo);
}

void AccessibleDropDownChanged(QComboBox* combo) {
  if (!QAccessible::isActive() || combo->isEditable()) return;
  // Announced as the box's new text: a screen reader says the item a key or the wheel chose.
  QAccessibleTextInsertEvent inserted(combo, 0, combo->currentText());
  QAccessible::updateAccessibility(&inserted);
}

}  // namespace alvora
