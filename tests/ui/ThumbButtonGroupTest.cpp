// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ThumbButtonGroup.h"

#include "ui/Images.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// Counts the automatic scrolling's ticks by hand instead of waiting for them.
struct ManualTimer : IKvAutoScrollTimer {
  // Instead of starting a real timer, keeps the requested interval and callback so a test can read
  // which speed the group asked for and fire ticks itself with Tick.
  void Start(int intervalMs, std::function<void()> tick) override {
    interval = intervalMs;
    onTick = std::move(tick);
  }
  // Resets the interval to 0, which the tests read as "stopped", and drops the callback so a later
  // Tick fails its assertion rather than running a stale one.
  void Stop() override {
    interval = 0;
    onTick = nullptr;
  }
  void Tick() {
    // ASSERT_TRUE here records a fatal failure and returns from Tick only; the calling test goes
    // on and fails on its own checks.
    ASSERT_TRUE(onTick) << "the timer is not running";
    onTick();
  }
  // Stays 0 while the timer is stopped; otherwise holds the last interval the group requested, in
  // milliseconds.
  int interval = 0;
  std::function<void()> onTick;
};

// The row as the main window holds it: 353 x 72, three buttons a row, three rows in view. Its
// sites change as the site list changes them, each change told to the row, and a drop moves a
// site as the window has the list do.
class ThumbButtonGroupTest : public ::testing::Test {
protected:
  // The host owns the group as its child, and Group() finds it again by name. MoveRequested is
  // wired to MoveSite, so a drop reorders the vector and then tells the group. The timer's
  // ownership passes to the group, and the fixture keeps only a raw pointer to drive it. The
  // window must be exposed before grabs, hover and focus checks mean anything, and the ASSERT
  // stops the test if it never is.
  void SetUp() override {
    host.resize(379, 394);
    auto *made = new TKvThumbButtonGroup(&host);
    made->setObjectName("bgThumbs");
    made->setGeometry(8, 109, 353, 72);
    made->SetSites(&sites);
    QObject::connect(made, &TKvThumbButtonGroup::MoveRequested,
                     [this](int from, int before) { MoveSite(from, before); });
    auto manual = std::make_unique<ManualTimer>();
    timer = manual.get();
    made->SetAutoScrollTimer(std::move(manual));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // Leaves the group without a pointer to the fixture's vector once the test body is over.
  void TearDown() override { Group()->SetSites(nullptr); }

  TKvThumbButtonGroup *Group() { return host.findChild<TKvThumbButtonGroup *>("bgThumbs"); }
  QScrollBar *ScrollBar() { return Group()->findChild<QScrollBar *>("scrollBar"); }
  // Returns nullptr while no child named dragImage exists; the tests use this to see the drag
  // picture appear and go away.
  QWidget *DragImage() { return Group()->findChild<QWidget *>("dragImage"); }

  // Sites whose hosts are A, B, C, ...
  void AddButtons(int count) {
    // The first 26 hosts are single letters; later ones are their index as text, so button 9999 is
    // named "9999".
    for (int i = 0; i < count; ++i)
      AddSite(i < 26 ? QString(QChar('A' + i)) : QString::number(i));
  }
  void AddSite(const QString &hostName) { InsertSite(static_cast<int>(sites.size()), hostName); }
  void InsertSite(int position, const QString &hostName) {
    const std::u16string name = hostName.toStdU16String();
    const TKvSite site{++lastSiteId, 1, u"http://" + name, name};
    sites.insert(sites.begin() + position, site);
    Group()->SiteAdded(position);
  }
  // The erase sits between the two calls: the group hears SiteRemoving while the site is still in
  // the vector and SiteRemoved once it is gone.
  void RemoveSite(int position) {
    Group()->SiteRemoving(position);
    sites.erase(sites.begin() + position);
    Group()->SiteRemoved(position);
  }
  // This runs both when a test moves a site directly and when the group emits MoveRequested, so
  // both paths change the vector and notify the group the same way.
  void MoveSite(int from, int before) {
    ApplyMove(sites, {from, before});
    Group()->SiteMoved({from, before});
  }
  // Removing from the back keeps each position passed to RemoveSite valid.
  void ClearSites() {
    while (!sites.empty())
      RemoveSite(static_cast<int>(sites.size()) - 1);
  }
  // Captions carry leading spaces (button 20 reads "   D"), so trimming them turns five buttons
  // into "ABCDE".
  QString Order() {
    QString order;
    for (int i = 0; i < Group()->Count(); ++i)
      order += Group()->Caption(i).trimmed();
    return order;
  }

  // The event carries the local point and its global mapping, and sendEvent delivers it
  // synchronously, so each state can be checked on the very next line.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), QPointF(Group()->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(Group(), &event);
  }
  // The pressed button also counts as held, while a release holds nothing, which is how Qt reports
  // the two.
  void Press(QPoint at) { Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void MoveHeld(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
  // A move with no button held while a drag is under way is how the group learns that the release
  // was lost.
  void MoveFree(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
  void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  // Press on a button's centre, drag past the threshold, move to to and release there.
  void Drag(int position, QPoint to) {
    // The first move of DragThreshold pixels starts the drag, so a target close to the start still
    // ends as a drop, not a click.
    const QPoint from = Group()->ButtonRect(position).center();
    Press(from);
    MoveHeld(from + QPoint(0, TKvThumbButtonGroup::DragThreshold));
    MoveHeld(to);
    Release(to);
  }

  std::vector<TKvSite> sites;
  TKvSiteId lastSiteId = 0;
  QWidget host;
  ManualTimer *timer = nullptr;
};

// The rows check how the column count, the scroll bar and the last top row depend on width and
// count. With 353 px, 9 buttons fill 3 rows of 3 and need no bar, while 10 need 4 rows, so the
// last top row is 4 - 3 = 1. At 440 px, 12 buttons fit 4 columns; 13 would need a fourth row, the
// bar then takes width, only 3 columns remain, and 5 rows give a last top row of 2. A 109 px width
// still yields one column.
TEST_F(ThumbButtonGroupTest, RowsHoldAsManyButtonsAsFitAndScrollWhenMoreRowsExist) {
  struct Row {
    int width, count, columns;
    bool scrollBar;
    int maxTopRow;
  };
  const Row rows[] = {
      {353, 0, 3, false, 0},  {353, 9, 3, false, 0}, {353, 10, 3, true, 1},
      {353, 31, 3, true, 8},  {109, 2, 1, false, 0}, {110, 4, 1, true, 1},
      {440, 12, 4, false, 0}, {440, 13, 3, true, 2}, // the bar takes its width from the buttons
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " px, " << row.count << " buttons");
    // Clearing first keeps counts from piling up across rows; the resize happens before the
    // buttons arrive.
    ClearSites();
    Group()->resize(row.width, 72);
    AddButtons(row.count);
    EXPECT_EQ(Group()->Columns(), row.columns);
    EXPECT_EQ(ScrollBar()->isVisible(), row.scrollBar);
    EXPECT_EQ(Group()->MaxTopRow(), row.maxTopRow);
    EXPECT_EQ(ScrollBar()->maximum(), row.maxTopRow);
    // The page is always 3, the rows in view: 72 / 24.
    EXPECT_EQ(ScrollBar()->pageStep(), 3);
  }
}

// Button 4 sits in row 1, column 1, at (110, 24). Scrolling to top row 1 shifts every button up by
// 24, and button 10 in row 3 lands at y 48.
TEST_F(ThumbButtonGroupTest, ButtonsAre110By24InReadingOrderAndScrollByWholeRows) {
  AddButtons(11);
  EXPECT_EQ(Group()->ButtonRect(0), QRect(0, 0, 110, 24));
  EXPECT_EQ(Group()->ButtonRect(2), QRect(220, 0, 110, 24));
  EXPECT_EQ(Group()->ButtonRect(4), QRect(110, 24, 110, 24));
  ScrollBar()->setValue(1);
  EXPECT_EQ(Group()->TopRow(), 1);
  EXPECT_EQ(Group()->ButtonRect(4), QRect(110, 0, 110, 24));
  EXPECT_EQ(Group()->ButtonRect(10), QRect(110, 48, 110, 24));

  // An angle delta of +120 is one wheel notch up, which takes the view back one row.
  QWheelEvent wheelUp(QPointF(5, 5), QPointF(Group()->mapToGlobal(QPoint(5, 5))), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Group(), &wheelUp);
  EXPECT_EQ(Group()->TopRow(), 0);
}

// Edges at 109 and 23 are still inside button 0. Point (330, 0) lies past the third column. Points
// (220, 24) and (0, 48) would be buttons 5 and 6, which do not exist among five.
TEST_F(ThumbButtonGroupTest, HitTestingFindsTheButtonUnderAPoint) {
  AddButtons(5);
  const std::pair<QPoint, int> rows[] = {
      {{0, 0}, 0},  {{109, 23}, 0}, {{110, 0}, 1},   {{329, 23}, 2}, {{330, 0}, -1},
      {{0, 24}, 3}, {{219, 47}, 4}, {{220, 24}, -1}, {{0, 48}, -1},  {{-1, 0}, -1},
  };
  for (const auto &[point, expected] : rows) {
    SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
    EXPECT_EQ(Group()->ButtonAt(point), expected);
  }
  ClearSites();
  AddButtons(12);
  // With 12 buttons scrolled down one row, (0, 0) hits button 3. x 345 lies in the strip right of
  // the three columns, where the scroll bar is.
  Group()->SetTopRow(1);
  EXPECT_EQ(Group()->ButtonAt({0, 0}), 3);
  EXPECT_EQ(Group()->ButtonAt({345, 0}), -1) << "the scroll bar is no button";
}

// The rows show that a 4 px move still clicks, even 4 px on both axes at once, while 5 px on one
// axis starts a drag. Press and release on different buttons, or a release beside the buttons,
// clicks nothing.
TEST_F(ThumbButtonGroupTest, AClickNeedsPressAndReleaseOnTheSameButtonWithoutADrag) {
  AddButtons(5);
  QSignalSpy clicked(Group(), &TKvThumbButtonGroup::ButtonClicked);
  QSignalSpy reordered(Group(), &TKvThumbButtonGroup::MoveRequested);
  struct Row {
    const char *name;
    QPoint press, move, release;
    int clickedButton; // -1: no click
  };
  const Row rows[] = {
      {"still", {115, 5}, {115, 5}, {115, 5}, 1},
      {"4 px across", {115, 5}, {119, 5}, {119, 5}, 1},
      {"4 px down and across", {115, 5}, {111, 9}, {111, 9}, 1},
      {"5 px across starts a drag", {130, 5}, {135, 5}, {135, 5}, -1},
      {"5 px up starts a drag", {130, 12}, {130, 7}, {130, 7}, -1},
      {"released on the next button", {108, 5}, {108, 5}, {112, 5}, -1},
      {"released beside the buttons", {328, 5}, {328, 5}, {331, 5}, -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    clicked.clear();
    Press(row.press);
    MoveHeld(row.move);
    Release(row.release);
    if (row.clickedButton < 0) {
      EXPECT_TRUE(clicked.isEmpty());
    } else {
      ASSERT_EQ(clicked.size(), 1);
      EXPECT_EQ(clicked[0][0].toInt(), row.clickedButton);
    }
    EXPECT_FALSE(Group()->IsDragging());
  }
  // Each drag above ends in the left half of its own button, button 1, so its drop target is its
  // own position.
  EXPECT_TRUE(reordered.isEmpty()) << "a drag back onto its own button moves nothing";
  // Right presses and releases on a button are ignored for clicking.
  Mouse(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton, Qt::NoButton);
  EXPECT_TRUE(clicked.isEmpty()) << "only the left button clicks";
}

// The first button is grabbed plain, hovered and pressed, and the three pictures must all differ.
// The held move to (5, 30) is far past the threshold, so the drag starts and the pressed state is
// cleared.
TEST_F(ThumbButtonGroupTest, HoverAndPressedStatesFollowThePointerAndChangeTheLook) {
  AddButtons(3);
  const QRect first(0, 0, 110, 24);
  const QImage plain = Group()->grab(first).toImage();
  MoveFree({5, 5});
  EXPECT_EQ(Group()->HoverIndex(), 0);
  const QImage hot = Group()->grab(first).toImage();
  Press({5, 5});
  EXPECT_EQ(Group()->PressedIndex(), 0);
  const QImage down = Group()->grab(first).toImage();
  MoveHeld({5, 30}); // the drag starts: nothing is drawn pressed
  EXPECT_EQ(Group()->PressedIndex(), -1);
  Release({5, 30});
  MoveFree({120, 5});
  EXPECT_EQ(Group()->HoverIndex(), 1);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Group(), &leave);
  EXPECT_EQ(Group()->HoverIndex(), -1);
  EXPECT_NE(plain, hot);
  EXPECT_NE(plain, down);
  EXPECT_NE(hot, down);
}

// Image 0 is 16 px wide and starts 4 px into the button, so its centre is (12, 12), and 110 px
// further right on the second button. The caption check compares pixels in the first button's text
// area with the face colour taken from the middle of the caption-free second button.
TEST_F(ThumbButtonGroupTest, EveryButtonShowsImageZeroOfTheImageListAndItsCaption) {
  QPixmap red(16, 16);
  red.fill(Qt::red);
  Group()->SetImages({red});
  AddSite("example.org");
  AddSite(""); // no caption
  const QImage picture = Group()->grab().toImage();
  const QPoint imageCentre(4 + 8, 12);
  EXPECT_EQ(picture.pixelColor(imageCentre), QColor(Qt::red));
  EXPECT_EQ(picture.pixelColor(imageCentre + QPoint(110, 0)), QColor(Qt::red));
  EXPECT_EQ(Group()->toolTip(), "Recently used URLs");
  // Some caption pixel differs from the face behind it.
  const QColor face = picture.pixelColor(110 + 60, 12); // the empty button's face
  bool captionDrawn = false;
  for (int x = 30; x < 100 && !captionDrawn; ++x)
    for (int y = 4; y < 20 && !captionDrawn; ++y)
      captionDrawn = picture.pixelColor(x, y) != face;
  EXPECT_TRUE(captionDrawn);
}

// In rows of several buttons, the horizontal middle decides. Button 0 spans x 0 to 109, so 54
// drops before it and 55 before button 1. Button 2 spans 220 to 329, so 275 gives 3. Button 4
// spans 110 to 219, so 165 gives 5, the end, as do points after or below the last button.
TEST_F(ThumbButtonGroupTest, DropTargetIsTheButtonUnderThePointerOrTheNextPastItsMiddle) {
  AddButtons(5);
  const std::pair<QPoint, int> rows[] = {
      {{10, 5}, 0},
      {{54, 5}, 0},
      {{55, 5}, 1},
      {{120, 20}, 1},
      {{275, 5}, 3},
      {{340, 5}, 3}, // beside the last column: past the middle of the row's last
                     // button
      {{10, 30}, 3},
      {{165, 30}, 5},
      {{250, 30}, 5}, // after the last button: the end
      {{10, 60}, 5},  // below the last button: the end
      {{10, -1}, -1},
      {{353, 5}, -1}, // outside the group
  };
  for (const auto &[point, expected] : rows) {
    SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
    EXPECT_EQ(Group()->DropTargetAt(point), expected);
  }
  // In one column, the vertical middle of each 24 px button counts. y 11 gives 0 and y 12 gives 1.
  // Button 2 spans y 48 to 71 with its middle at 60, so y 71 gives 3.
  Group()->resize(110, 72); // one button a row: the vertical middle counts
  const std::pair<QPoint, int> column[] = {
      {{100, 11}, 0}, {{100, 12}, 1}, {{5, 30}, 1}, {{5, 36}, 2}, {{5, 71}, 3}};
  for (const auto &[point, expected] : column) {
    SCOPED_TRACE(testing::Message() << "one column, " << point.x() << "," << point.y());
    EXPECT_EQ(Group()->DropTargetAt(point), expected);
  }
}

// A target equal to the dragged index or to the index after it leaves the order unchanged, so no
// MoveRequested is emitted. Button 0 dropped at (170, 5) targets 2, giving "BACDE". Button 2
// dropped at (300, 5) targets 3 and is a no-op.
TEST_F(ThumbButtonGroupTest, DropMovesTheButtonUnlessItWouldStayWhereItIs) {
  struct Row {
    int from;
    QPoint to;
    std::optional<std::pair<int, int>> event; // the button and the one it goes before
    const char *order;
  };
  const Row rows[] = {
      {0, {10, 5}, std::nullopt, "ABCDE"},  // onto its own position
      {0, {100, 5}, std::nullopt, "ABCDE"}, // the position just after it
      {0, {170, 5}, {{0, 2}}, "BACDE"},
      {0, {300, 60}, {{0, 5}}, "BCDEA"}, // below the last: the end
      {4, {10, 5}, {{4, 0}}, "EABCD"},
      {2, {120, 5}, {{2, 1}}, "ACBDE"},
      {2, {300, 5}, std::nullopt, "ABCDE"},  // before 3, just after it
      {3, {250, 30}, {{3, 5}}, "ABCED"},     // after the last button
      {4, {250, 30}, std::nullopt, "ABCDE"}, // the end is just after the last
      {1, {10, -20}, std::nullopt, "ABCDE"}, // released outside the group
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "from " << row.from << " to " << row.to.x() << "," << row.to.y());
    ClearSites();
    AddButtons(5);
    QSignalSpy reordered(Group(), &TKvThumbButtonGroup::MoveRequested);
    QSignalSpy clicked(Group(), &TKvThumbButtonGroup::ButtonClicked);
    // The id is read before the drag; afterwards PositionOf must find it at its letter's new
    // place, so ids follow the site, not the position.
    const quint64 moved = Group()->ButtonId(row.from);
    Drag(row.from, row.to);
    EXPECT_EQ(Order(), row.order);
    EXPECT_TRUE(clicked.isEmpty());
    if (!row.event) {
      EXPECT_TRUE(reordered.isEmpty());
      continue;
    }
    ASSERT_EQ(reordered.size(), 1);
    EXPECT_EQ(reordered[0][0].toInt(), row.event->first);
    EXPECT_EQ(reordered[0][1].toInt(), row.event->second);
    EXPECT_EQ(Group()->PositionOf(moved), Order().indexOf(QChar('A' + row.from)))
        << "the button keeps its id";
  }
}

// The press on button 0 and the 7 px move start a drag. Targets 0 and 1 would leave it in place,
// so they show no mark; (170, 5) marks 2, (10, 30) marks 3 and (250, 30) marks the end, 5. Outside
// the group there is no mark.
TEST_F(ThumbButtonGroupTest, InsertionMarkShowsOnlyAValidTargetAndALoneButtonCannotMove) {
  AddButtons(5);
  Press({20, 5});
  MoveHeld({20, 12});
  ASSERT_TRUE(Group()->IsDragging());
  const std::pair<QPoint, int> rows[] = {{{10, 5}, -1}, {{100, 5}, -1}, {{170, 5}, 2},
                                         {{10, 30}, 3}, {{250, 30}, 5}, {{10, 90}, -1}};
  for (const auto &[point, mark] : rows) {
    SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
    MoveHeld(point);
    EXPECT_EQ(Group()->InsertionMark(), mark);
  }
  MoveHeld({170, 5});
  const QImage marked = Group()->grab().toImage();
  MoveHeld({10, 5});
  EXPECT_NE(Group()->grab().toImage(), marked) << "the mark is drawn";
  Release({10, 5});
  EXPECT_EQ(Group()->InsertionMark(), -1);

  // A single button has only targets 0 and 1, both of which leave it in place, so even a drop at
  // the end moves nothing.
  ClearSites();
  AddButtons(1);
  QSignalSpy reordered(Group(), &TKvThumbButtonGroup::MoveRequested);
  Drag(0, {250, 60});
  EXPECT_TRUE(reordered.isEmpty());
}

// The press is 20 px right and 10 px down from button 1's corner at x 110. The picture keeps that
// offset from the global pointer, even outside the group, and no child named dragImage is found
// after the release.
TEST_F(ThumbButtonGroupTest, APictureOfTheDraggedButtonFollowsThePointerUntilTheDrop) {
  AddButtons(5);
  EXPECT_EQ(DragImage(), nullptr);
  Press({130, 10}); // 20, 10 into button 1
  MoveHeld({130, 16});
  QWidget *picture = DragImage();
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->isVisible());
  EXPECT_EQ(picture->size(), QSize(110, 24));
  for (const QPoint at : {QPoint(200, 40), QPoint(-30, 100)}) {
    SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
    MoveHeld(at);
    EXPECT_EQ(picture->pos(), Group()->mapToGlobal(at) - QPoint(20, 10));
  }
  Release({-30, 100});
  EXPECT_EQ(DragImage(), nullptr);
}

