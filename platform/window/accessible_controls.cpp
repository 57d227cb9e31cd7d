// SPDX-License-Identifier: GPL-3.0-or-later
// The accessible interfaces of the window classes whose Qt widgets say too little on their own:
// dialogs and other plain windows, owner-drawn buttons, static texts, combo boxes; and the tie
// of a field to the static text that labels it. Check boxes, push buttons and edits keep Qt's
// interfaces, which read the names the program annotates and the labels tied here.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <memory>
#include <mutex>

#include "platform/window/accessibility.h"
#include "platform/window/accessible_internal.h"
#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window.h"
#include "platform/window/window_widget.h"

namespace alvora {

// The owner-drawn list box's interface (accessible_list.cpp).
QAccessibleInterface* MakeListAccessible(QWidget* list);

namespace {

const QString kPress = QAccessibleActionInterface::pressAction();
// A combo box whose change of item is already announced.
const char kTellsItem[] = "alvoraTellsItem";

QString ClassOf(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  return QString::fromUtf16(name);
}

bool IsTextStatic(HWND window) {
  if (ClassOf(window).compare(QString::fromUtf16(WC_STATICW), Qt::CaseInsensitive) != 0)
    return false;
  const DWORD kind = StyleOf(window) & SS_TYPEMASK;
  return kind != SS_ICON && kind != SS_BITMAP;
}

// A field the program did not name is labelled by the static text right before it among its
// siblings, as a dialog template puts a label before its field. Qt's interfaces then take the
// name from the label (its buddy) and tell the relation.
void TieLabel(QWidget* field, HWND window) {
  HWND before = GetWindow(window, GW_HWNDPREV);
  if (!before || !IsTextStatic(before)) return;
  auto* label = qobject_cast<QLabel*>(WidgetOf(before));
  if (!label || label->buddy()) return;
  label->setBuddy(field);
  // A combo box's edit field, which has the keyboard, says the label too.
  if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit()) {
    if (combo->lineEdit()->accessibleName().isEmpty())
      combo->lineEdit()->setAccessibleName(label->text().remove(QRegularExpression("&(?!&)")));
  }
}

// The window text, without the ampersand that marks a mnemonic.
QString PlainTitle(HWND window) {
  QString text = TitleOf(window);
  text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return text;
}

// A plain window, a dialog above all: named by its caption. The window is looked up at each
// question, as the widget may be asked about while it is being made.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}
  QAccessible::Role role() const override {
    HWND window = WindowOf(widget());
    if (window && ClassOf(window) == QLatin1String("Dialog")) return QAccessible::Dialog;
    return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
  }
  QString text(QAccessible::Text t) const override {
    HWND window = WindowOf(widget());
    if (t == QAccessible::Name && window && widget()->accessibleName().isEmpty())
      return PlainTitle(window);
    return QAccessibleWidget::text(t);
  }
};

// An owner-drawn button: what it shows is painted, so its name is the program's annotation (or
// its window text); pressing it is the click its parent hears.
class OwnerDrawnAccessible : public QAccessibleWidget {
 public:
  explicit OwnerDrawnAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
  QString text(QAccessible::Text t) const override {
    HWND window = WindowOf(widget());
    if (t == QAccessible::Name && window && widget()->accessibleName().isEmpty())
      return PlainTitle(window);
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (auto* button = qobject_cast<QAbstractButton*>(widget())) s.pressed = button->isDown();
    return s;
  }
  QStringList actionNames() const override {
    return widget()->isEnabled() ? QStringList{kPress} + QAccessibleWidget::actionNames()
                                 : QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == kPress && widget()->isEnabled()) {
      if (auto* button = qobject_cast<QAbstractButton*>(widget())) button->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// A static text, a picture, or with the program's ROLE_SYSTEM_LINK a link that a screen reader
// can follow.
class StaticAccessible : public QAccessibleWidget {
 public:
  explicit StaticAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QLabel* Label() const { return static_cast<QLabel*>(widget()); }
  bool IsLink() const {
    HWND window = WindowOf(widget());
    return window && RoleAnnotation(window) == ROLE_SYSTEM_LINK;
  }
  QAccessible::Role role() const override {
    if (IsLink()) return QAccessible::Link;
    if (Label()->text().isEmpty() && !Label()->pixmap().isNull()) return QAccessible::Graphic;
    return QAccessible::StaticText;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      QString text = PlainText(Label());
      // A value shown after its caption ("Author:" then the name) says both, as a reader of the
      // dialog sees them side by side.
      if (const QString caption = CaptionBefore(); !caption.isEmpty() && !IsLink())
        text = caption + QLatin1Char(' ') + text;
      return text;
    }
    return QAccessibleWidget::text(t);
  }
  // The text of the static text right before this one among its siblings when it is a caption
  // (ends with a colon) of no field, and this one is a plain text that is no caption itself.
  QString CaptionBefore() const {
    HWND window = WindowOf(widget());
    if (!window || !IsTextStatic(window)) return QString();
    const QString own = PlainText(Label());
    if (own.isEmpty() || own.endsWith(QLatin1Char(':'))) return QString();
    HWND before = GetWindow(window, GW_HWNDPREV);
    if (!before || !IsTextStatic(before)) return QString();
    auto* caption = qobject_cast<QLabel*>(WidgetOf(before));
    if (!caption || caption->buddy() || !caption->isVisible()) return QString();
    const QString text = PlainText(caption).trimmed();
    return text.endsWith(QLatin1Char(':')) ? text : QString();
  }
  static QString PlainText(const QLabel* label) {
    QString text = label->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (IsLink()) s.linked = true;
    return s;
  }
  QStringList actionNames() const override {
    return IsLink() ? QStringList{kPress} : QStringList{};
  }
  void doAction(const QString& action) override {
    if (action == kPress && IsLink()) NotifyParent(WindowOf(widget()), STN_CLICKED);
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> found;
    if (Label()->buddy() && (match & QAccessible::Labelled)) {
      if (QAccessibleInterface* field = QAccessible::queryAccessibleInterface(Label()->buddy()))
        found.append({field, QAccessible::Labelled});
    }
    return found;
  }
};

// A combo box named by its annotation or its label, not by its text (the text is its value),
// with its list and, when it has one, its edit field as children.
class ComboAccessible : public QAccessibleWidget {
 public:
  explicit ComboAccessible(QComboBox* combo)
      : QAccessibleWidget(combo, QAccessible::ComboBox), shown_(MakeDropDownText(combo)) {}
  QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }

