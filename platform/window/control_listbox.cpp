// SPDX-License-Identifier: GPL-3.0-or-later
// List boxes: a plain one over QListWidget, and an owner-drawn one (LBS_OWNERDRAWFIXED) of our
// own that keeps its items and hands each visible one to its parent's WM_DRAWITEM.
#include <QAbstractScrollArea>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/object.h"
#include "platform/window/accessible_internal.h"
#include "platform/window/controls.h"
#include "platform/window/controls_internal.h"
#include "platform/window/device_pixels.h"
#include "platform/window/list_items.h"
#include "platform/window/message.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace alvora {
namespace {

constexpr int kDataRole = Qt::UserRole;

class PlainItems : public Items {
 public:
  explicit PlainItems(QListWidget* list) : list_(list) {}
  int Count() const override { return list_->count(); }
  QString Text(int index) const override { return list_->item(index)->text(); }
  void Insert(int index, const QString& text) override { list_->insertItem(index, text); }
  // Removing the chosen item leaves no choice, where Qt would move it to a neighbour.
  void Remove(int index) override {
    const bool chosen = list_->currentRow() == index;
    delete list_->takeItem(index);
    if (chosen) SetCurrent(-1);
  }
  void Clear() override { list_->clear(); }
  LPARAM Data(int index) const override {
    return static_cast<LPARAM>(list_->item(index)->data(kDataRole).toLongLong());
  }
  void SetData(int index, LPARAM data) override {
    list_->item(index)->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
  }
  int Current() const override { return list_->currentRow(); }
  void SetCurrent(int index) override {
    list_->setCurrentRow(index);
    if (index < 0) list_->clearSelection();
  }

 private:
  QListWidget* list_;
};

// The owner-drawn list's items in order, in blocks of a few hundred. A folder of 20,000 sounds
// fills the list one sorted insertion at a time, each at a place of its own: in one array every
// insertion moved the half of the list behind it, so filling it grew with the square of its
// length. Here an insertion moves the rest of one block and counts the blocks after it.
struct ListEntry {
  QString text;
  LPARAM data = 0;
};

class ListEntries {
 public:
  size_t Size() const { return size_; }
  ListEntry& At(size_t index) {
    const auto [block, offset] = Locate(index);
    return blocks_[block][offset];
  }
  const ListEntry& At(size_t index) const {
    const auto [block, offset] = Locate(index);
    return blocks_[block][offset];
  }
  // After every item that does not sort after text, as SortedPosition finds it: the block first,
  // by its first item, then the place in it.
  size_t SortedPlace(const QString& text) const {
    const auto sorts_after = [&text](const std::vector<ListEntry>& block) {
      return CompareItemTexts(block.front().text, text) > 0;
    };
    const auto first_after = std::partition_point(
        blocks_.begin(), blocks_.end(), [&](const auto& block) { return !sorts_after(block); });
    if (first_after == blocks_.begin()) return 0;
    const auto block = static_cast<size_t>(first_after - blocks_.begin()) - 1;
    const std::vector<ListEntry>& in = blocks_[block];
    const auto place = std::partition_point(in.begin(), in.end(), [&text](const ListEntry& entry) {
      return CompareItemTexts(entry.text, text) <= 0;
    });
    return starts_[block] + static_cast<size_t>(place - in.begin());
  }

