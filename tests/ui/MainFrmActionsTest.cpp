// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFixture.h"
#include "crypto/SitePassword.h"
#include "storage/Settings.h"
#include "support/ReadOnlyFolder.h"
#include "ui/ThumbButtonGroup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <filesystem>
#include <functional>

namespace {

// A window opened on three stored sites with logins for the first two.
class MainWindowActionsTest : public MainWindowTest {
protected:
  // Runs the base set-up first, then replaces its lists so that every case starts with the same
  // three buttons, the same three login lines and no records file.
  void SetUp() override {
    MainWindowTest::SetUp();
    Reopen();
  }

  // Closes the window when one is open (which writes its lists), puts the given list files in
  // place, without records of the sites, and opens the window again.
  void Reopen(const std::string &urls = StoredSiteFile,
              const std::string &logins = "1:alice\r\n1:bob\r\n2:carol\r\n") {
    // The window is closed before the files are put, because closing writes its lists; putting the
    // files first would let that write overwrite them.
    window.reset();
    Put("urls.db", urls);
    Put("logins.db", logins);
    // Removing the records file keeps site rules and password versions from an earlier row out of
    // the next window; delete questions name them when they exist.
    std::filesystem::remove(data / "records.db");
    window = Open();
    window->show();
    // Waiting for the exposed window gives the thumb group real geometry, so ButtonRect and
    // mapToGlobal give points that land on the buttons.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Looks the button up by object name and clicks it, so its clicked signal runs the same handler
  // a user's click would run.
  void Press(const char *name) { Control<QAbstractButton>(*window, name)->click(); }

  // Builds the mouse event with the point in the group's own coordinates and the global point from
  // mapToGlobal. sendEvent delivers it at once, without the window system, so callers must pass
  // points from ButtonRect.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    TKvThumbButtonGroup *group = window->bgThumbs;
    QMouseEvent event(type, QPointF(at), QPointF(group->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(group, &event);
  }
  // A press and a release at the same centre point with no move between them stay under any drag
  // threshold, so the group takes them as a click on that button.
  void ClickSite(int position) {
    const QPoint at = window->bgThumbs->ButtonRect(position).center();
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }
  // Drags the button at from so that it ends at to.
  void DragSite(int from, int to) {
    const QRect target = window->bgThumbs->ButtonRect(to);
    const QPoint quarter(target.width() / 4, 0);
    const QPoint drop = to > from ? target.center() + quarter : target.center() - quarter;
    const QPoint start = window->bgThumbs->ButtonRect(from).center();
    Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // This first move goes straight down by DragThreshold from the press point, so the group
    // starts a drag before the pointer travels sideways to the drop point.
    Mouse(QEvent::MouseMove, start + QPoint(0, TKvThumbButtonGroup::DragThreshold), Qt::NoButton,
          Qt::LeftButton);
    Mouse(QEvent::MouseMove, drop, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, drop, Qt::LeftButton, Qt::NoButton);
  }

  // Sets the master password, then the URL, then the login. Changing the URL empties the login
  // box, so setting the login before the URL would lose it. Each setter fires the change signals a
  // user's typing would fire.
  void Type(const QString &master, const QString &url, const QString &login) {
    window->edMasterPass->setText(master);
    window->edURL->setText(url);
    window->edLogin->setEditText(login);
  }

  // Copies the list's UTF-16 lines in order, so they can be compared with expected QStringLists.
  static QStringList Lines(const TKvStringList &list) {
    QStringList lines;
    for (int32_t i = 0; i < list.Count(); ++i)
      lines << QString::fromStdU16String(list.Get(i));
    return lines;
  }
  // Reads the drop-down's items, not its edit text; what the box shows is read with currentText.
  QStringList Entries() const {
    QStringList entries;
    for (int i = 0; i < window->edLogin->count(); ++i)
      entries << window->edLogin->itemText(i);
    return entries;
  }
  // Gives the full URL held for the button at that position, not its shortened caption.
  QString ButtonURL(int position) const {
    return QString::fromStdU16String(window->Site(position).URL);
  }
  // Runs the same derivation the program uses on exactly the given strings, so an expected
  // password follows the text typed, letter case included.
  static QString Derived(const QString &master, const QString &url, const QString &login) {
    return QString::fromStdU16String(
        DeriveSitePassword(master.toStdU16String(), url.toStdU16String(), login.toStdU16String()));
  }

  // Each line is "index:URL" ended by CR LF. StoredSites holds the same lines without the breaks,
  // in the order the window is expected to keep.
  static constexpr char StoredSiteFile[] =
      "1:https://one.example\r\n2:https://two.example\r\n3:http://three.example\r\n";
  const QStringList StoredSites = {"1:https://one.example", "2:https://two.example",
                                   "3:http://three.example"};
  // Site 1 has two logins, site 2 has one and site 3 has none; the delete questions and login
  // offers below rely on these counts.
  const QStringList StoredLogins = {"1:alice", "1:bob", "2:carol"};
  // Resetting this pointer closes the window, which writes urls.db and logins.db.
  std::unique_ptr<TfmMain> window;
};

TEST_F(MainWindowActionsTest, GenerateChecksMasterPasswordThenURLThenSeparatorAndChangesNothing) {
  struct Row {
    QString master, url, warning;
  };
  // The rows fix the order of the checks. The master password is checked first, even when the URL
  // is empty too. A URL with no scheme, or with one slash after it, is not valid.
  const Row rows[] = {
      {"", "", "Error: Please enter a master password!"},
      {"", "https://new.example", "Error: Please enter a master password!"},
      {"pw", "", "Error: Please enter an URL!"},
      {"pw", "new.example", "Error: Please enter a valid URL!"},
      {"pw", "https:/new.example", "Error: Please enter a valid URL!"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.master.toStdString() + " | " + row.url.toStdString());
    // The warnings are cleared for each row, so each row must produce exactly one warning of its
    // own.
    warnings.clear();
    Type(row.master, row.url, "dave");
    Press("bbGenerate");
    EXPECT_EQ(warnings, QStringList{row.warning});
    EXPECT_TRUE(window->edPassword->text().isEmpty());
    // The drop-down stays empty: a refused Generate adds no "dave" entry, and no site has been
    // clicked to fill it.
    EXPECT_EQ(window->edLogin->count(), 0);
    EXPECT_EQ(window->bgThumbs->Count(), 3);
    EXPECT_EQ(Lines(window->URLs()), StoredSites);
    EXPECT_EQ(Lines(window->Logins()), StoredLogins);
  }
  // Refusals go to warnings only; nothing reaches the error list.
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowActionsTest, GenerateForANewSiteListsAndKeepsTheURLAsTyped) {
  struct Row {
    QString url, login;
    QString siteLine, caption;
    QStringList newLogins;
  };
  const Row rows[] = {
      {"https://New.example:8080/path?q#f",
       "dave",
       "4:https://New.example:8080/path?q#f",
       "   New.example",
       {"4:dave"}},
      {"https://[::1]:8080/admin", "dave", "4:https://[::1]:8080/admin", "   ::1", {"4:dave"}},
      {"a://", "dave", "4:a://", "   ", {"4:dave"}},
      {"ftp://files.example", "", "4:ftp://files.example", "   files.example", {}},
      // A path on a host that already has a button makes a second site with the same caption.
      {"https://one.example/login",
       "dave",
       "4:https://one.example/login",
       "   one.example",
       {"4:dave"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.url.toStdString());
    // Each row reopens the window on the three stored sites, so the new site always takes index 4,
    // one past the highest stored index 3.
    Reopen();
    Type("pw", row.url, row.login);
    Press("bbGenerate");
    EXPECT_EQ(window->edPassword->text(), Derived("pw", row.url, row.login));
    EXPECT_EQ(Lines(window->URLs()), StoredSites + QStringList{row.siteLine});
    EXPECT_EQ(Lines(window->Logins()), StoredLogins + row.newLogins);
    ASSERT_EQ(window->bgThumbs->Count(), 4);
    EXPECT_EQ(window->bgThumbs->Caption(3), row.caption);
    EXPECT_EQ(window->Site(3).Index, 4);
    EXPECT_EQ(ButtonURL(3), row.url);
    // The boxes keep what was typed and the new button is not the remembered one.
    EXPECT_EQ(window->edURL->text(), row.url);
    EXPECT_EQ(window->edLogin->currentText(), row.login);
    // Generate lists the new site, but it does not remember its button; only a click does that.
    EXPECT_EQ(window->LastClickedButton(), -1);
    // Its button gives back the full URL, and so the same password.
    ClickSite(3);
    // The click fills the login box, so the row's login is put back before Generate. This keeps
    // the comparison on the same three inputs.
    window->edLogin->setEditText(row.login);
    Press("bbGenerate");
    EXPECT_EQ(window->edPassword->text(), Derived("pw", row.url, row.login));
    EXPECT_EQ(window->bgThumbs->Count(), 4);
  }
  EXPECT_TRUE(warnings.isEmpty());
  EXPECT_TRUE(errors.isEmpty());
}

// What Generate gives for a URL, the button it leaves gives later: any other spelling, letter case
// included, is another site with a button of its own.
TEST_F(MainWindowActionsTest, KnownURLIsMatchedExactlyAndItsButtonGivesWhatGenerateGave) {
  struct Row {
    QString url;
    bool newSite;
  };
  // The ü and Ü rows show that non-ASCII letters follow the same rule: only the stored spelling
  // matches, and any other case makes a new site.
  const Row rows[] = {
      {"https://one.example", false},         {"HTTPS://ONE.Example", true},
      {"https://One.example", true},          {"https://one.example/", true},
      {"https://b\u00fccher.example", false}, {"https://B\u00dcCHER.example", true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.url.toStdString());
    // Two sites and no login lines, so a new site gets index 3 and its only login line is "3:bob".
    Reopen("1:https://one.example\r\n2:https://b\u00fccher.example\r\n", "");
    Type("pw", row.url, "bob");
    Press("bbGenerate");
    const QString shown = window->edPassword->text();
    EXPECT_EQ(shown, Derived("pw", row.url, "bob"));
    ASSERT_EQ(window->bgThumbs->Count(), row.newSite ? 3 : 2);
    EXPECT_EQ(window->URLs().Count(), row.newSite ? 3 : 2);
    // A matched URL adds no button, so there is no new button to click.
    if (!row.newSite)
      continue;
    EXPECT_EQ(Lines(window->Logins()), QStringList{"3:bob"});
    ClickSite(2);
    window->edLogin->setEditText("bob");
    Press("bbGenerate");
    // The new button keeps the URL exactly as typed, so it derives the password Generate first
    // showed.
    EXPECT_EQ(window->edPassword->text(), shown);
  }
  EXPECT_TRUE(errors.isEmpty());
}

// Logins, too, give another password in another case: each spelling is an entry of its own.
TEST_F(MainWindowActionsTest, GenerateAddsEachLoginSpellingOnceAndRecordsItForTheClickedSite) {
  ClickSite(1); // two.example, login carol
  window->edMasterPass->setText("pw");
  window->edLogin->setEditText("bob");
  Press("bbGenerate");
  EXPECT_EQ(window->edPassword->text(), Derived("pw", "https://two.example", "bob"));
  window->edLogin->setEditText("Bob");
  Press("bbGenerate");
  EXPECT_EQ(window->edPassword->text(), Derived("pw", "https://two.example", "Bob"));
  // Typing "bob" again adds neither an entry nor a login line; "Bob" counts as a different login
  // and gets one of each.
  window->edLogin->setEditText("bob");
  Press("bbGenerate");
  EXPECT_EQ(Entries(), QStringList({"carol", "bob", "Bob"}));
  EXPECT_EQ(window->edLogin->currentText(), "bob");
  EXPECT_EQ(Lines(window->Logins()), StoredLogins + QStringList({"2:bob", "2:Bob"}));
  // Generate leaves the clicked button remembered, which is why each new login is recorded against
  // index 2.
  EXPECT_EQ(window->LastClickedButton(), 1);
  EXPECT_EQ(window->bgThumbs->Count(), 3);
}

TEST_F(MainWindowActionsTest, GenerateWithAnEmptyLoginAddsOneEmptyEntryAndRecordsNothing) {
  ClickSite(0);
  window->edMasterPass->setText("pw");
  // Two presses with an empty login add a single empty entry, and neither writes a "1:" line with
  // no name.
  Press("bbGenerate");
  Press("bbGenerate");
  EXPECT_EQ(Entries(), QStringList({"alice", "bob", ""}));
  EXPECT_EQ(window->edLogin->currentText(), "");
  EXPECT_EQ(Lines(window->Logins()), StoredLogins);
}

TEST_F(MainWindowActionsTest, GenerateRecordsNoLoginUnlessTheURLBoxHoldsTheRememberedButtonsURL) {
  struct Row {
    const char *what;
    int click; // -1: none
    QString url;
    QStringList logins;
    int buttons;
  };
  // A login is recorded only when a button is remembered and the URL box holds its URL exactly. A
  // known URL typed without a click records nothing. A case variant of the clicked URL is a new
  // site, index 4, which gets "4:dave".
  const Row rows[] = {
      {"known URL typed before any click", -1, "https://two.example", StoredLogins, 3},
      {"another site's URL typed after a click", 0, "https://two.example", StoredLogins, 3},
      {"the clicked URL in other case: a new site", 0, "HTTPS://one.EXAMPLE",
       StoredLogins + QStringList{"4:dave"}, 4},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Reopen();
    if (row.click >= 0)
      ClickSite(row.click);
    Type("pw", row.url, "dave");
    Press("bbGenerate");
    EXPECT_EQ(window->edPassword->text(), Derived("pw", row.url, "dave"));
    EXPECT_EQ(Lines(window->Logins()), row.logins);
    EXPECT_EQ(window->bgThumbs->Count(), row.buttons);
  }
}

TEST_F(MainWindowActionsTest, PortThatIsNoNumberIsReportedAfterThePasswordIsShownAndAddsNoSite) {
  // "http" stands where the port number goes, so a URL parse fails after the password has been
  // derived.
  Type("pw", "https://new.example:http/", "dave");
  Press("bbGenerate");
  // The error is reported, but the password is still shown and the login entry is still added;
  // only the site and its login line are left out.
  EXPECT_EQ(errors, QStringList{"''http'' is not a valid integer value"});
  EXPECT_EQ(window->edPassword->text(), Derived("pw", "https://new.example:http/", "dave"));
  EXPECT_EQ(Entries(), QStringList{"dave"});
  EXPECT_EQ(window->bgThumbs->Count(), 3);
  EXPECT_EQ(Lines(window->URLs()), StoredSites);
  EXPECT_EQ(Lines(window->Logins()), StoredLogins);
}

TEST_F(MainWindowActionsTest, SiteThatGetsNoIndexLeavesNoButton) {
  // The single stored site has the largest int32_t index. The new site is not given one of the
  // free lower indices, so Generate reports that no index is free.
  Reopen("2147483647:https://last.example\r\n");
  Type("pw", "https://new.example", "dave");
  Press("bbGenerate");
  EXPECT_EQ(errors, QStringList{"No free site index"});
  EXPECT_EQ(window->bgThumbs->Count(), 1);
  EXPECT_EQ(window->URLs().Count(), 1);
  // The default login lines are still in place, because Reopen loaded them with this file and
  // nothing was recorded.
  EXPECT_EQ(Lines(window->Logins()), StoredLogins);
}

TEST_F(MainWindowActionsTest, CopyPutsThePasswordOnTheClipboardMarkedSecretAndKeepsItSelected) {
  Type("pw", "https://one.example", "");
  Press("bbGenerate");
  const QString password = window->edPassword->text();
  ASSERT_FALSE(password.isEmpty());
  Press("sbCopy");
  const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text(), password);
  // The copy carries a password-manager hint with the value "secret", and the whole password stays
  // selected in the box.
  EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(window->edPassword->selectedText(), password);
  // The program's guard took it over: it leaves the clipboard later.
  EXPECT_TRUE(clipboardGuard.HoldsOurs());
  EXPECT_TRUE(clipboardGuard.Pending());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowActionsTest, CopySaysSoForAMomentInTheWindowByButtonOrByKeys) {
  Type("pw", "https://one.example", "");
  Press("bbGenerate");
  auto *notice = Control<QLabel>(*window, "lbCopied");
  auto *shown = Control<QTimer>(*window, "tmCopiedShown");
  // The loop runs once for the Copy button and once for Ctrl+C in the password box; both must show
  // the same notice.
  for (const bool byKeys : {false, true}) {
    SCOPED_TRACE(byKeys ? "Ctrl+C in the password box" : "Copy");
    EXPECT_FALSE(notice->isVisible());
    if (byKeys) {
      window->edPassword->selectAll();
      QTest::keyClick(window->edPassword, Qt::Key_C, Qt::ControlModifier);
    } else {
      Press("sbCopy");
    }
    // In place of the link, which comes back once the notice has gone.
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), "Copied; the clipboard clears in 30 s");
    EXPECT_FALSE(window->lbSite->isVisible());
    // The notice must lie inside the window, and its text must fit its label's width.
    EXPECT_TRUE(window->rect().contains(notice->geometry()));
    EXPECT_LE(notice->fontMetrics().horizontalAdvance(notice->text()), notice->width());
    // Restarting the timer at 1 ms ends the notice at once instead of after the full display time.
    // The wait then checks that the timeout hides it and brings the link back.
    shown->start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisible(); }));
    EXPECT_TRUE(window->lbSite->isVisible());
  }
  // Nothing copied, nothing said.
  window->edPassword->clear();
  Press("sbCopy");
  EXPECT_FALSE(notice->isVisible());
}