// Each part ends a drag or a press without a move or a click. Escape, a move with no button held,
// hiding, and removing site 4 all end the drag. In the last part, adding F during a press means
// the later release on the same button does not click either, and the order becomes ABCD plus F.
TEST_F(ThumbButtonGroupTest, EscapeALostReleaseHidingOrAChangeOfTheButtonsEndADragWithoutAMove) {
  AddButtons(5);
  QSignalSpy reordered(Group(), &TKvThumbButtonGroup::MoveRequested);
  QSignalSpy clicked(Group(), &TKvThumbButtonGroup::ButtonClicked);
  Press({20, 5});
  MoveHeld({250, 30});
  QTest::keyClick(Group(), Qt::Key_Escape);
  EXPECT_FALSE(Group()->IsDragging());
  EXPECT_EQ(DragImage(), nullptr);
  Release({250, 30});

  Press({20, 5});
  MoveHeld({250, 30});
  MoveFree({250, 31}); // the release happened where the group never heard of it
  EXPECT_FALSE(Group()->IsDragging());
  Release({250, 31});

  Press({20, 5});
  MoveHeld({250, 30});
  Group()->hide();
  EXPECT_FALSE(Group()->IsDragging());
  Group()->show();
  Release({250, 30});

  Press({20, 5});
  MoveHeld({250, 30});
  RemoveSite(4);
  Release({250, 30});

  Press({20, 5});
  AddSite("F");
  Release({20, 5});
  EXPECT_TRUE(reordered.isEmpty());
  EXPECT_TRUE(clicked.isEmpty());
  EXPECT_EQ(Order(), "ABCDF");
}