  // index may be Size(): after the last.
  void Insert(size_t index, ListEntry entry) {
    if (blocks_.empty()) {
      blocks_.emplace_back();
      blocks_.back().reserve(reserved_);
      starts_.push_back(0);
    }
    const auto [block, offset] = Locate(index);
    std::vector<ListEntry>& in = blocks_[block];
    in.insert(in.begin() + static_cast<std::ptrdiff_t>(offset), std::move(entry));
    ++size_;
    for (size_t after = block + 1; after < starts_.size(); ++after) ++starts_[after];
    if (in.size() > kMost) Split(block);
  }
  void Erase(size_t index) {
    const auto [block, offset] = Locate(index);
    std::vector<ListEntry>& in = blocks_[block];
    in.erase(in.begin() + static_cast<std::ptrdiff_t>(offset));
    --size_;
    for (size_t after = block + 1; after < starts_.size(); ++after) --starts_[after];
    if (in.empty()) {
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(block));
      starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(block));
    }
  }
  void Clear() {
    blocks_.clear();
    starts_.clear();
    size_ = 0;
  }
  // Room for count more items (LB_INITSTORAGE) in the block that the next ones begin, up to a
  // block's size: a longer list takes blocks as it grows.
  void Reserve(size_t count) {
    reserved_ = std::min(count, kMost + 1);
    if (!blocks_.empty()) {
      std::vector<ListEntry>& last = blocks_.back();
      last.reserve(std::min(last.size() + count, kMost + 1));
    }
  }

 private:
  static constexpr size_t kMost = 512;

  // The block that holds index and the place in it; Size() is the end of the last block.
  std::pair<size_t, size_t> Locate(size_t index) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    const auto block = static_cast<size_t>(after - starts_.begin()) - 1;
    return {block, index - starts_[block]};
  }

  void Split(size_t block) {
    std::vector<ListEntry>& full = blocks_[block];
    const size_t keep = full.size() / 2;
    std::vector<ListEntry> rest;
    rest.reserve(kMost + 1);
    std::move(full.begin() + static_cast<std::ptrdiff_t>(keep), full.end(),
              std::back_inserter(rest));
    full.erase(full.begin() + static_cast<std::ptrdiff_t>(keep), full.end());
    const size_t start = starts_[block] + keep;
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(rest));
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(block) + 1, start);
  }

  std::vector<std::vector<ListEntry>> blocks_;
  std::vector<size_t> starts_;  // the index of each block's first item
  size_t size_ = 0;
  size_t reserved_ = 0;
};

// The widget's font as a font of the drawing layer, in device pixels, as the platform selects the
// control's font into the context it draws in.
HFONT DeviceFontOf(const QWidget* widget) {
  LOGFONTW description{};
  description.lfHeight =
      -std::max(1, ToDevice(QFontInfo(widget->font()).pixelSize(), PixelRatio(widget)));
  description.lfWeight = widget->font().weight();
  description.lfItalic = widget->font().italic() ? 1 : 0;
  const std::u16string family = widget->font().family().toStdU16String();
  std::copy_n(family.begin(), std::min<size_t>(family.size(), LF_FACESIZE - 1),
              description.lfFaceName);
  return CreateFontIndirectW(&description);
}

// The owner-drawn list keeps what its parent drew in an image of its own, in device pixels, as
// the owner-drawn button does: a change of the selection or the focus is drawn over the earlier
// drawing of the items it concerns, and Qt's own repaints copy the image. Anything that moves the
// items (adding, removing, scrolling, a new size) draws the visible items entire, once, at the
// next paint; WM_SETREDRAW FALSE holds even that.
class OwnerDrawnList : public QAbstractScrollArea, public OwnerDrawn {
 public:
  OwnerDrawnList(HWND control, QWidget* parent) : QAbstractScrollArea(parent), control_(control) {
    const DWORD style = StyleOf(control);
    notify_ = (style & LBS_NOTIFY) != 0;
    redraw_ = (style & LBS_NOREDRAW) == 0;
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape((style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    Measure();
  }

  // --- the items, as the list messages change them ---

  int Count() const { return static_cast<int>(items_.Size()); }
  const QString& Text(int index) const { return items_.At(static_cast<size_t>(index)).text; }
  LPARAM Data(int index) const { return items_.At(static_cast<size_t>(index)).data; }
  void SetData(int index, LPARAM word) { items_.At(static_cast<size_t>(index)).data = word; }
  int Current() const { return current_; }
  int SortedPlace(const QString& text) const { return static_cast<int>(items_.SortedPlace(text)); }

  void Insert(int index, const QString& text) {
    items_.Insert(static_cast<size_t>(index), ListEntry{text, 0});
    if (current_ >= index) ++current_;
    Moved();
  }
  void Remove(int index) {
    items_.Erase(static_cast<size_t>(index));
    if (current_ == index) {
      current_ = -1;
    } else if (current_ > index) {
      --current_;
    }
    Moved();
  }
  void Clear() {
    items_.Clear();
    current_ = -1;
    verticalScrollBar()->setValue(0);
    Moved();
  }
  void Reserve(size_t count) { items_.Reserve(count); }

  // The program's choice: drawn as the user's would be, but not told.
  void SetCurrent(int index) { Choose(index, false); }

  int ItemHeight() const { return item_height_; }
  int TopIndex() const { return verticalScrollBar()->value(); }
  void SetTopIndex(int index) { verticalScrollBar()->setValue(index); }
  RECT ItemRect(int index) const {
    const int top = (index - TopIndex()) * item_height_;
    return RECT{0, top, ViewportSize().width(), top + item_height_};
  }

  void SetRedraw(bool on) {
    redraw_ = on;
    if (on && stale_) viewport()->update();
  }

  void DrawAnew() override {
    stale_ = true;
    if (redraw_) viewport()->update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QSize size = ViewportSize();
    if (surface_.size() != size) {
      surface_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
      surface_.fill(palette().color(QPalette::Base));  // what shows while the drawing is held
      stale_ = true;
    }
    if (stale_ && redraw_ && !size.isEmpty()) {
      stale_ = false;
      DrawEntire();
    }
    surface_.setDevicePixelRatio(PixelRatio(this));
    QPainter painter(viewport());
    painter.drawImage(QPoint(0, 0), surface_);
  }

  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollRange();
    stale_ = true;
  }
  void scrollContentsBy(int, int) override { DrawAnew(); }
  void showEvent(QShowEvent* e) override {
    stale_ = true;
    QAbstractScrollArea::showEvent(e);
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange) DrawAnew();
    QAbstractScrollArea::changeEvent(e);
  }

