// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ThumbButtonGroup.h"

#include "sites/VisibleText.h"
#include "ui/ThumbButtonAccessible.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <qdrawutil.h>
#include <unordered_set>

namespace {

// Qt's timer behind the auto-scroll of a drag. Start replaces the tick and restarts the repeating
// timer at the new interval. Stop halts it and drops the tick, so the captured group is no longer
// called.
class TQtAutoScrollTimer : public IKvAutoScrollTimer {
public:
  TQtAutoScrollTimer() {
    // A timeout that finds no tick, after Stop, does nothing.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (tick_)
        tick_();
    });
  }
  void Start(int intervalMs, std::function<void()> tick) override {
    tick_ = std::move(tick);
    timer_.start(intervalMs);
  }
  void Stop() override {
    timer_.stop();
    tick_ = nullptr;
  }

private:
  QTimer timer_;
  std::function<void()> tick_;
};

// Tells of the buttons that before shows and after does not, while they are still there.
void TellButtonsGoing(TKvThumbButtonGroupAccessible &accessible, const std::vector<quint64> &before,
                      const std::vector<quint64> &after) {
  // Walks before from its end, so each position reported is still right for the buttons in front
  // of it. For example, before A,B,C and after B reports C at 2, then A at 0.
  const std::unordered_set<quint64> staying(after.begin(), after.end());
  for (auto position = before.size(); position-- > 0;)
    if (!staying.contains(before[position]))
      accessible.ButtonRemoving(static_cast<int>(position));
}

// Tells of the buttons that after shows and before did not, once they are there, and of a new
// order of those that stayed.
void TellButtonsComing(TKvThumbButtonGroupAccessible &accessible,
                       const std::vector<quint64> &before, const std::vector<quint64> &after) {
  // Insertions are reported in rising order of their final positions. The sites on both sides are
  // compared in their relative order, and one notice of a move goes out when it differs. For
  // example, before A,B and after B,A,C reports C inserted at 2, then a move, because A,B became
  // B,A.
  const std::unordered_set<quint64> were(before.begin(), before.end());
  const std::unordered_set<quint64> are(after.begin(), after.end());
  std::vector<quint64> stayedBefore, stayedAfter;
  for (const quint64 id : before)
    if (are.contains(id))
      stayedBefore.push_back(id);
  for (std::size_t position = 0; position < after.size(); ++position) {
    if (were.contains(after[position]))
      stayedAfter.push_back(after[position]);
    else
      accessible.ButtonInserted(static_cast<int>(position));
  }
  if (stayedBefore != stayedAfter)
    accessible.ButtonsMoved();
}

// A button's picture stands 4 pixels in from its left edge and is 16 pixels square. Its caption
// starts 2 pixels after it, so 22 pixels in.
constexpr int ImageLeft = 4;
constexpr int ImageSize = 16;
constexpr int CaptionGap = 2;

} // namespace

// The group starts with Qt's timer for auto-scrolling. SetAutoScrollTimer can replace it.
TKvThumbButtonGroup::TKvThumbButtonGroup(QWidget *parent)
    : QWidget(parent), scrollBar_(new QScrollBar(Qt::Vertical, this)),
      scrollTimer_(std::make_unique<TQtAutoScrollTimer>()) {
  InstallThumbButtonAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setToolTip(QStringLiteral("Recently used URLs"));
  scrollBar_->setObjectName(QStringLiteral("scrollBar"));
  // The bar never takes the focus, so the arrow keys stay with the row.
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  // The bar's value is the top row, so one step scrolls one row.
  scrollBar_->setSingleStep(1);
  scrollBar_->hide();
  // Scrolling moves buttons under a still pointer. The hover is worked out again, but not during a
  // drag, which shows none.
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this] {
    SetHover(underMouse() && !dragging_ ? ButtonAt(pointer_) : -1);
    update();
  });
  Relayout();
}

TKvThumbButtonGroup::~TKvThumbButtonGroup() {
  // The rest of the destruction sees a plain widget: assistive technology asking then gets a plain
  // widget's interface, never the buttons of a row that is gone.
  if (TKvThumbButtonGroupAccessible *accessible = Accessible())
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
}

