// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include "common/KvError.h"
#include "ui/ThumbButtonGroup.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// A QObject whose event() runs `action` on every QEvent::User event, so a test can make any kind
// of exception leave an event handler.
class TThrowing : public QObject {
public:
  std::function<void()> action;
  bool event(QEvent *event) override {
    if (event->type() == QEvent::User)
      action();
    // Reached only when `action` returns normally; every other event type goes straight to
    // QObject's own handling.
    return QObject::event(event);
  }
};

} // namespace

TEST(ErrorReport, AnErrorEscapingAnEventHandlerIsReportedAndTheLoopGoesOn) {
  // The static_cast relies on the tests running under a QCoreApplication instance that is a
  // TKvApplication.
  auto &application = *static_cast<TKvApplication *>(QCoreApplication::instance());
  std::vector<std::u16string> reported;
  // The lambda collects each reported message, so the test can compare them in delivery order.
  application.SetErrorReport([&](const std::u16string &message) { reported.push_back(message); });

  TThrowing target;
  const std::function<void()> throwers[] = {
      [] { throw EKvError(u"Cannot create file \"x\" [5]"); },
      [] { throw std::runtime_error("plain failure"); },
      [] { throw 42; },
  };
  for (const auto &thrower : throwers) {
    target.action = thrower;
    QEvent event(QEvent::User);
    // The throw leaves event() before it returns a result, so the delivery reports false, and the
    // loop still reaches the next thrower.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
  }
  // A posted event goes through the running loop the same way.
  target.action = [] { throw EKvError(u"posted"); };
  // postEvent takes ownership of the heap-allocated event, and processEvents then delivers it
  // through the loop.
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::processEvents();

  // Cleared before the check so that no later test reports into this test's local vector after it
  // is gone.
  application.SetErrorReport({});
  // One message per throw, in order: the EKvError text, what() of the std::exception, "Unknown
  // error" for the thrown int, then the posted event's message.
  EXPECT_EQ(reported, (std::vector<std::u16string>{u"Cannot create file \"x\" [5]",
                                                   u"plain failure", u"Unknown error", u"posted"}));
}

TEST(Theme, TheProgramsThemeIsInItsResources) {
  auto &application = *static_cast<QApplication *>(QCoreApplication::instance());
  std::vector<std::u16string> messages;
  // A theme found in the resources returns true and sends nothing to the report.
  EXPECT_TRUE(ApplyTheme(application, DefaultThemeName,
                         [&](const std::u16string &message) { messages.push_back(message); }));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(application.styleSheet().contains(QStringLiteral("QPushButton")));
  // The style sheet belongs to the whole application, so it is reset for the tests that follow.
  application.setStyleSheet(QString());
}

TEST(Theme, AMissingThemeIsReportedByNameAndTheDefaultLookStays) {
  auto &application = *static_cast<QApplication *>(QCoreApplication::instance());
  application.setStyleSheet(QString());
  std::vector<std::u16string> messages;
  // A name with no matching resource returns false, is reported with its name, and leaves the
  // empty sheet unchanged.
  EXPECT_FALSE(ApplyTheme(application, u"Metro Grey",
                          [&](const std::u16string &message) { messages.push_back(message); }));
  EXPECT_EQ(messages, std::vector<std::u16string>{u"Style 'Metro Grey' not found"});
  EXPECT_TRUE(application.styleSheet().isEmpty());
}

// In the program's theme the focused site button's frame has the colour of a focused box's border.
TEST(Theme, TheFocusedSiteButtonsFrameIsTheFocusedBoxesBorderColour) {
  auto &application = *static_cast<QApplication *>(QCoreApplication::instance());
  ASSERT_TRUE(ApplyTheme(application, DefaultThemeName, {}));
  // `sites` is declared outside the block, so it outlives the row that is given a pointer to it.
  const std::vector<TKvSite> sites = {{1, 1, u"https://one.example", u"one.example"}};
  {
    QWidget window;
    window.resize(379, 100);
    auto *row = new TKvThumbButtonGroup(&window);
    // The row starts 8 px in and is 353 px wide, so it fits inside the 379 px window with equal
    // margins.
    row->setGeometry(8, 8, 353, 72);
    row->SetSites(&sites);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    row->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(row->hasFocus());
    const QImage picture = row->grab().toImage();
    // The points lie on the left edge, the top edge and the right edge of the focused first
    // button's frame, and each must be the focused border colour.
    for (const QPoint at : {QPoint(2, 12), QPoint(55, 3), QPoint(107, 12)})
      EXPECT_EQ(picture.pixelColor(at), QColor(0x2F, 0x7A, 0xC8)) << at.x() << "," << at.y();
    row->SetSites(nullptr);
  }
  application.setStyleSheet(QString());
}

// The theme waits for the first widget that is measured or shown: widgets made and left alone (the
// tray program's hidden owner, its menu) do not bring it, and whatever comes first is themed from
// its first appearance.
TEST(Theme, AppliedBeforeTheFirstWidgetThatIsShownAndNotBefore) {
  auto &application = *static_cast<QApplication *>(QCoreApplication::instance());
  // Each case has a name for SCOPED_TRACE and an action that makes one kind of widget appear
  // first, returning that widget or nullptr.
  struct TCase {
    const char *name;
    std::function<QWidget *(QWidget &hiddenOwner, QMenu &menu)> show;
  };
  const TCase cases[] = {
      {"the menu pops up",
       [](QWidget &, QMenu &menu) {
         menu.popup(QPoint(10, 10));
         return &menu;
       }},
      {"a box opens",
       [](QWidget &hiddenOwner, QMenu &) {
         auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Title"),
                                     QStringLiteral("Text"), QMessageBox::Close, &hiddenOwner);
         box->show();
         return static_cast<QWidget *>(box);
       }},
      {"a window opens",
       [](QWidget &hiddenOwner, QMenu &) {
         auto *window = new QWidget(&hiddenOwner, Qt::Window);
         window->show();
         return window;
       }},
      {"a tooltip is asked for",
       [](QWidget &hiddenOwner, QMenu &) {
         QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
         QCoreApplication::sendEvent(&hiddenOwner, &help);
         // A tooltip request brings no widget the test can check, so only the application's sheet
         // is tested.
         return static_cast<QWidget *>(nullptr);
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    application.setStyleSheet(QString());
    // Each case arms the theme again on an emptied sheet, so a case cannot pass on an earlier
    // case's theme.
    ApplyThemeBeforeFirstWidget(application, DefaultThemeName);
    QWidget hiddenOwner;
    QMenu menu(&hiddenOwner);
    menu.addAction(QStringLiteral("Exit"));
    // The events from creating hiddenOwner and the menu run here, and the sheet must still be
    // empty because neither widget was shown.
    QCoreApplication::processEvents();
    EXPECT_TRUE(application.styleSheet().isEmpty());

    QWidget *shown = c.show(hiddenOwner, menu);
    EXPECT_TRUE(application.styleSheet().contains(QStringLiteral("QPushButton")));
    if (shown) {
      // A widget styled by an application style sheet is drawn through QStyleSheetStyle, which
      // shows the theme was in place from its first appearance.
      EXPECT_TRUE(shown->style()->inherits("QStyleSheetStyle"));
    }
    menu.hide();
  }
  application.setStyleSheet(QString());
}