// "Copy" must never hand over a password of other inputs than the ones the window shows.
TEST_F(MainWindowActionsTest, AnyChangeOfTheInputsTakesThePasswordAwayBeforeCopyCanReachIt) {
  // Each change is made to a freshly derived password. The password box must be empty afterwards,
  // and a following Copy must leave the user's clipboard text in place.
  const struct {
    const char *what;
    std::function<void(TfmMain &)> change;
  } rows[] = {
      {"a key in the master password", [](TfmMain &w) { w.edMasterPass->setText("pw2"); }},
      {"another URL", [](TfmMain &w) { w.edURL->setText("https://two.example"); }},
      {"a URL that Generate refuses",
       [](TfmMain &w) {
         w.edURL->setText("two.example");
         w.bbGenerate->click();
       }},
      {"another login", [](TfmMain &w) { w.edLogin->setEditText("bobby"); }},
      {"another login picked", [](TfmMain &w) { w.edLogin->setCurrentIndex(0); }},
  };
  QClipboard &clipboard = *QGuiApplication::clipboard();
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    Reopen();
    // The click fills the drop-down with alice and bob, so index 0 picks alice, a login other than
    // the one just typed.
    ClickSite(0);
    Type("pw", "https://one.example", "bob");
    Press("bbGenerate");
    ASSERT_FALSE(window->edPassword->text().isEmpty());
    row.change(*window);
    EXPECT_TRUE(window->edPassword->text().isEmpty());
    // Known text goes on the clipboard first, so a Copy that did anything would show up as a
    // change.
    clipboard.setText("the user's own text");
    Press("sbCopy");
    EXPECT_EQ(clipboard.text(), "the user's own text");
  }
}