  void focusInEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusInEvent(e);
    FocusNotice();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusOutEvent(e);
    FocusNotice();
  }

  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const int index = ItemAt(e->position().y());
    if (index >= 0) Choose(index, true);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    if (ItemAt(e->position().y()) >= 0 && notify_) NotifyParent(control_, LBN_DBLCLK);
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (items_.Size() == 0) {
      QAbstractScrollArea::keyPressEvent(e);
      return;
    }
    const int page = std::max(1, VisibleItems() - 1);
    const int last = Count() - 1;
    int to = 0;
    switch (e->key()) {
      case Qt::Key_Up:
        to = current_ < 0 ? 0 : current_ - 1;
        break;
      case Qt::Key_Down:
        to = current_ + 1;
        break;
      case Qt::Key_PageUp:
        to = current_ - page;
        break;
      case Qt::Key_PageDown:
        to = current_ < 0 ? page : current_ + page;
        break;
      case Qt::Key_Home:
        to = 0;
        break;
      case Qt::Key_End:
        to = last;
        break;
      default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    Choose(std::clamp(to, 0, last), true);
  }

 private:
  // Asked once, before the list is shown: all items are as high as the parent says.
  void Measure() {
    const int line = std::max(1, ToDevice(QFontMetrics(font()).height(), PixelRatio(this)));
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = static_cast<UINT>(GetDlgCtrlID(control_));
    measure.itemID = 0;
    measure.itemHeight = static_cast<UINT>(line);
    RECT rect{};
    GetWindowRect(control_, &rect);
    measure.itemWidth = static_cast<UINT>(std::max(0L, static_cast<long>(rect.right - rect.left)));
    if (HWND parent = GetParent(control_)) {
      SendMessageW(parent, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
    }
    item_height_ = measure.itemHeight > 0 ? static_cast<int>(measure.itemHeight) : line;
  }

  QSize ViewportSize() const {
    const qreal ratio = PixelRatio(this);
    return QSize(ToDevice(viewport()->width(), ratio), ToDevice(viewport()->height(), ratio));
  }
  // Whole items the viewport shows.
  int VisibleItems() const { return std::max(1, ViewportSize().height() / item_height_); }
  int ItemAt(qreal logical_y) const {
    const int y = static_cast<int>(std::floor(logical_y * PixelRatio(this)));
    const int index = TopIndex() + y / item_height_;
    return y >= 0 && index < Count() ? index : -1;
  }
  bool IsShownWhole(int index) const {
    return index >= TopIndex() && index < TopIndex() + VisibleItems();
  }

  void UpdateScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker quiet(bar);
    bar->setPageStep(VisibleItems());
    bar->setRange(0, std::max(0, Count() - VisibleItems()));
  }

  // The items moved: the scroll range follows, the visible ones are drawn anew at the next paint.
  void Moved() {
    UpdateScrollRange();
    DrawAnew();
  }

  UINT StateOf(int index) const {
    UINT state = 0;
    if (index == current_) {
      state |= ODS_SELECTED;
      if (hasFocus()) state |= ODS_FOCUS;
    }
    if (!isEnabled()) state |= ODS_DISABLED;
    return state;
  }

  // The focus rectangle and the selection move as on the platform: the old item loses its focus,
  // then its selection; the new one gains its selection, then its focus.
  void Choose(int index, bool by_user) {
    if (index < -1 || index >= Count()) index = -1;
    if (index == current_) return;
    const int old = current_;
    const bool focused = hasFocus();
    const bool draws_over = CanDrawOver() && (index < 0 || IsShownWhole(index));
    if (draws_over && old >= 0 && IsShownWhole(old)) {
      if (focused) Draw(old, ODA_FOCUS, ODS_SELECTED);
      Draw(old, ODA_SELECT, 0);
    }
    current_ = index;
    if (draws_over && index >= 0) {
      Draw(index, ODA_SELECT, ODS_SELECTED);
      if (focused) Draw(index, ODA_FOCUS, ODS_SELECTED | ODS_FOCUS);
    }
    if (index >= 0 && !IsShownWhole(index)) {
      // Brought into view, drawn entire there.
      SetTopIndex(index < TopIndex() ? index : index - VisibleItems() + 1);
    }
    viewport()->update();
    AccessibleListCurrentChanged(this);
    if (by_user && notify_) NotifyParent(control_, LBN_SELCHANGE);
  }

  void FocusNotice() {
    if (current_ >= 0 && CanDrawOver() && IsShownWhole(current_)) {
      Draw(current_, ODA_FOCUS, StateOf(current_));
      viewport()->update();
    }
    if (hasFocus()) AccessibleListCurrentChanged(this);
  }

  // A notice can be drawn over what is there only when what is there is up to date.
  bool CanDrawOver() const { return !stale_ && redraw_ && !surface_.isNull() && isVisible(); }

  void DrawEntire() {
    HWND parent = GetParent(control_);
    QColor back = palette().color(QPalette::Base);
    QColor ink = palette().color(QPalette::Text);
    back_ = back;
    ink_ = ink;
    if (parent) {
      HDC dc = MakeContext(QRect());
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORLISTBOX,
                                                         reinterpret_cast<WPARAM>(dc),
                                                         reinterpret_cast<LPARAM>(control_)));
      if (QColor answer = BrushColour(brush); answer.isValid()) {
        back = answer;
        ink = ColourToQColor(GetTextColor(dc));
      }
      DeleteDeviceContext(dc);
    }
    back_ = back;
    ink_ = ink;
    surface_.fill(back);
    const int shown = (surface_.height() + item_height_ - 1) / item_height_;  // a part counts
    const int end = std::min(Count(), TopIndex() + shown);
    for (int index = TopIndex(); index < end; ++index) {
      Draw(index, ODA_DRAWENTIRE, StateOf(index));
    }
  }

  HDC MakeContext(QRect clip) {
    surface_.setDevicePixelRatio(1.0);
    RECT screen{};
    GetClientRect(RootOf(control_), &screen);
    HDC dc = CreateDeviceContext(&surface_, static_cast<int>(std::lround(96 * PixelRatio(this))),
                                 QSize(screen.right, screen.bottom), clip);
    // An item's context starts in the list's colours (the parent's answer to WM_CTLCOLORLISTBOX,
    // else the palette's), as the platform's does: an item its owner draws opaque without
    // choosing colours (an unselected one) sits on the list's ground, also on a dark desktop.
    SetBkColor(dc, RGB(back_.red(), back_.green(), back_.blue()));
    SetTextColor(dc, RGB(ink_.red(), ink_.green(), ink_.blue()));
    return dc;
  }

  // One WM_DRAWITEM, clipped to the item's rectangle as the platform clips it.
  void Draw(int index, UINT action, UINT state) {
    HWND parent = GetParent(control_);
    if (!parent) return;
    const RECT rect = ItemRect(index);
    HDC dc = MakeContext(QRect(rect.left, rect.top, rect.right - rect.left, item_height_));
    HFONT own_font = DeviceFontOf(this);
    SelectObject(dc, own_font);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(control_));
    item.itemID = static_cast<UINT>(index);
    item.itemAction = action;
    item.itemState = state | (isEnabled() ? 0 : ODS_DISABLED);
    item.hwndItem = control_;
    item.hDC = dc;
    item.rcItem = rect;
    item.itemData = static_cast<ULONG_PTR>(Data(index));
    SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    DeleteDeviceContext(dc);
    DeleteObject(own_font);
  }

  HWND control_;
  ListEntries items_;
  int current_ = -1;
  int item_height_ = 16;
  bool notify_ = false;
  bool redraw_ = true;
  bool stale_ = true;
  QImage surface_;
  QColor back_{Qt::white};  // the list's colours as the last entire drawing found them
  QColor ink_{Qt::black};
};