// The interval is reset to zero after the old timer stops. Without that, UpdateAutoScroll would
// see no change during a drag and never start the new timer.
void TKvThumbButtonGroup::SetAutoScrollTimer(std::unique_ptr<IKvAutoScrollTimer> timer) {
  if (scrollTimer_)
    scrollTimer_->Stop();
  scrollInterval_ = 0;
  scrollTimer_ = std::move(timer);
  UpdateAutoScroll();
}

// Every button is painted with the first image only. An empty list paints no picture.
void TKvThumbButtonGroup::SetImages(QList<QIcon> images) {
  images_ = std::move(images);
  update();
}

// The row reads the caller's vector through this pointer on every paint and lookup; the vector is
// not copied.
void TKvThumbButtonGroup::SetSites(const std::vector<TKvSite> *sites) {
  sites_ = sites;
  SitesLoaded();
}

// Rebuilds the row from scratch. Any press or drag ends, narrowing is decided again, and every
// button is reported to assistive technology as inserted.
void TKvThumbButtonGroup::SitesLoaded() {
  EndPress();
  narrowed_ = ShouldNarrow();
  shown_ = NarrowedSites();
  hiddenFocus_ = 0;
  focus_ = Count() > 0 ? 0 : -1; // the mark is on some button whenever there is one
  Relayout();
  if (TKvThumbButtonGroupAccessible *accessible = Accessible())
    for (int position = 0; position < Count(); ++position)
      accessible->ButtonInserted(position);
}

// position is the new site's place in the list. When narrowed, the shown positions at or after it
// move up by one. They then still name the same sites, and Renarrow decides whether the new one
// matches.
void TKvThumbButtonGroup::SiteAdded(int32_t position) {
  EndPress();
  if (narrowed_) {
    for (int &site : shown_)
      if (site >= position)
        ++site;
    Renarrow();
    return;
  }
  // The mark stays on the same site: with the mark on 2, a site added at 1 puts it on 3. A row
  // that had none gets it on the first button.
  if (focus_ < 0)
    focus_ = 0;
  else if (focus_ >= position)
    ++focus_;
  Relayout();
  if (TKvThumbButtonGroupAccessible *accessible = Accessible())
    accessible->ButtonInserted(position);
  // One more site can make a filtered list outgrow the buttons in view, and then the row narrows.
  if (ShouldNarrow())
    Renarrow();
}

// Runs while the site is still in the list, so assistive technology hears of its button while the
// button exists. When narrowed, the button's position is the site's index among those shown.
void TKvThumbButtonGroup::SiteRemoving(int32_t position) {
  EndPress();
  const auto shown = std::find(shown_.begin(), shown_.end(), position);
  if (narrowed_ && shown == shown_.end())
    return; // no button of the row stands for it
  if (TKvThumbButtonGroupAccessible *accessible = Accessible())
    accessible->ButtonRemoving(narrowed_ ? static_cast<int>(shown - shown_.begin()) : position);
}

// The list no longer holds the site. Shown positions after it move down by one, so the ids from
// before the removal still name the sites they did.
void TKvThumbButtonGroup::SiteRemoved(int32_t position) {
  if (narrowed_) {
    std::erase(shown_, position);
    for (int &site : shown_)
      if (site > position)
        --site;
    Renarrow();
    return;
  }
  // The mark keeps its site when that site came after the removed one. When the removed site
  // itself was marked, the mark goes to the site that took its place. When it was the last, the
  // mark goes to the new last: with 3 sites and the mark on 2, removing 2 leaves Count 2, so the
  // mark moves to 1. When the row empties, the mark becomes -1.
  if (focus_ > position || focus_ == Count())
    --focus_;
  Relayout();
}

// The list has already moved. Mapping the shown positions through the move first lets Renarrow
// compare the same sites before and after.
void TKvThumbButtonGroup::SiteMoved(const TKvListMove &move) {
  EndPress();
  if (narrowed_) {
    for (int &site : shown_)
      site = PositionAfter(site, move);
    Renarrow();
    return;
  }
  // The mark follows its site to its new place. The row repaints at once.
  focus_ = PositionAfter(focus_, move);
  repaint();
  if (TKvThumbButtonGroupAccessible *accessible = Accessible())
    accessible->ButtonsMoved();
}