TEST_F(MainWindowActionsTest, CopyKeysMarkThePasswordSecretAndAnEmptyBoxLeavesTheClipboardAlone) {
  QClipboard &clipboard = *QGuiApplication::clipboard();
  QLineEdit *box = window->edPassword;
  box->setFocus();
  // keyBindings gives every key sequence the platform maps to Copy; each one is tried below.
  const QList<QKeySequence> copyKeys = QKeySequence::keyBindings(QKeySequence::Copy);
  ASSERT_FALSE(copyKeys.isEmpty());

  // Nothing to copy: what the user had on the clipboard stays.
  clipboard.setText("the user's own text");
  Press("sbCopy");
  EXPECT_EQ(clipboard.text(), "the user's own text");
  QTest::keySequence(box, copyKeys.first());
  EXPECT_EQ(clipboard.text(), "the user's own text");
  // An empty copy starts no clearing either.
  EXPECT_FALSE(clipboardGuard.Pending());

  Type("pw", "https://one.example", "");
  Press("bbGenerate");
  const QString password = box->text();
  ASSERT_FALSE(password.isEmpty());
  for (const QKeySequence &keys : copyKeys) {
    SCOPED_TRACE(keys.toString().toStdString());
    clipboard.setText("before");
    // The selection starts at character 2 and is 5 characters long. For a password "abcdefgh" the
    // copy must be "cdefg", not the whole password.
    box->setSelection(2, 5);
    QTest::keySequence(box, keys);
    const QMimeData *mime = clipboard.mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), password.mid(2, 5));
    EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_TRUE(clipboardGuard.HoldsOurs()); // the key's copy went through the program's guard
    // Clearing here means the next key's HoldsOurs check proves a new copy, not one left over from
    // this one.
    clipboardGuard.ClearIfOurs();
    EXPECT_TRUE(clipboard.text().isEmpty());
  }
  // No context menu, whose "Copy" would put the password out unmarked, and no dragging it out.
  EXPECT_EQ(box->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(box->dragEnabled());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowActionsTest, ACopyOutlivesTheWindowAndTheClipboardSectionSurvivesItsClosing) {
  window.reset();
  // The section has a user's comment line and a value with a trailing space. It must come back
  // byte for byte after the window writes its own entries.
  const std::string section = "[Clipboard]\r\n; the user's note\r\nClearAfter = 2 \r\n\r\n";
  Put("config.ini", section);
  Reopen();
  Type("pw", "https://one.example", "");
  Press("bbGenerate");
  Press("sbCopy");
  const QString password = window->edPassword->text();
  window.reset(); // writes the position into config.ini
  // The guard is the program's: the window's end neither clears nor cancels.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), password);
  EXPECT_TRUE(clipboardGuard.Pending());
  EXPECT_EQ(Get("config.ini").substr(0, section.size()), section);
  EXPECT_NE(Get("config.ini").find("Top="), std::string::npos);
  // The trailing space after the value does not stop it loading as 2.
  EXPECT_EQ(LoadClipboardClearAfter((data / "config.ini").u16string()), 2);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowActionsTest, ChoosingASiteShowsItsURLAndOffersItsLoginsWithNoneSelected) {
  Type("pw", "https://one.example", "zed");
  // The entry "zed" is added here so that the click below can be seen to drop it.
  Press("bbGenerate"); // entry "zed" and a password
  ASSERT_FALSE(window->edPassword->text().isEmpty());
  // The box already holds this URL, so no change empties the drop-down: the click refills it.
  ClickSite(0);
  EXPECT_EQ(window->LastClickedButton(), 0);
  EXPECT_TRUE(window->edPassword->text().isEmpty());
  EXPECT_EQ(window->edURL->text(), "https://one.example");
  EXPECT_EQ(Entries(), QStringList({"alice", "bob"}));
  EXPECT_EQ(window->edLogin->currentText(), "");
  // Index -1 means no entry is selected, though the site's logins are offered.
  EXPECT_EQ(window->edLogin->currentIndex(), -1);

  ClickSite(2);
  EXPECT_EQ(window->LastClickedButton(), 2);
  EXPECT_EQ(window->edURL->text(), "http://three.example");
  // The third site has no login lines, so its click leaves the drop-down empty.
  EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(MainWindowActionsTest, ChangingTheURLEmptiesTheLoginDropDownAndThePassword) {
  ClickSite(0);
  window->edMasterPass->setText("pw");
  window->edLogin->setEditText("alice");
  Press("bbGenerate");
  const QString password = window->edPassword->text();
  window->edURL->setText("https://one.example"); // the same text: no change
  EXPECT_EQ(Entries(), QStringList({"alice", "bob"}));
  EXPECT_EQ(window->edLogin->currentText(), "alice");
  EXPECT_EQ(window->edPassword->text(), password);
  // One character less is a change: the drop-down and the password are emptied. The remembered
  // button and the login lines stay as they were.
  window->edURL->setText("https://one.exampl");
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_EQ(window->edLogin->currentText(), "");
  EXPECT_TRUE(window->edPassword->text().isEmpty());
  EXPECT_EQ(window->LastClickedButton(), 0);
  EXPECT_EQ(Lines(window->Logins()), StoredLogins);
}

TEST_F(MainWindowActionsTest, ReorderListsTheSitesInButtonOrderAndFollowsTheRememberedButton) {
  struct Row {
    int remembered, from, to, rememberedAfter;
    QStringList sites;
  };
  const QStringList from0to2 = {"2:https://two.example", "3:http://three.example",
                                "1:https://one.example"};
  const QStringList from2to0 = {"3:http://three.example", "1:https://one.example",
                                "2:https://two.example"};
  const QStringList from0to1 = {"2:https://two.example", "1:https://one.example",
                                "3:http://three.example"};
  // Each row gives the remembered position before and after the drag. For example, remembering 1
  // (two.example) and dragging 0 to 2 gives the order two, three, one, so two.example is then at
  // position 0.
  const Row rows[] = {
      {-1, 0, 2, -1, from0to2}, {0, 0, 2, 2, from0to2}, {1, 0, 2, 0, from0to2},
      {2, 0, 2, 1, from0to2},   {2, 2, 0, 0, from2to0}, {0, 2, 0, 1, from2to0},
      {1, 2, 0, 2, from2to0},   {2, 0, 1, 2, from0to1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "remembered " << row.remembered << ", " << row.from << " to " << row.to);
    Reopen();
    if (row.remembered >= 0)
      ClickSite(row.remembered);
    DragSite(row.from, row.to);
    // Stored indices start as position plus one, so the button now at the drop position must carry
    // index from + 1.
    EXPECT_EQ(window->Site(row.to).Index, row.from + 1);
    EXPECT_EQ(window->LastClickedButton(), row.rememberedAfter);
    EXPECT_EQ(Lines(window->URLs()), row.sites);
    // A reorder moves only URL lines; the login lines keep their text and order, since they refer
    // to indices, not positions.
    EXPECT_EQ(Lines(window->Logins()), StoredLogins);
  }
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowActionsTest, LinesWithoutASiteKeepTheirPlaceThroughReorderAndDelete) {
  // Two lines give no button: one is not a site and one has a port that is not a number. Only the
  // three valid lines take part in moves.
  Reopen("1:https://one.example\r\nnot a site\r\n2:https://two.example\r\n"
         "4:http://four.example:80a/\r\n3:http://three.example\r\n");
  ASSERT_EQ(window->bgThumbs->Count(), 3);
  DragSite(0, 2);
  // The three sites swap among the line slots that held sites. The lines without a site stay at
  // positions 1 and 3 of the file.
  EXPECT_EQ(Lines(window->URLs()),
            QStringList({"2:https://two.example", "not a site", "3:http://three.example",
                         "4:http://four.example:80a/", "1:https://one.example"}));
  // After the drag, position 1 holds three.example, so the delete removes its line alone.
  ClickSite(1);
  Press("sbDeleteURL");
  EXPECT_EQ(Lines(window->URLs()),
            QStringList({"2:https://two.example", "not a site", "4:http://four.example:80a/",
                         "1:https://one.example"}));
  EXPECT_EQ(Captions(*window), QStringList({"   two.example", "   one.example"}));
  // Lines without a site are skipped on loading without reporting any error.
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(MainWindowActionsTest, RestingOnASiteButtonShowsItsWholeURL) {
  Type("pw", "https://a-rather-long-host-name.example/sign-in?next=%2F", "");
  Press("bbGenerate");
  // Position 0 is a stored site. Position 3 is the long URL just added, whose caption shows only
  // the host while the tooltip shows the path and query too.
  for (int position : {0, 3}) {
    SCOPED_TRACE(position);
    const QPoint at = window->bgThumbs->ButtonRect(position).center();
    // A tooltip help event sent straight to the group at a button's centre makes the group show
    // that button's tip.
    QHelpEvent help(QEvent::ToolTip, at, window->bgThumbs->mapToGlobal(at));
    QApplication::sendEvent(window->bgThumbs, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), ButtonURL(position));
    QToolTip::hideText();
  }
}

TEST_F(MainWindowActionsTest, DeleteURLRemovesTheRememberedSiteWithItsLoginsAndForgetsIt) {
  ClickSite(0);
  Type("pw", "https://one.example", "alice");
  Press("bbGenerate");
  Press("sbDeleteURL");
  EXPECT_EQ(Captions(*window), QStringList({"   two.example", "   three.example"}));
  EXPECT_EQ(Lines(window->URLs()), StoredSites.mid(1));
  // Both of site 1's logins go with it; site 2's carol stays.
  EXPECT_EQ(Lines(window->Logins()), QStringList{"2:carol"});
  EXPECT_EQ(window->LastClickedButton(), -1);
  EXPECT_EQ(window->edURL->text(), "");
  EXPECT_EQ(window->edLogin->currentText(), "");
  EXPECT_TRUE(Entries().isEmpty());
  EXPECT_TRUE(window->edPassword->text().isEmpty());

  // Nothing is remembered any more: a second press deletes nothing.
  window->edURL->setText("https://two.example");
  Press("sbDeleteURL");
  EXPECT_EQ(window->bgThumbs->Count(), 2);
  EXPECT_EQ(Lines(window->URLs()), StoredSites.mid(1));
  EXPECT_EQ(Lines(window->Logins()), QStringList{"2:carol"});
  EXPECT_EQ(window->edURL->text(), "https://two.example");
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowActionsTest, DeleteURLAfterDraggingTheRememberedButtonDeletesThatSameSite) {
  ClickSite(0);
  DragSite(0, 2);
  // The remembered position follows the dragged button from 0 to 2, so the delete still hits
  // one.example.
  ASSERT_EQ(window->LastClickedButton(), 2);
  Press("sbDeleteURL");
  EXPECT_EQ(Captions(*window), QStringList({"   two.example", "   three.example"}));
  EXPECT_EQ(Lines(window->URLs()),
            QStringList({"2:https://two.example", "3:http://three.example"}));
  EXPECT_EQ(Lines(window->Logins()), QStringList{"2:carol"});
}

TEST_F(MainWindowActionsTest, DeleteLoginRemovesTheEntryItsTextMatchesExactly) {
  ClickSite(0);
  // Matching is exact, so "BOB" deletes nothing even though "bob" exists.
  window->edLogin->setEditText("BOB"); // another login
  Press("sbDeleteLogin");
  EXPECT_EQ(Lines(window->Logins()), StoredLogins);
  window->edLogin->setEditText("bob");
  Press("sbDeleteLogin");
  EXPECT_EQ(Lines(window->Logins()), QStringList({"1:alice", "2:carol"}));
  EXPECT_EQ(Entries(), QStringList{"alice"});
  // Deleting a login empties the login box but keeps the site remembered and its URL in the box.
  EXPECT_EQ(window->edLogin->currentText(), "");
  EXPECT_EQ(window->LastClickedButton(), 0);
  EXPECT_EQ(window->edURL->text(), "https://one.example");
}

TEST_F(MainWindowActionsTest, DeleteAsksFirstNamingTheSiteAndWhatGoesWithIt) {
  struct Row {
    int site;
    const char *button;
    const char *login;
    QString question;
  };
  // The site question counts the logins: two give "its 2 logins", one gives "its login", and none
  // adds no clause. The login question says that the password itself does not change.
  const Row rows[] = {
      {0, "sbDeleteURL", "",
       "Delete the site https://one.example from the list, with its 2 logins?"},
      {1, "sbDeleteURL", "", "Delete the site https://two.example from the list, with its login?"},
      {2, "sbDeleteURL", "", "Delete the site http://three.example from the list?"},
      {0, "sbDeleteLogin", "bob",
       "Delete the login \"bob\" of https://one.example from the list?\n\nIts password does not "
       "change: the same login gives it again."},
  };
  for (const Row &row : rows) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(row.question.toStdString() + (yes ? ", yes" : ", cancel"));
      Reopen();
      questions.clear();
      // Each row is answered once with cancel and once with yes; a cancel must change nothing.
      sayYes = yes;
      ClickSite(row.site);
      window->edLogin->setEditText(row.login);
      Press(row.button);
      EXPECT_EQ(questions, QStringList{row.question});
      // Only a confirmed Delete URL removes a button and empties the URL box.
      const bool siteGone = yes && QString(row.button) == "sbDeleteURL";
      EXPECT_EQ(window->bgThumbs->Count(), siteGone ? 2 : 3);
      // "1:bob" goes with a yes on site 0, either with the whole site or as the login asked about.
      EXPECT_EQ(Lines(window->Logins()).contains("1:bob"), !(yes && row.site == 0));
      EXPECT_EQ(window->edURL->text().isEmpty(), siteGone);
    }
  }
}