  // A drop-down list tells its current item as its text (an editable box has its edit field).
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface && !Combo()->isEditable()) return shown_.get();
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return Combo()->isEditable() ? Combo()->lineEdit()->text() : Combo()->currentText();
    }
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return Combo()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Combo()->view());
    if (index == 1 && Combo()->isEditable())
      return QAccessible::queryAccessibleInterface(Combo()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == Combo()->view()) return 0;
    if (Combo()->isEditable() && child->object() == Combo()->lineEdit()) return 1;
    return -1;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = Combo()->view()->isVisible();
    s.editable = Combo()->isEditable();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{QAccessibleActionInterface::showMenuAction(), kPress} +
           QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == kPress || action == QAccessibleActionInterface::showMenuAction()) {
      if (Combo()->view()->isVisible()) {
        Combo()->hidePopup();
      } else {
        Combo()->showPopup();
      }
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  std::unique_ptr<QAccessibleTextInterface> shown_;
};

// Chosen by the widget's kind alone: Qt may ask about a widget before it knows its window.
QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  // The platform's own parts around a window.
  if (widget->objectName() == QLatin1String("screenFrame"))
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (widget->objectName() == QLatin1String("menuBar"))
    return new QAccessibleWidget(widget, QAccessible::ToolBar);
  if (dynamic_cast<OwnerDrawn*>(widget)) {
    if (qobject_cast<QAbstractButton*>(widget)) return new OwnerDrawnAccessible(widget);
    return MakeListAccessible(widget);
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return new ComboAccessible(combo);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return MakeLineEditAccessible(edit);
  if (auto* label = qobject_cast<QLabel*>(widget)) return new StaticAccessible(label);
  // Plain windows (a dialog above all); Qt's check boxes, push buttons, edits and lists keep
  // Qt's interfaces.
  if (class_name == QLatin1String("QWidget")) return new WindowAccessible(widget);
  return nullptr;
}

}  // namespace

void AccessibleWindowKnown(QWidget* widget) {
  HWND window = WindowOf(widget);
  if (!window) return;
  const QString kind = ClassOf(window);
  for (LPCWSTR field : {WC_EDITW, WC_COMBOBOXW, WC_LISTBOXW}) {
    if (kind.compare(QString::fromUtf16(field), Qt::CaseInsensitive) == 0) TieLabel(widget, window);
  }
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (combo && !combo->property(kTellsItem).toBool()) {
    combo->setProperty(kTellsItem, true);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo] { AccessibleDropDownChanged(combo); });
  }
}

void AccessibleWidgetDestroyed(QWidget* widget) {
  // Qt deletes the widget only when its loop gets round to it, which a modal loop of the program
  // may put off until it ends; hidden until then, the widget would still be a child of its parent
  // to a screen reader. Out of its parent it is out of the tree.
  if (widget->parentWidget() && !widget->isWindow()) widget->setParent(nullptr);
}

void InstallAccessibleInterfaces() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(Factory); });
}

}  // namespace alvora