// Thirty buttons give ten rows, so the last top row is 7. The rows show the tested zones: y 66 to
// 68 scrolls down every 500 ms and y 69 to 71 every 250 ms; y 4 and 5 scroll up every 500 ms and y
// 0 to 3 every 250 ms. There is no scrolling down at top row 7 and no scrolling up at top row 0.
TEST_F(ThumbButtonGroupTest, DraggingNearAnEdgeScrollsOneRowPerTick) {
  AddButtons(30); // ten rows, three in view
  Press({20, 30});
  MoveHeld({20, 40});
  struct Row {
    int y, topRow, interval;
  };
  const Row rows[] = {
      {65, 0, 0},   {66, 0, 500}, {68, 0, 500}, {69, 0, 250},
      {71, 0, 250}, {71, 7, 0},   {66, 7, 0}, // no rows hidden below
      {6, 3, 0},    {5, 3, 500},  {4, 3, 500},  {3, 3, 250},
      {0, 3, 250},  {0, 0, 0},    {3, 0, 0}, // no rows hidden above
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << "y " << row.y << ", top row " << row.topRow);
    Group()->SetTopRow(row.topRow);
    // Returning to (20, 30) first stops the timer, so each row starts from interval 0.
    MoveHeld({20, 30}); // out of every zone first
    EXPECT_EQ(timer->interval, 0);
    MoveHeld({20, row.y});
    EXPECT_EQ(timer->interval, row.interval);
  }
  MoveHeld({20, 30});
  MoveHeld({20, 80}); // below the group: no zone
  EXPECT_EQ(timer->interval, 0);

  // Each tick scrolls one row, the target follows, and the timer stops at the last row.
  Group()->SetTopRow(5);
  MoveHeld({20, 67});
  ASSERT_EQ(timer->interval, 500);
  // y 67 is the third row in view, so at top row 6 the pointer is over row 8. x 20 lies in the
  // left half of column 0, which makes the target 8 * 3 = 24.
  timer->Tick();
  EXPECT_EQ(Group()->TopRow(), 6);
  EXPECT_EQ(Group()->InsertionMark(), 24); // row 6 + 2 in view
  timer->Tick();
  EXPECT_EQ(Group()->TopRow(), 7);
  // At the last top row no rows are hidden below, so the timer stops by itself.
  EXPECT_EQ(timer->interval, 0);
  MoveHeld({20, 2});
  ASSERT_EQ(timer->interval, 250);
  timer->Tick();
  EXPECT_EQ(Group()->TopRow(), 6);

  QSignalSpy reordered(Group(), &TKvThumbButtonGroup::MoveRequested);
  Release({20, 30}); // row 7 in view: target 21
  EXPECT_EQ(timer->interval, 0);
  ASSERT_EQ(reordered.size(), 1);
  EXPECT_EQ(reordered[0][0].toInt(), 3);
  // Moving D, index 3, before 21 removes it from ahead of the target, so D ends at index 20.
  EXPECT_EQ(reordered[0][1].toInt(), 21);
  EXPECT_EQ(Group()->Caption(20), "   D");
}