TEST_F(MainWindowActionsTest, DeleteURLSaysWhenTheSiteRulesOrVersionsGoWithIt) {
  // Each record line is the site index followed by a JSON object. The rules record and the version
  // record are for site 1, which the question then mentions.
  const std::string rules = R"(1:{"url":"https://one.example","rules":"minlength: 20;","from":""})";
  const std::string version = R"(1:{"url":"https://one.example","login":"bob","version":2})";
  struct Row {
    std::string records;
    QString after;
  };
  const Row rows[] = {
      {rules, "Its site rules go too: added again, it gives its passwords without them."},
      {version, "Its password versions go too: added again, it gives its first passwords."},
      {rules + "\r\n" + version,
       "Its site rules and password versions go too: added again, it gives its first passwords."},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.records);
    // The window is opened here without Reopen, because Reopen removes the records file this row
    // needs.
    window.reset();
    Put("records.db", row.records + "\r\n");
    window = Open();
    questions.clear();
    // The answer is cancel, so only the question text is checked and nothing is deleted.
    sayYes = false;
    ClickSite(0);
    Press("sbDeleteURL");
    EXPECT_EQ(questions, QStringList{"Delete the site https://one.example from the list, with its "
                                     "2 logins?\n\n" +
                                     row.after});
  }
}