// Surrounding spaces are ignored. A filter only changes the row when narrowing is on now or would
// turn on; otherwise it is only stored.
void TKvThumbButtonGroup::SetFilter(const QString &text) {
  const QString filter = text.trimmed();
  if (filter == filter_)
    return;
  filter_ = filter;
  if (narrowed_ || ShouldNarrow()) {
    EndPress();
    Renarrow();
  }
}

// Narrowing needs a filter and more sites than the buttons in view. For example, if the width
// holds 3 columns and the height 2 rows, 6 fit, so a seventh site narrows the row.
bool TKvThumbButtonGroup::ShouldNarrow() const {
  const int inView = std::max(1, width() / ButtonWidth) * VisibleRows();
  return !filter_.isEmpty() && SiteCount() > inView;
}

// Case is ignored, and the filter is a substring of the URL or of the host.
bool TKvThumbButtonGroup::Matches(const TKvSite &site) const {
  return QString::fromStdU16String(site.URL).contains(filter_, Qt::CaseInsensitive) ||
         QString::fromStdU16String(site.Host).contains(filter_, Qt::CaseInsensitive);
}

// The list positions of the matching sites, in list order. Empty when the row would not narrow.
std::vector<int> TKvThumbButtonGroup::NarrowedSites() const {
  std::vector<int> shown;
  if (ShouldNarrow())
    for (int site = 0; site < SiteCount(); ++site)
      if (Matches((*sites_)[static_cast<size_t>(site)]))
        shown.push_back(site);
  return shown;
}

// The ids of the buttons as a given narrowing would show them. Renarrow compares two such lists.
std::vector<quint64> TKvThumbButtonGroup::IdsOf(bool narrowed,
                                                const std::vector<int> &shown) const {
  const int count = narrowed ? static_cast<int>(shown.size()) : SiteCount();
  std::vector<quint64> ids;
  ids.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    ids.push_back((*sites_)[static_cast<size_t>(narrowed ? shown[static_cast<size_t>(i)] : i)].Id);
  return ids;
}

void TKvThumbButtonGroup::Renarrow() {
  // A filter that lets no site through keeps the mark's site for the next one.
  const quint64 focusId = Count() > 0 ? ButtonId(focus_) : hiddenFocus_;
  // Assistive technology first hears of the buttons going, while the old row still stands, and
  // then of those coming, once the new one is in place.
  const bool narrow = ShouldNarrow();
  std::vector<int> shown = NarrowedSites();
  const std::vector<quint64> before = IdsOf(narrowed_, shown_);
  const std::vector<quint64> after = IdsOf(narrow, shown);
  TKvThumbButtonGroupAccessible *accessible = Accessible();
  if (accessible)
    TellButtonsGoing(*accessible, before, after);
  narrowed_ = narrow;
  shown_ = std::move(shown);
  if (accessible)
    TellButtonsComing(*accessible, before, after);

  // The mark goes back to its site when that site is still shown. Otherwise it keeps its index,
  // clamped to the row.
  const int focused = PositionOf(focusId);
  if (focused >= 0)
    focus_ = focused;
  else
    focus_ = Count() > 0 ? std::clamp(focus_, 0, Count() - 1) : -1;
  // The hidden site is remembered only while the row is empty.
  hiddenFocus_ = Count() > 0 ? 0 : focusId;
  Relayout();
  EnsureVisible(focus_);
  // A screen reader hears of the focus only when the marked site changed and the row has the
  // focus.
  if (ButtonId(focus_) != focusId && hasFocus() && accessible)
    accessible->FocusMoved();
}

// Turns a button's position into its site's place in the list; -1 for no button.
int TKvThumbButtonGroup::SitePosition(int position) const {
  if (!IsValid(position))
    return -1;
  return narrowed_ ? shown_[static_cast<size_t>(position)] : position;
}

// The caption is the host after three spaces.
QString TKvThumbButtonGroup::Caption(int position) const {
  return IsValid(position) ? QStringLiteral("   ") + QString::fromStdU16String(Site(position).Host)
                           : QString();
}