// Keys move the mark within the buttons and clamp at the ends. Down from 7 goes to 9, the only
// button in the last row. PageDown from 0 moves three rows down to 9. Moving to 9 scrolls its row
// into view, making the top row 1.
TEST_F(ThumbButtonGroupTest, KeysMoveTheFocusMarkAndSpaceOrEnterClicksTheMarkedButton) {
  AddButtons(10); // rows of 3: 0-2, 3-5, 6-8, 9
  QApplication::setActiveWindow(&host);
  Group()->setFocus();
  ASSERT_TRUE(Group()->hasFocus());
  EXPECT_EQ(Group()->FocusIndex(), 0);
  QSignalSpy clicked(Group(), &TKvThumbButtonGroup::ButtonClicked);
  struct Row {
    int from;
    Qt::Key key;
    int to, topRow;
  };
  const Row rows[] = {
      {0, Qt::Key_Right, 1, 0},    {1, Qt::Key_Left, 0, 0},   {0, Qt::Key_Left, 0, 0},
      {9, Qt::Key_Right, 9, 1},    {1, Qt::Key_Down, 4, 0},   {4, Qt::Key_Up, 1, 0},
      {1, Qt::Key_Up, 1, 0},       {7, Qt::Key_Down, 9, 1},   {9, Qt::Key_Down, 9, 1},
      {0, Qt::Key_PageDown, 9, 1}, {9, Qt::Key_PageUp, 0, 0}, {2, Qt::Key_End, 9, 1},
      {9, Qt::Key_Home, 0, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message() << "from " << row.from << ", key " << row.key);
    Group()->SetTopRow(0);
    Group()->SetFocusIndex(row.from);
    QTest::keyClick(Group(), row.key);
    EXPECT_EQ(Group()->FocusIndex(), row.to);
    EXPECT_EQ(Group()->TopRow(), row.topRow);
  }
  EXPECT_TRUE(clicked.isEmpty()) << "moving the mark picks nothing";

  // Each key clicks the marked button once and leaves the mark on it. A held key's auto-repeat
  // press adds no click, so the press, repeat and release together bring the count to exactly 2.
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    clicked.clear();
    Group()->SetFocusIndex(4);
    QTest::keyClick(Group(), key);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 4);
    EXPECT_EQ(Group()->FocusIndex(), 4);
    QTest::keyPress(Group(), key, Qt::NoModifier); // held down: one click, not one per repeat
    QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(Group(), &repeat);
    QTest::keyRelease(Group(), key, Qt::NoModifier);
    EXPECT_EQ(clicked.size(), 2);
  }

  Group()->SetTopRow(0);
  Group()->SetFocusIndex(1);
  const QImage marked = Group()->grab().toImage();
  Group()->SetFocusIndex(2);
  EXPECT_NE(Group()->grab().toImage(), marked) << "the mark is drawn where the focus is";
}