TEST_F(MainWindowActionsTest, DeleteActionsChangeNothingWithoutTheRememberedSiteInView) {
  struct Row {
    const char *what;
    int click; // -1: none
    QString url, login;
    const char *button;
  };
  // A delete needs the remembered site's exact URL in the URL box, and a login delete also needs
  // the typed login to be recorded for that site. "carol" is offered but belongs to site 2; "ali"
  // is only part of an entry.
  const Row rows[] = {
      {"no site clicked", -1, "https://one.example", "alice", "sbDeleteURL"},
      {"no site clicked", -1, "https://one.example", "alice", "sbDeleteLogin"},
      {"another site's URL typed", 0, "https://two.example", "carol", "sbDeleteURL"},
      {"another site's URL typed", 0, "https://two.example", "carol", "sbDeleteLogin"},
      {"a new URL typed", 0, "https://new.example", "alice", "sbDeleteURL"},
      {"the URL box emptied", 0, "", "alice", "sbDeleteURL"},
      {"the clicked URL, a login recorded for another site", 0, "https://one.example", "carol",
       "sbDeleteLogin"},
      {"the clicked URL, a login typed that is no entry", 0, "https://one.example", "ali",
       "sbDeleteLogin"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.what) + ", " + row.button);
    Reopen();
    if (row.click >= 0)
      ClickSite(row.click);
    window->edURL->setText(row.url);
    // Every login is offered, so that only the site decides whether one is deleted.
    window->edLogin->clear();
    window->edLogin->addItems({"alice", "bob", "carol"});
    window->edLogin->setEditText(row.login);
    Press(row.button);
    EXPECT_EQ(window->bgThumbs->Count(), 3);
    EXPECT_EQ(Lines(window->URLs()), StoredSites);
    EXPECT_EQ(Lines(window->Logins()), StoredLogins);
    EXPECT_EQ(window->edURL->text(), row.url);
    // The URL box and the login box also keep what was typed, since nothing was deleted.
    EXPECT_EQ(window->edLogin->currentText(), row.login);
  }
}