QString TKvThumbButtonGroup::ToolTip(int position) const {
  return IsValid(position) ? QString::fromStdU16String(VisibleText(Site(position).URL)) : QString();
}

// A position with no button gives id 0.
quint64 TKvThumbButtonGroup::ButtonId(int position) const {
  return IsValid(position) ? Site(position).Id : 0;
}

// Checks the position given as hint first, then scans the buttons in order; -1 when no button has
// the id.
int TKvThumbButtonGroup::PositionOf(quint64 id, int hint) const {
  if (id != 0 && ButtonId(hint) == id)
    return hint;
  for (int position = 0; position < Count(); ++position)
    if (ButtonId(position) == id)
      return position;
  return -1;
}

// The keyboard's click. It moves the mark the way a key does, scrolling it into view.
void TKvThumbButtonGroup::ClickButton(int position) {
  if (!IsValid(position))
    return;
  EndPress();
  SetFocusIndex(position);
  emit ButtonClicked(SitePosition(position)); // last: the handler may change the buttons
}

TKvThumbButtonGroupAccessible *TKvThumbButtonGroup::Accessible() {
  return dynamic_cast<TKvThumbButtonGroupAccessible *>(QAccessible::queryAccessibleInterface(this));
}

// Off any button, the event goes on to QWidget, which shows the row's own tooltip.
bool TKvThumbButtonGroup::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    const auto *help = static_cast<QHelpEvent *>(event);
    const int position = ButtonAt(help->pos());
    const QString text = ToolTip(position);
    if (!text.isEmpty()) {
      // Shown while the pointer stays on this button; moving to another one asks again.
      QToolTip::showText(help->globalPos(), text, this, ButtonRect(position));
      return true;
    }
  }
  return QWidget::event(event);
}

// ---- Layout

int TKvThumbButtonGroup::RowCount() const {
  // Rows rounded up: 7 buttons in 3 columns take 3 rows.
  return (Count() + columns_ - 1) / columns_;
}

// A height shorter than a button still counts as one row.
int TKvThumbButtonGroup::VisibleRows() const {
  return std::max(1, height() / ButtonHeight);
}

int TKvThumbButtonGroup::TopRow() const {
  return scrollBar_->value();
}

// The top row that still fills the view; 0 when all rows fit.
int TKvThumbButtonGroup::MaxTopRow() const {
  return std::max(0, RowCount() - VisibleRows());
}

void TKvThumbButtonGroup::SetTopRow(int row) {
  scrollBar_->setValue(std::clamp(row, 0, MaxTopRow()));
}

void TKvThumbButtonGroup::Relayout() {
  // The scroll bar takes its width from the buttons only when it is needed.
  const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const auto columnsFor = [](int width) { return std::max(1, width / ButtonWidth); };
  columns_ = columnsFor(width());
  // When the rows do not fit, the columns are counted again without the bar's width.
  bool needBar = RowCount() > VisibleRows();
  if (needBar) {
    columns_ = columnsFor(width() - barWidth);
    needBar = RowCount() > VisibleRows();
  }
  scrollBar_->setGeometry(width() - barWidth, 0, barWidth, height());
  scrollBar_->setPageStep(VisibleRows());
  // Without a bar the range is only 0, so the row shows from its top.
  scrollBar_->setRange(0, needBar ? MaxTopRow() : 0);
  scrollBar_->setVisible(needBar);
  SetHover(underMouse() && !dragging_ ? ButtonAt(pointer_) : -1);
  update();
}

// row is relative to the top row in view, so a button out of view gets a rectangle above or below
// the widget. For example, with 3 columns and top row 1, position 7 is at row 1, column 1.
QRect TKvThumbButtonGroup::ButtonRect(int position) const {
  if (!IsValid(position))
    return {};
  const int row = position / columns_ - TopRow();
  const int column = position % columns_;
  return {column * ButtonWidth, row * ButtonHeight, ButtonWidth, ButtonHeight};
}