// The focused button wears a two-pixel frame of the highlight colour just inside its edge, in any
// style; without the focus the row shows none.
TEST_F(ThumbButtonGroupTest, TheFocusedButtonShowsAFrameOfTheHighlightColour) {
  // The sampled points lie 2 or 3 px inside each edge of the 110 x 24 button: left at x 2 and 3,
  // top at y 2 and 3, right at x 107, bottom at y 21. The palette's own highlight colour is set so
  // the comparison does not depend on the style. The window is made active before setFocus so the
  // group really gets the focus.
  AddButtons(4);
  QPalette palette = Group()->palette();
  palette.setColor(QPalette::Highlight, QColor(0x12, 0x34, 0xC8));
  Group()->setPalette(palette);
  Group()->SetFocusIndex(1);
  const QRect button = Group()->ButtonRect(1);
  const auto frameColours = [&] {
    const QImage picture = Group()->grab().toImage();
    QList<QColor> colours;
    for (const QPoint at : {QPoint(2, 12), QPoint(3, 12), QPoint(55, 2), QPoint(55, 3),
                            QPoint(107, 12), QPoint(55, 21)})
      colours << picture.pixelColor(button.topLeft() + at);
    return colours;
  };
  Group()->clearFocus();
  for (const QColor &colour : frameColours())
    EXPECT_NE(colour, QColor(0x12, 0x34, 0xC8)) << "no frame without the focus";
  QApplication::setActiveWindow(&host);
  Group()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(Group()->hasFocus());
  for (const QColor &colour : frameColours())
    EXPECT_EQ(colour, QColor(0x12, 0x34, 0xC8));
  EXPECT_NE(Group()->grab().toImage().pixelColor(Group()->ButtonRect(0).topLeft() + QPoint(2, 12)),
            QColor(0x12, 0x34, 0xC8))
      << "only the marked button";
}

