// SPDX-License-Identifier: GPL-3.0-or-later
// The focus as the user sees it: in the program's own look, every control the keyboard reaches
// shows that it has the focus.
#include "app/Application.h"
#include "ui/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FocusVisibleTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(ApplyTheme(Application(), DefaultThemeName, {}));
  }
  void TearDown() override {
    Application().setStyleSheet(QString());
    MainWindowTest::TearDown();
  }
  static QApplication &Application() {
    return *static_cast<QApplication *>(QCoreApplication::instance());
  }
};

// How many pixels differ between two pictures of the same size.
qsizetype DifferentPixels(const QImage &a, const QImage &b) {
  qsizetype count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return count;
}

TEST_F(FocusVisibleTest, EveryControlTheKeyboardReachesShowsItsFocus) {
  Put("urls.db", "1:https://focus.example\r\n");
  auto window = Open();
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Walk the tab order once round; each control is pictured with and without the focus.
  QWidget *first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  QWidget *control = first;
  int visited = 0;
  do {
    QWidget *shown = control->parentWidget() == window->edLogin ? window->edLogin : control;
    SCOPED_TRACE(shown->objectName().toStdString());
    const QImage focused = shown->grab().toImage();
    QTest::keyClick(control, Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, control);
    const QImage unfocused = shown->grab().toImage();
    // A frame, not a caret: more pixels than the control's width and height together.
    EXPECT_GT(DifferentPixels(focused, unfocused), shown->width() + shown->height());
    control = next;
    ++visited;
  } while (control != first && visited < 20);
  EXPECT_EQ(visited, 13);
}

} // namespace