// -1 on the scroll bar, to the right of the last column and on a row cut short at the bottom.
int TKvThumbButtonGroup::ButtonAt(QPoint point) const {
  if (!rect().contains(point) || (!scrollBar_->isHidden() && point.x() >= scrollBar_->x()))
    return -1;
  const int column = point.x() / ButtonWidth;
  const int row = point.y() / ButtonHeight;
  if (column >= columns_ || row >= VisibleRows())
    return -1;
  const int position = (TopRow() + row) * columns_ + column;
  return IsValid(position) ? position : -1;
}

// A gap, not a button: from 0 before the first up to Count after the last. For example, with 3
// columns, a point in the right half of position 4 gives 5. A point below the last button gives
// Count.
int TKvThumbButtonGroup::DropTargetAt(QPoint point) const {
  if (!rect().contains(point))
    return -1;
  const int row = TopRow() + point.y() / ButtonHeight;
  // Beyond the last column counts as past the middle of the row's last button.
  const int column = std::min(point.x() / ButtonWidth, columns_ - 1);
  const int position = row * columns_ + column;
  if (position >= Count())
    return Count();
  const QRect r = ButtonRect(position);
  // A single column splits its buttons by height instead of by width.
  const bool pastMiddle = columns_ > 1 ? point.x() >= r.left() + ButtonWidth / 2
                                       : point.y() >= r.top() + ButtonHeight / 2;
  return pastMiddle ? position + 1 : position;
}

// Scrolls only as far as needed: to the row when above the view, or so that the row is the last in
// view when below it.
void TKvThumbButtonGroup::EnsureVisible(int position) {
  if (!IsValid(position))
    return;
  const int row = position / columns_;
  if (row < TopRow())
    SetTopRow(row);
  else if (row >= TopRow() + VisibleRows())
    SetTopRow(row - VisibleRows() + 1);
}

QSize TKvThumbButtonGroup::sizeHint() const {
  return {3 * ButtonWidth, 3 * ButtonHeight};
}

// ---- State

void TKvThumbButtonGroup::SetFocusIndex(int position) {
  // An empty row has no mark (-1). Any other position is clamped to the buttons there are.
  if (Count() == 0)
    position = -1;
  else
    position = std::clamp(position, 0, Count() - 1);
  const bool moved = position != focus_;
  focus_ = position;
  EnsureVisible(focus_);
  update();
  // Assistive technology hears of the mark only when it moved and the row has the focus.
  if (moved && hasFocus())
    if (TKvThumbButtonGroupAccessible *accessible = Accessible())
      accessible->FocusMoved();
}

void TKvThumbButtonGroup::SetHover(int position) {
  if (position == hover_)
    return;
  hover_ = position;
  update();
}

// A button looks pressed only while the pointer is still on it and no drag runs.
int TKvThumbButtonGroup::PressedIndex() const {
  if (pressed_ < 0 || dragging_)
    return -1;
  return ButtonAt(pointer_) == pressed_ ? pressed_ : -1;
}

// ---- Mouse

void TKvThumbButtonGroup::mousePressEvent(QMouseEvent *event) {
  // The pointer is recorded for every press, even those passed on.
  pointer_ = event->position().toPoint();
  // A second button pressed during a press goes to QWidget and changes nothing.
  if (event->button() != Qt::LeftButton || pressed_ >= 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  const int position = ButtonAt(pointer_);
  if (position < 0)
    return;
  pressed_ = position;
  pressPoint_ = pointer_;
  // The mark goes to the pressed button directly, with no scrolling and no notice to assistive
  // technology.
  focus_ = position;
  SetHover(position);
  update();
}

void TKvThumbButtonGroup::mouseMoveEvent(QMouseEvent *event) {
  const QPoint point = event->position().toPoint();
  // Outside the widget the last inside point is kept.
  if (rect().contains(point))
    pointer_ = point;
  if (pressed_ >= 0 && !(event->buttons() & Qt::LeftButton))
    EndPress(); // the release went elsewhere: nothing was clicked or dropped
  if (pressed_ < 0) {
    SetHover(ButtonAt(point));
    return;
  }
  if (!dragging_) {
    const QPoint moved = point - pressPoint_;
    // Below the threshold on both axes the press stays a press. Past it on either axis a drag
    // starts.
    if (std::abs(moved.x()) < DragThreshold && std::abs(moved.y()) < DragThreshold) {
      SetHover(ButtonAt(point));
      update();
      return;
    }
    StartDrag(event->globalPosition().toPoint());
  }
  DragTo(point, event->globalPosition().toPoint());
}

void TKvThumbButtonGroup::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || pressed_ < 0) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  // A drag ends at the release point, so the drop uses where the button was let go.
  if (dragging_) {
    DragTo(point, event->globalPosition().toPoint());
    Drop();
    return;
  }
  const int position = pressed_;
  // A click needs the release on the same button that was pressed. The press ends before the
  // signal goes out.
  const bool click = ButtonAt(point) == position;
  EndPress();
  SetHover(ButtonAt(point));
  if (click)
    emit ButtonClicked(SitePosition(position)); // last: the handler may change the buttons
}