// On a screen scaled by 2 the house is drawn from its own 32-pixel picture, not blown up.
TEST_F(ThumbButtonGroupTest, TheImageIsDrawnAtTheScreensPixelRatio) {
  // The pixmap is twice the group's size, with a ratio of 2, so the house is drawn from its 32 px
  // picture. Converting to ARGB32 lets pixelColor compare like with like.
  Group()->SetImages({HouseImage()});
  AddButtons(1);
  QPixmap screen(Group()->size() * 2);
  screen.setDevicePixelRatio(2);
  screen.fill(Qt::black);
  Group()->render(&screen);
  const QImage shown = screen.toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage house = HouseImage().pixmap(QSize(16, 16), 2).toImage();
  ASSERT_EQ(house.size(), QSize(32, 32));
  const QPoint corner(2 * 4, 2 * 4); // the image's corner, 4 pixels into the button
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (house.pixelColor(x, y).alpha() == 255) {
        ASSERT_EQ(shown.pixelColor(corner + QPoint(x, y)), house.pixelColor(x, y)) << x << "," << y;
      }
}

// The mark follows its site. An insert at 0 moves it from 2 to 3, and the removal moves it back.
// MoveSite(2, 5) puts the site before the old position 5, which makes it index 4. Removing the
// marked site at 0 leaves the mark at 0, and an empty row has none.
TEST_F(ThumbButtonGroupTest, FocusMarkStaysOnItsButtonWhenButtonsComeAndGo) {
  AddButtons(5);
  Group()->SetFocusIndex(2);
  InsertSite(0, "new");
  EXPECT_EQ(Group()->FocusIndex(), 3);
  RemoveSite(0);
  EXPECT_EQ(Group()->FocusIndex(), 2);
  MoveSite(2, 5);
  EXPECT_EQ(Group()->FocusIndex(), 4);
  Drag(4, {10, 5});
  EXPECT_EQ(Group()->FocusIndex(), 0) << "a pressed button takes the mark and keeps it";
  RemoveSite(0);
  EXPECT_EQ(Group()->FocusIndex(), 0);
  ClearSites();
  EXPECT_EQ(Group()->FocusIndex(), -1);
}