TEST_F(MainWindowActionsTest, ClosingKeepsNewSitesAndDropsDeletedOnesAndTheirLogins) {
  Type("pw", "https://new.example/path", "dave");
  Press("bbGenerate");
  ClickSite(0);
  Press("sbDeleteURL");
  window.reset();
  // On closing, the file is written with the fixture's Mark at its start. The new site keeps index
  // 4 after the deleted index 1, and no index is renumbered.
  EXPECT_EQ(Get("urls.db"), std::string(Mark) +
                                "2:https://two.example\r\n3:http://three.example\r\n"
                                "4:https://new.example/path\r\n");
  // Site 1's logins leave with it, and dave, recorded for the new site, is kept.
  EXPECT_EQ(Get("logins.db"), std::string(Mark) + "2:carol\r\n4:dave\r\n");
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(MainWindowActionsTest, SiteButtonGivesTheSamePasswordAfterTheWindowIsOpenedAgain) {
  // The second URL runs in the window reopened by the first, so its button is again the last one.
  for (const QString url : {"https://www.example.org/login", "https://[::1]:8080/admin"}) {
    SCOPED_TRACE(url.toStdString());
    Type("pw", url, "dave");
    Press("bbGenerate");
    const QString signedUpWith = window->edPassword->text();
    ASSERT_EQ(signedUpWith, Derived("pw", url, "dave"));
    // The new site's button is the last one, and after reopening it must be at the same position.
    const int position = window->bgThumbs->Count() - 1;

    window.reset(); // closing writes the lists
    window = Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(window->bgThumbs->Count(), position + 1);
    ClickSite(position);
    EXPECT_EQ(window->edURL->text(), url);
    Type("pw", window->edURL->text(), "dave");
    Press("bbGenerate");
    EXPECT_EQ(window->edPassword->text(), signedUpWith);
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(MainWindowActionsTest, CloseEndsTheWindowWithCancel) {
  QSignalSpy finished(window.get(), &QDialog::finished);
  Press("bbClose");
  ASSERT_EQ(finished.count(), 1);
  // Closing ends the dialog with the Rejected result, the same result a cancel gives.
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowActionsTest, LinkIsUnderlinedUnderThePointerAndOpensTheHomePageOnClick) {
  QLabel *link = Control<QLabel>(*window, "lbSite");
  const QFont before = link->font();
  const QPoint at = link->rect().center();
  // A plain move with no button held stands for the pointer entering the link.
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(link->mapToGlobal(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(link, &move);
  EXPECT_TRUE(link->font().underline());
  // Only the underline changes; the pixel size and the font families stay, so the label's size
  // does not shift.
  EXPECT_EQ(link->font().pixelSize(), before.pixelSize());
  EXPECT_EQ(link->font().families(), before.families());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_FALSE(link->font().underline());
  EXPECT_TRUE(opened.isEmpty());
  // The click opens the home page through the fixture's capture, which records the address instead
  // of starting a browser.
  QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(opened, QStringList{HomePageAddress()});
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowActionsTest, URLAndLoginBoxesCutPastedTextAtTheFirstLineBreakOrNul) {
  struct Row {
    QString before;
    int cursor;
    QString pasted, after;
  };
  const Row rows[] = {
      {"", 0, "https://a.example\r\nhttps://b.example", "https://a.example"},
      {"https://.example", 8, QString("a\nb"), "https://a.example"},
      {"ab", 1, QString("x") + QChar(u'\0') + "y", "axb"},
      {"ab", 2, "\rx", "ab"},
  };
  // Both the URL box and the login combo box's own line edit apply the same cut.
  for (QLineEdit *box : {window->edURL, window->edLogin->lineEdit()}) {
    for (const Row &row : rows) {
      SCOPED_TRACE(box->objectName().toStdString() + " | " + row.pasted.toStdString());
      box->setText(row.before);
      box->setCursorPosition(row.cursor);
      QGuiApplication::clipboard()->setText(row.pasted);
      box->paste();
      EXPECT_EQ(box->text(), row.after);
    }
    // Text set by the program is cut at the first line break too, not only pasted text.
    box->setText("typed\nby program");
    EXPECT_EQ(box->text(), "typed");
  }
}

TEST_F(MainWindowActionsTest, UntickingSavePasswordLeavesNoMasterKeyWhileTyping) {
  window->edMasterPass->setText("pw");
  // Ticking with a master password typed writes master.key, which the assertion confirms first.
  window->cbSave->setChecked(true);
  ASSERT_TRUE(Has("master.key"));
  window->cbSave->setChecked(false);
  EXPECT_FALSE(Has("master.key"));
  // Typing more and pressing Generate must not save the key again once the tick is off.
  QTest::keyClicks(window->edMasterPass, "more");
  window->bbGenerate->click();
  EXPECT_FALSE(Has("master.key"));
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MainWindowActionsTest, UntickingSavePasswordInAReadOnlyDataFolderIsReportedAndKeepsTheTick) {
  window->edMasterPass->setText("pw");
  window->cbSave->setChecked(true);
  // The key file's bytes are kept so that the restored tick can be shown to have written nothing.
  const std::string sealed = Get("master.key");
  {
    // The folder is read-only only while this object lives, so deleting the key fails inside these
    // braces.
    const TReadOnlyFolder readOnly(data);
    window->cbSave->click();
  }
  // One report: putting the tick back saved nothing (that would have failed here too).
  EXPECT_EQ(errors, QStringList{"Cannot delete file \"" +
                                QString::fromStdU16String((data / "master.key").u16string()) +
                                "\". Permission denied"});
  EXPECT_TRUE(window->cbSave->isChecked());
  // The tick is back and the key file is unchanged.
  EXPECT_EQ(Get("master.key"), sealed);

  window.reset();
  window = Open();
  EXPECT_TRUE(window->cbSave->isChecked());
  EXPECT_EQ(window->edMasterPass->text(), "pw");
  // Reopening the window restores the saved password and adds no further error.
  EXPECT_EQ(errors.size(), 1);
}

TEST_F(MainWindowActionsTest, UntickingRunAtLogOnThatCannotBeRemovedIsReportedAndKeepsTheTick) {
  window->cbRunOnStartup->setChecked(true);
  // The run-at-log-on entry is a desktop file in the autostart folder under the fixture's folder;
  // its content is kept to compare after the failed removal.
  const auto entry = folder / "config" / "autostart" / "org.korvane.Quillgate.desktop";
  const std::string registered = ReadFile(entry);
  {
    // Making the entry's folder read-only makes the removal fail while the file itself stays
    // readable.
    const TReadOnlyFolder readOnly(entry.parent_path());
    window->cbRunOnStartup->click();
  }
  // One report: putting the tick back registered nothing (that would have failed here too).
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].toStdString(),
            "Failed to delete data for 'Korvane Quillgate'\n\nPermission denied");
  EXPECT_TRUE(window->cbRunOnStartup->isChecked());
  EXPECT_EQ(ReadFile(entry), registered);
  // The program path is still registered, so restoring the tick did not register it again.
  EXPECT_EQ(GetAutoRun(*env), ProgramPath);

  // The folder is writable again outside the braces, so this untick removes the entry without any
  // new error.
  window->cbRunOnStartup->click(); // writable again: the untick removes it
  EXPECT_FALSE(window->cbRunOnStartup->isChecked());
  EXPECT_EQ(GetAutoRun(*env), u"");
  EXPECT_EQ(errors.size(), 1);
}

// A site's button brings back the login last used with it, selected so that typing replaces it;
// the empty login too. Generate gives what the box shows.
TEST_F(MainWindowActionsTest, ASitesButtonFillsTheLoginLastUsedWithItSelected) {
  ClickSite(0);
  Type("pw", "https://one.example", "bob");
  Press("bbGenerate");
  ClickSite(1);
  // An empty login is remembered as the last one for two.example, even though carol is recorded
  // for it.
  Type("pw", "https://two.example", "");
  Press("bbGenerate");
  ClickSite(2);
  // The third site never had a Generate, so it brings back no login.
  EXPECT_EQ(window->edLogin->currentText(), "") << "no login recorded for the third site";

  // A later opening of the window brings them back too.
  window.reset();
  window = Open();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const struct {
    int Site;
    QString Login;
  } rows[] = {{0, "bob"}, {1, ""}, {2, ""}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.Site);
    ClickSite(row.Site);
    EXPECT_EQ(window->edLogin->currentText(), row.Login);
    // The whole login is selected, so the first key typed replaces it; an empty login selects
    // nothing.
    EXPECT_EQ(window->edLogin->lineEdit()->selectedText(), row.Login);
    // Choosing a site empties the password box, so the Generate below shows only the new
    // derivation.
    EXPECT_EQ(window->edPassword->text(), "");
    window->edMasterPass->setText("pw");
    Press("bbGenerate");
    EXPECT_EQ(window->edPassword->text(), Derived("pw", ButtonURL(row.Site), row.Login));
  }
  // The logins of the first site are still offered.
  ClickSite(0);
  // Bringing back "bob" does not narrow the offer; alice is still an entry.
  EXPECT_EQ(Entries(), QStringList({"alice", "bob"}));
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

} // namespace

namespace {

// With more sites than the row shows, what the user types in the URL box narrows the row; the box
// keeps exactly what was typed, a narrowed button chooses its own site, a drop among narrowed
// buttons reorders the list itself, and narrowing alone never touches the lists' files.
TEST_F(MainWindowActionsTest, TypingAURLNarrowsAFullRowAndLeavesTheTypedTextToDerive) {
  // Ten sites are more than the row shows at once, which turns on narrowing. mybank.org has index
  // 4 and is the only site with a login.
  const std::string urls = "1:https://bank.example\r\n2:https://mail.example\r\n"
                           "3:https://shop.example\r\n4:https://mybank.org\r\n"
                           "5:https://news.example\r\n6:https://forum.example\r\n"
                           "7:https://games.example\r\n8:https://docs.example\r\n"
                           "9:https://video.example\r\n10:https://maps.example\r\n";
  const std::string logins = "4:alice\r\n";
  Reopen(urls, logins);
  ASSERT_EQ(window->bgThumbs->Count(), 10);
  window->edURL->setFocus();
  // Narrowing does not follow case: "Bank" matches both bank.example and mybank.org, while the box
  // keeps "Bank" as typed.
  QTest::keyClicks(window->edURL, "Bank");
  EXPECT_EQ(window->edURL->text(), "Bank");
  EXPECT_EQ(Captions(*window), QStringList({"   bank.example", "   mybank.org"}));

  ClickSite(1);
  EXPECT_EQ(window->edURL->text(), "https://mybank.org");
  // The narrowed button at position 1 is the site at list position 3, and that list position is
  // what gets remembered.
  EXPECT_EQ(window->LastClickedButton(), 3) << "the site's place in the list";
  EXPECT_EQ(Entries(), QStringList({"alice"}));
  EXPECT_EQ(window->bgThumbs->Count(), 2) << "the clicked button stays where it was";

  window->edURL->selectAll();
  QTest::keyClick(window->edURL, Qt::Key_Backspace);
  // Emptying the box brings back all ten buttons.
  EXPECT_EQ(window->bgThumbs->Count(), 10);
  window.reset();
  // The files match the originals without the leading Mark a write adds, so neither list was
  // written.
  EXPECT_EQ(Get("urls.db"), urls) << "narrowing changed the site list";
  EXPECT_EQ(Get("logins.db"), logins);

  // Typed again, derived from what was typed; the new site then stands in the narrowed row.
  Reopen(urls, logins);
  window->edMasterPass->setText("master");
  window->edURL->setFocus();
  QTest::keyClicks(window->edURL, "https://bank");
  Press("bbGenerate");
  EXPECT_EQ(window->edPassword->text(), Derived("master", "https://bank", ""));
  EXPECT_EQ(window->edURL->text(), "https://bank");
  // The new site, index 11, appears in the narrowed row right after Generate, with the caption
  // "bank".
  EXPECT_EQ(Captions(*window), QStringList({"   bank.example", "   bank"}));
  window->edURL->selectAll();
  QTest::keyClicks(window->edURL, "bank");
  // Replacing the text with "bank" matches all three URLs, the new one included.
  EXPECT_EQ(Captions(*window), QStringList({"   bank.example", "   mybank.org", "   bank"}));

  // mybank.org dropped before bank.example: before it in the list, every other line in place.
  DragSite(1, 0);
  EXPECT_EQ(Captions(*window).mid(0, 2), QStringList({"   mybank.org", "   bank.example"}));
  window.reset();
  EXPECT_EQ(Get("urls.db"), std::string(Mark) +
                                "4:https://mybank.org\r\n1:https://bank.example\r\n" +
                                "2:https://mail.example\r\n3:https://shop.example\r\n" +
                                urls.substr(urls.find("5:")) + "11:https://bank\r\n");
  EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

} // namespace