void TKvThumbButtonGroup::leaveEvent(QEvent *event) {
  // During a press the pointer is kept, for the pressed look and the hover after the release.
  if (pressed_ < 0)
    pointer_ = {-1, -1};
  SetHover(-1);
  QWidget::leaveEvent(event);
}

void TKvThumbButtonGroup::wheelEvent(QWheelEvent *event) {
  // Each notch is 120 units. Smaller deltas round to no step, and the event goes on to the parent,
  // as it does when there is no bar.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0 || scrollBar_->isHidden()) {
    event->ignore();
    return;
  }
  SetTopRow(TopRow() - steps);
  event->accept();
}

// ---- Drag

void TKvThumbButtonGroup::StartDrag(QPoint globalPoint) {
  // The picture is the pressed button painted as hot and not down, at the screen's pixel ratio. It
  // floats in a tooltip window that takes no input or focus.
  dragging_ = true;
  SetHover(-1);
  const QRect source = ButtonRect(pressed_);
  const qreal ratio = devicePixelRatioF();
  QPixmap picture(source.size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(palette().color(QPalette::Window));
  {
    QPainter painter(&picture);
    PaintButton(painter, pressed_, QRect({0, 0}, source.size()), true, false);
  }
  dragImage_ = std::make_unique<QLabel>(this, Qt::ToolTip | Qt::FramelessWindowHint |
                                                  Qt::WindowTransparentForInput |
                                                  Qt::WindowDoesNotAcceptFocus);
  dragImage_->setObjectName(QStringLiteral("dragImage"));
  dragImage_->setAttribute(Qt::WA_ShowWithoutActivating);
  dragImage_->setPixmap(picture);
  dragImage_->resize(source.size());
  // The point of the button that was grabbed stays under the pointer while the picture moves.
  grabOffset_ = pressPoint_ - source.topLeft();
  dragImage_->move(globalPoint - grabOffset_);
  dragImage_->show();
}

void TKvThumbButtonGroup::DragTo(QPoint point, QPoint globalPoint) {
  dragPoint_ = point;
  if (dragImage_)
    dragImage_->move(globalPoint - grabOffset_);
  UpdateDropTarget();
  UpdateAutoScroll();
}

void TKvThumbButtonGroup::UpdateDropTarget() {
  // No target with fewer than two buttons, or where the drop would leave the order as it is.
  int target = dragging_ ? DropTargetAt(dragPoint_) : -1;
  if (Count() < 2 || MovesNothing({pressed_, target}))
    target = -1;
  if (target != dropTarget_) {
    dropTarget_ = target;
    update();
  }
}

void TKvThumbButtonGroup::UpdateAutoScroll() {
  int interval = 0;
  // Only a drag inside the widget scrolls, in the zone at the bottom or the top. It goes faster
  // nearer the edge and stops where no further row is left.
  if (dragging_ && rect().contains(dragPoint_)) {
    const int y = dragPoint_.y();
    if (y >= height() - ScrollZone && TopRow() < MaxTopRow())
      interval = y >= height() - FastZoneBottom ? FastScrollMs : SlowScrollMs;
    else if (y < ScrollZone && TopRow() > 0)
      interval = y < FastZoneTop ? FastScrollMs : SlowScrollMs;
  }
  // The timer restarts only when the interval changes, so a steady drag is not reset on each move.
  if (interval == scrollInterval_ || !scrollTimer_)
    return;
  scrollInterval_ = interval;
  if (interval == 0)
    scrollTimer_->Stop();
  else
    scrollTimer_->Start(interval, [this] { AutoScrollTick(); });
}

// A tick scrolls one row toward the half of the widget the pointer is in. The drop target is then
// worked out again, as the buttons moved under the pointer, and scrolling stops at the last row.
void TKvThumbButtonGroup::AutoScrollTick() {
  if (!dragging_)
    return;
  SetTopRow(TopRow() + (dragPoint_.y() >= height() / 2 ? 1 : -1));
  UpdateDropTarget();
  UpdateAutoScroll();
}

void TKvThumbButtonGroup::Drop() {
  // In the list's positions: a narrowed row's target is its button's site, or the place just after
  // the last site shown.
  const int from = SitePosition(pressed_);
  // For example, with sites 2, 5 and 9 shown, a drop after the last button targets 10, and a drop
  // before the second targets 5.
  const int target =
      dropTarget_ == Count() ? SitePosition(Count() - 1) + 1 : SitePosition(dropTarget_);
  // The positions are read before EndPress clears the press and the target.
  const bool drop = dropTarget_ >= 0;
  EndPress();
  SetHover(ButtonAt(pointer_));
  if (drop)
    emit MoveRequested(from, target); // last: the handler changes the buttons
}

// Ends any press or drag: the timer, the floating picture, the pressed button and the drop target.
void TKvThumbButtonGroup::EndPress() {
  if (scrollTimer_ && scrollInterval_ != 0)
    scrollTimer_->Stop();
  scrollInterval_ = 0;
  dragImage_.reset(); // never in the call stack: it takes no input
  pressed_ = -1;
  dragging_ = false;
  dropTarget_ = -1;
  update();
}

// ---- Keyboard and focus

void TKvThumbButtonGroup::keyPressEvent(QKeyEvent *event) {
  // Escape drops the drag with no move.
  if (event->key() == Qt::Key_Escape && dragging_) {
    EndPress();
    return;
  }
  // Keys held with Ctrl, Alt or Meta go on as shortcuts.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  // A page is the buttons in view: 3 columns by 2 rows move 6.
  const int page = columns_ * VisibleRows();
  const int last = Count() - 1;
  const int at = focus_;
  int to = at;
  switch (event->key()) {
  case Qt::Key_Left:
    to = std::max(at - 1, 0);
    break;
  case Qt::Key_Right:
    to = std::min(at + 1, last);
    break;
  case Qt::Key_Up:
    // On the top row Up stays where it is.
    to = at - columns_ >= 0 ? at - columns_ : at;
    break;
  // For example, with 7 buttons in 3 columns, Down from 5 goes to 6.
  case Qt::Key_Down:
    // Into a shorter last row: its last button.
    to = at / columns_ < RowCount() - 1 ? std::min(at + columns_, last) : at;
    break;
  case Qt::Key_PageUp:
    to = std::max(at - page, 0);
    break;
  case Qt::Key_PageDown:
    to = std::min(at + page, last);
    break;
  case Qt::Key_Home:
    to = 0;
    break;
  case Qt::Key_End:
    to = last;
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
    // A held key clicks once, not on each repeat.
    if (!event->isAutoRepeat())
      ClickButton(focus_);
    return;
  default:
    QWidget::keyPressEvent(event);
    return;
  }
  // With no buttons, the clamp keeps the mark at -1 whatever the key.
  SetFocusIndex(to);
}

void TKvThumbButtonGroup::focusInEvent(QFocusEvent *event) {
  EnsureVisible(focus_);
  update();
  QWidget::focusInEvent(event);
  // Qt tells assistive technology of the row's focus after this handler; the marked button's
  // focus follows, so that a screen reader names the button the keys act on.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Checked again, as the focus may have gone before the queued call runs.
        if (hasFocus())
          if (TKvThumbButtonGroupAccessible *accessible = Accessible())
            accessible->FocusMoved();
      },
      Qt::QueuedConnection);
}