// With more sites than the row shows at once, the filter narrows it to the sites whose URL or
// host holds the text; the signals still name the sites by their place in the list.
TEST_F(ThumbButtonGroupTest, AFilterNarrowsAFullRowAndItsButtonsStillNameTheirSites) {
  // Nine sites fill the three rows in view, so the filter narrows nothing until two more sites
  // make eleven. The mark is set to list index 3, mybank.org, before narrowing.
  for (const char *name :
       {"bank.example", "mail.example", "shop.example", "mybank.org", "news.example",
        "forum.example", "Bank-Two.net", "games.example", "docs.example"})
    AddSite(name);
  Group()->SetFilter("bank");
  EXPECT_FALSE(Group()->IsNarrowed()) << "nine sites all fit the row";
  EXPECT_EQ(Group()->Count(), 9);
  Group()->SetFilter({});
  Group()->clearFocus();
  Group()->SetFocusIndex(3);
  AddSite("video.example");
  AddSite("maps.example");

  struct Row {
    QString filter;
    QStringList shown;
  };
  // Matching ignores case and surrounding spaces and looks at the URL as well as the host. An
  // empty match still counts as narrowed.
  const Row rows[] = {
      {"bank", {"bank.example", "mybank.org", "Bank-Two.net"}},
      {" BANK ", {"bank.example", "mybank.org", "Bank-Two.net"}}, // trimmed, any case
      {"http://my", {"mybank.org"}},                              // the URL counts
      {"nothing like it", {}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.filter.toStdString());
    Group()->SetFilter(row.filter);
    EXPECT_TRUE(Group()->IsNarrowed());
    QStringList shown;
    for (int i = 0; i < Group()->Count(); ++i)
      shown << Group()->Caption(i).trimmed();
    EXPECT_EQ(shown, row.shown);
  }
  Group()->SetFilter({});
  EXPECT_EQ(Group()->Count(), 11);
  EXPECT_EQ(Group()->FocusIndex(), 3) << "the mark is back on its site";

  Group()->SetFilter("bank");
  // While narrowed, FocusIndex and ButtonRect count shown buttons, but clicks report the site's
  // place in the list: shown 1 clicks 3.
  EXPECT_EQ(Group()->FocusIndex(), 1) << "the mark stays on mybank.org";
  QSignalSpy clicked(Group(), &TKvThumbButtonGroup::ButtonClicked);
  const QPoint second = Group()->ButtonRect(1).center();
  Press(second);
  Release(second);
  ASSERT_EQ(clicked.size(), 1);
  EXPECT_EQ(clicked[0][0].toInt(), 3) << "mybank.org's place in the list";
  QTest::keyClick(Group(), Qt::Key_Space);
  ASSERT_EQ(clicked.size(), 2);
  EXPECT_EQ(clicked[1][0].toInt(), 3);

  // A drop among the narrowed buttons moves the sites in the list, before the target's site or
  // after the last site shown.
  QSignalSpy reordered(Group(), &TKvThumbButtonGroup::MoveRequested);
  // Shown button 2 is Bank-Two.net at list index 6, and the left half of shown 0 targets
  // bank.example at list 0, so the request is (6, 0). The drop at the end then goes after the last
  // shown site, mybank.org, now at list 4, so the request is (0, 5).
  Drag(2, Group()->ButtonRect(0).topLeft() + QPoint(5, 5));
  ASSERT_EQ(reordered.size(), 1);
  EXPECT_EQ(reordered[0][0].toInt(), 6);
  EXPECT_EQ(reordered[0][1].toInt(), 0);
  EXPECT_EQ(Order(), "Bank-Two.netbank.examplemybank.org");
  Drag(0, {300, 60});
  ASSERT_EQ(reordered.size(), 2);
  EXPECT_EQ(reordered[1][0].toInt(), 0);
  EXPECT_EQ(reordered[1][1].toInt(), 5);
  EXPECT_EQ(Order(), "bank.examplemybank.orgBank-Two.net");

  // Sites that come and go while narrowed; assistive technology sees the narrowed row.
  QAccessibleInterface *row = QAccessible::queryAccessibleInterface(Group());
  // bankrupt.example matches and appears last. cinema.example does not match, but it shifts list
  // indexes, which puts mybank.org at list index 4. Accessible children then list the three shown
  // buttons, named by host and described by URL, then the scroll bar.
  AddSite("bankrupt.example");
  InsertSite(0, "cinema.example");
  EXPECT_EQ(Order().toStdString(), "bank.examplemybank.orgBank-Two.netbankrupt.example");
  RemoveSite(4); // mybank.org
  EXPECT_EQ(Order(), "bank.exampleBank-Two.netbankrupt.example");
  ASSERT_EQ(row->childCount(), 4) << "three buttons and the scroll bar";
  EXPECT_EQ(row->child(1)->text(QAccessible::Name), "Bank-Two.net");
  EXPECT_EQ(row->child(1)->text(QAccessible::Description), "http://Bank-Two.net");
  // Once at most nine sites remain, the row shows them all although the filter text is still set.
  while (sites.size() > 9)
    RemoveSite(static_cast<int>(sites.size()) - 1);
  EXPECT_FALSE(Group()->IsNarrowed()) << "all sites fit the row again";
  EXPECT_EQ(Group()->Count(), 9);
}