class OwnerDrawnItems : public Items {
 public:
  explicit OwnerDrawnItems(OwnerDrawnList* list) : list_(list) {}
  int Count() const override { return list_->Count(); }
  QString Text(int index) const override { return list_->Text(index); }
  void Insert(int index, const QString& text) override { list_->Insert(index, text); }
  void Remove(int index) override { list_->Remove(index); }
  void Clear() override { list_->Clear(); }
  LPARAM Data(int index) const override { return list_->Data(index); }
  void SetData(int index, LPARAM data) override { list_->SetData(index, data); }
  int Current() const override { return list_->Current(); }
  void SetCurrent(int index) override { list_->SetCurrent(index); }
  int SortedPlace(const QString& text) const override { return list_->SortedPlace(text); }

 private:
  OwnerDrawnList* list_;
};

// The list box messages beyond the shared ones, for either kind.
LRESULT OwnerDrawnMessage(OwnerDrawnList* list, UINT message, WPARAM wParam, LPARAM lParam,
                          bool* handled) {
  *handled = true;
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
    case LB_INITSTORAGE:
      list->Reserve(wParam);
      return static_cast<LRESULT>(list->Count()) + static_cast<LRESULT>(wParam);
    case LB_GETTOPINDEX:
      return list->TopIndex();
    case LB_SETTOPINDEX:
      if (index < 0 || (index >= list->Count() && list->Count() > 0)) return LB_ERR;
      list->SetTopIndex(index);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      return list->ItemHeight();
    case LB_GETITEMRECT:
      if (index < 0 || index >= list->Count() || !lParam) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = list->ItemRect(index);
      return LB_OKAY;
    case WM_SETREDRAW:
      list->SetRedraw(wParam != 0);
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

LRESULT PlainMessage(QListWidget* list, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  const bool in_range = index >= 0 && index < list->count();
  const qreal ratio = PixelRatio(list);
  switch (message) {
    case LB_INITSTORAGE:
      return static_cast<LRESULT>(list->count()) + static_cast<LRESULT>(wParam);
    case LB_GETTOPINDEX: {
      const QModelIndex top = list->indexAt(QPoint(1, 1));
      return top.isValid() ? top.row() : 0;
    }
    case LB_SETTOPINDEX:
      if (!in_range) return list->count() == 0 && index == 0 ? LB_OKAY : LB_ERR;
      list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
      return LB_OKAY;
    case LB_GETITEMHEIGHT: {
      const int row = list->count() > 0 ? list->sizeHintForRow(0) : 0;
      return ToDevice(row > 0 ? row : QFontMetrics(list->font()).height(), ratio);
    }
    case LB_GETITEMRECT:
      if (!in_range || !lParam) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) =
          ToDeviceRect(list->visualItemRect(list->item(index)), ratio);
      return LB_OKAY;
    case WM_SETREDRAW:
      list->setUpdatesEnabled(wParam != 0);
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

}  // namespace

QWidget* MakeListBox(HWND control, QWidget* parent) {
  const DWORD style = StyleOf(control);
  const bool notify = (style & LBS_NOTIFY) != 0;
  if (style & LBS_OWNERDRAWFIXED) return new OwnerDrawnList(control, parent);
  auto* list = new QListWidget(parent);
  AskParentForColours(list, control, WM_CTLCOLORLISTBOX);
  if (notify) {
    // Only what the user does is told: the messages run with the signals blocked.
    QObject::connect(list, &QListWidget::currentRowChanged, list,
                     [control] { NotifyParent(control, LBN_SELCHANGE); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                     [control] { NotifyParent(control, LBN_DBLCLK); });
  }
  return list;
}

LRESULT CALLBACK ListBoxProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* widget = ControlWidgetOf(control);
  const bool sorted = (StyleOf(control) & LBS_SORT) != 0;
  LRESULT result = 0;
  bool handled = false;
  if (auto* drawn = dynamic_cast<OwnerDrawnList*>(widget)) {
    OwnerDrawnItems items(drawn);
    if (ListMessage(items, kListBoxMessages, sorted, message, wParam, lParam, &result)) {
      return result;
    }
    result = OwnerDrawnMessage(drawn, message, wParam, lParam, &handled);
    if (handled) return result;
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    const QSignalBlocker quiet(list);
    PlainItems items(list);
    if (ListMessage(items, kListBoxMessages, sorted, message, wParam, lParam, &result)) {
      return result;
    }
    result = PlainMessage(list, message, wParam, lParam, &handled);
    if (handled) return result;
  } else if (message >= LB_ADDSTRING && message <= 0x01AF) {
    return LB_ERR;
  }
  return DefWindowProcW(control, message, wParam, lParam);
}

}  // namespace alvora