void TKvThumbButtonGroup::focusOutEvent(QFocusEvent *event) {
  update();
  QWidget::focusOutEvent(event);
}

void TKvThumbButtonGroup::hideEvent(QHideEvent *event) {
  // Hiding ends a press, so no drag picture stays on screen.
  EndPress();
  QWidget::hideEvent(event);
}

void TKvThumbButtonGroup::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Relayout();
  if (ShouldNarrow() != narrowed_)
    Renarrow();
  // Keeps the top row within the range of the new size.
  SetTopRow(TopRow());
}

// ---- Painting

void TKvThumbButtonGroup::PaintButton(QPainter &painter, int position, const QRect &rect, bool hot,
                                      bool down) const {
  const QPalette &pal = palette();
  // The face is inset by one pixel on every side.
  QRect face = rect.adjusted(1, 1, -1, -1);
  if (down) {
    painter.fillRect(face, pal.color(QPalette::Midlight).darker(110));
    qDrawShadePanel(&painter, face, pal, true, 1);
  } else if (hot) {
    // Hot is the button colour under the highlight at low alpha, with a one-pixel outline of the
    // highlight.
    QColor fill = pal.color(QPalette::Highlight);
    fill.setAlpha(48);
    painter.fillRect(face, pal.color(QPalette::Button));
    painter.fillRect(face, fill);
    painter.setPen(pal.color(QPalette::Highlight));
    painter.drawRect(face.adjusted(0, 0, -1, -1));
  } else {
    painter.fillRect(face, pal.color(QPalette::Button));
    qDrawShadePanel(&painter, face, pal, false, 1);
  }
  // A pressed button's picture and caption sit one pixel lower right.
  const QPoint shift = down ? QPoint(1, 1) : QPoint(0, 0);
  if (!images_.isEmpty()) {
    const QRect target(rect.left() + ImageLeft, rect.top() + (rect.height() - ImageSize) / 2,
                       ImageSize, ImageSize);
    // At the painted device's own resolution: scaled up from 16 pixels it would blur.
    painter.drawPixmap(
        target.translated(shift),
        images_.front().pixmap(target.size(), painter.device()->devicePixelRatioF()));
  }
  // The caption starts after the picture, keeps 4 pixels from the right edge, and is cut short
  // with an ellipsis when too long.
  QRect textRect = rect.adjusted(ImageLeft + ImageSize + CaptionGap, 0, -ImageLeft, 0);
  textRect.translate(shift);
  painter.setPen(pal.color(QPalette::ButtonText));
  painter.drawText(
      textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
      painter.fontMetrics().elidedText(Caption(position), Qt::ElideRight, textRect.width()));
}