// The only child widget is the scroll bar, so buttons are painted rather than made into widgets.
// 10000 / 3 rounds up to 3334 rows, minus 3 in view; at that top row, y 48 in column 0 is button
// 9999.
TEST_F(ThumbButtonGroupTest, TenThousandButtonsAreNoWidgets) {
  AddButtons(10000);
  EXPECT_EQ(Group()->findChildren<QWidget *>().size(), 1) << "only the scroll bar";
  EXPECT_EQ(Group()->MaxTopRow(), 3334 - 3);
  Group()->SetTopRow(Group()->MaxTopRow());
  EXPECT_EQ(Group()->ButtonAt({5, 48}), 9999);
  EXPECT_EQ(Group()->Caption(9999), "   9999");
}

TEST_F(ThumbButtonGroupTest, AssistiveTechnologyFindsEachButtonScrolledPressedMovedOrGone) {
  AddButtons(12); // rows of 3: four rows, three in view
  QAccessibleInterface *row = QAccessible::queryAccessibleInterface(Group());
  ASSERT_EQ(row->childCount(), 13) << "the buttons, then the scroll bar";
  EXPECT_EQ(row->child(12)->role(), QAccessible::ScrollBar);
  EXPECT_FALSE(row->child(12)->state().invisible);
  QAccessibleInterface *last = row->child(11);
  EXPECT_EQ(last->text(QAccessible::Name), "L");
  EXPECT_TRUE(last->state().offscreen) << "its row is scrolled out of view";
  EXPECT_FALSE(row->child(0)->state().offscreen);
  // A button without a caption goes by its tooltip.
  sites[1].Host.clear();
  sites[1].URL = u"a://";
  EXPECT_EQ(row->child(1)->text(QAccessible::Name), "a://");

  // The release on button 2 also clicks it, but the spy below is created afterwards and does not
  // count that click.
  Press(Group()->ButtonRect(2).center());
  EXPECT_TRUE(row->child(2)->state().pressed);
  Release(Group()->ButtonRect(2).center());
  EXPECT_FALSE(row->child(2)->state().pressed);

  // The press action clicks a button out of view, which comes into view with the focus mark.
  QSignalSpy clicked(Group(), &TKvThumbButtonGroup::ButtonClicked);
  // Pressing through accessibility clicks button 11, scrolls its row into view and moves the mark
  // onto it.
  last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(clicked.size(), 1);
  EXPECT_EQ(clicked[0][0].toInt(), 11);
  EXPECT_FALSE(last->state().offscreen);
  EXPECT_EQ(Group()->FocusIndex(), 11);
  // The focus action gives the row the focus, its mark on that button.
  QApplication::setActiveWindow(&host);
  row->child(4)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  EXPECT_TRUE(Group()->hasFocus());
  EXPECT_EQ(Group()->FocusIndex(), 4);
  EXPECT_TRUE(row->child(4)->state().focused);
  EXPECT_EQ(row->focusChild(), row->child(4));
  EXPECT_EQ(clicked.size(), 1) << "focusing clicks nothing";

  // Moving takes the interface along; removing ends it.
  MoveSite(11, 0);
  EXPECT_EQ(row->indexOfChild(last), 0);
  EXPECT_EQ(row->child(0), last);
  EXPECT_EQ(last->text(QAccessible::Name), "L");
  const QAccessible::Id lastId = QAccessible::uniqueId(last);
  RemoveSite(0);
  EXPECT_EQ(QAccessible::accessibleInterface(lastId), nullptr);
  EXPECT_EQ(row->childCount(), 12);
  EXPECT_EQ(row->child(0)->text(QAccessible::Name), "A");
  ClearSites();
  EXPECT_EQ(row->childCount(), 1);
  EXPECT_EQ(row->child(0)->role(), QAccessible::ScrollBar);
}

} // namespace