void TKvThumbButtonGroup::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  // Only the rows in view are painted.
  const int first = TopRow() * columns_;
  // One row more than fits is painted, for the partly shown row at the bottom.
  const int end = std::min(Count(), (TopRow() + VisibleRows() + 1) * columns_);
  const int down = PressedIndex();
  for (int i = first; i < end; ++i) {
    const QRect r = ButtonRect(i);
    if (r.intersects(event->rect()))
      PaintButton(painter, i, r, i == hover_, i == down);
  }
  if (hasFocus() && IsValid(focus_)) {
    // Drawn by hand, as some styles draw a focus frame only after a Tab key: two pixels of the
    // highlight colour just inside the button's edge, apart from the pointer's one-pixel outline.
    qDrawPlainRect(&painter, ButtonRect(focus_).adjusted(2, 2, -2, -2),
                   palette().color(QPalette::Highlight), 2);
  }
  if (dropTarget_ >= 0) {
    // The mark stands at the leading edge of the button at the target, or at the trailing edge
    // of the last button when the target is the end.
    const bool atEnd = dropTarget_ == Count();
    const QRect r = ButtonRect(atEnd ? Count() - 1 : dropTarget_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Text));
    if (columns_ > 1) {
      // At the end, the two-pixel mark stands just inside the last button's right edge. A single
      // column gets a horizontal mark instead.
      const int x = atEnd ? r.right() - 1 : r.left();
      painter.drawRect(x, r.top() + 1, 2, r.height() - 2);
    } else {
      const int y = atEnd ? r.bottom() - 1 : r.top();
      painter.drawRect(r.left() + 1, y, r.width() - 2, 2);
    }
  }
}
