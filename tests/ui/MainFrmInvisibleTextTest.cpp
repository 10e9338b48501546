// SPDX-License-Identifier: GPL-3.0-or-later
// Texts that look alike in the window: a new URL or login with a blank at an end, or a character
// that does not show, asks the user once before a password is derived or anything recorded; a
// listed site's text asks nothing; the site buttons' tooltips tell such URLs apart.

#include "MainWindowFixture.h"
#include "crypto/SitePassword.h"
#include "ui/SiteRulesDialog.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>

namespace {

// The one master password every window here is given, so that Derived computes the same passwords
// the window does.
const QString Master = QStringLiteral("correct horse battery staple");

// Comparing std::string values lets a failing expectation print both texts in full.
std::string S(const QString &text) {
  return text.toStdString();
}

class InvisibleTextWindowTest : public MainWindowTest {
protected:
  // Opens the window on these lists (none written when empty).
  void OpenOn(const std::string &urls, const std::string &logins) {
    // The old window is closed first, because a closing window writes its lists and would
    // otherwise overwrite the files put here.
    window.reset();
    Put("urls.db", urls);
    Put("logins.db", logins);
    window = Open();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void Type(const QString &url, const QString &login) {
    window->edMasterPass->setText(Master);
    window->edURL->setText(url);
    // The login box is a drop-down, so setting its edit text types a login without choosing one of
    // its entries.
    window->edLogin->setEditText(login);
  }
  // Derives over the raw UTF-16 texts with no trimming, so a match with Password() shows the
  // window used the text exactly as typed.
  static QString Derived(const QString &url, const QString &login) {
    return QString::fromStdU16String(
        DeriveSitePassword(Master.toStdU16String(), url.toStdU16String(), login.toStdU16String()));
  }
  QString Password() const { return window->edPassword->text(); }
  TKvSiteRulesDialog *RulesDialog() const { return window->findChild<TKvSiteRulesDialog *>(); }

  // After the mark, index 1 is taken, so a new site gets index 2; the files are compared below as
  // these bytes plus the appended lines.
  static constexpr char Urls[] = "\xEF\xBB\xBF"
                                 "1:https://one.example\r\n";
  static constexpr char Logins[] = "\xEF\xBB\xBF"
                                   "1:alice\r\n";
  std::unique_ptr<TfmMain> window;
};

TEST_F(InvisibleTextWindowTest, ANewURLWithATrailingBlankAsksOnceAndCancelKeepsEverythingAsItWas) {
  OpenOn(Urls, Logins);
  const QString url = "https://one.example ";
  const QString question = "The URL \"https://one.example[U+0020]\" ends with a blank. Its "
                           "password differs from the one without it. Use it as typed?";

  sayYes = false;
  Type(url, "alice");
  window->bbGenerate->click();
  window->acSiteRules->trigger();
  // Generate and Site Rules each ask, because a "no" is not remembered, so the same question
  // appears twice.
  EXPECT_EQ(S(questions.join("\n")), S(question + "\n" + question));
  EXPECT_TRUE(Password().isEmpty());
  EXPECT_EQ(RulesDialog(), nullptr);
  EXPECT_EQ(window->edURL->text(), url) << "the box keeps the text to be mended";
  // Still the one listed button: the cancelled URL added no site.
  EXPECT_EQ(window->bgThumbs->Count(), 1);

  sayYes = true;
  questions.clear();
  window->bbGenerate->click();
  EXPECT_EQ(S(questions.join("\n")), S(question));
  EXPECT_EQ(S(Password()), S(Derived(url, "alice"))) << "the text as typed, not trimmed";
  EXPECT_NE(Password(), Derived("https://one.example", "alice"));
  window->bbGenerate->click();
  window->acSiteRules->trigger();
  EXPECT_EQ(questions.size(), 1) << "the user's word holds for the window's life";
  ASSERT_NE(RulesDialog(), nullptr);
  RulesDialog()->reject();
  EXPECT_TRUE(errors.isEmpty()) << S(errors.join("\n"));

  window.reset();
  // The new line keeps the trailing blank and takes index 2.
  EXPECT_EQ(Get("urls.db"), std::string(Urls) + "2:https://one.example \r\n");
  EXPECT_EQ(Get("logins.db"), std::string(Logins) + "2:alice\r\n");
}

TEST_F(InvisibleTextWindowTest,
       CancelledSiteRulesStoreNothingAndBothNewTextsAreNamedInOneQuestion) {
  OpenOn(Urls, Logins);
  sayYes = false;
  Type("https://new.example\u200B", " bob");
  window->acSiteRules->trigger();
  window->bbGenerate->click();
  const QString question =
      "The URL \"https://new.example[U+200B]\" holds a character that does not show, and the "
      "login \"[U+0020]bob\" begins with a blank. The password differs from the one without them. "
      "Use both as typed?";
  // A URL and a login that both look alike are named in one question, and each of the two actions
  // asks it again after a no.
  EXPECT_EQ(S(questions.join("\n")), S(question + "\n" + question));
  EXPECT_EQ(RulesDialog(), nullptr);
  EXPECT_TRUE(Password().isEmpty());
  window.reset();
  // Both lists are byte for byte as put, and no record file exists: the cancelled actions stored
  // nothing.
  EXPECT_EQ(Get("urls.db"), Urls);
  EXPECT_EQ(Get("logins.db"), Logins);
  EXPECT_FALSE(Has("records.db"));

  // Said yes to, the rules are stored for exactly the texts typed.
  OpenOn(Urls, Logins);
  sayYes = true;
  Type("https://new.example\u200B", " bob");
  window->acSiteRules->trigger();
  TKvSiteRulesDialog *dialog = RulesDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->edRules->setText("minlength: 20;");
  dialog->bxButtons->button(QDialogButtonBox::Ok)->click();
  // The questions list is not cleared by OpenOn: two come from the cancelled window and one from
  // this Site Rules.
  EXPECT_EQ(questions.size(), 3);
  // Position 1, after the one listed site, holds the URL with its invisible character kept.
  EXPECT_EQ(window->Site(1).URL, u"https://new.example\u200B");
  EXPECT_TRUE(errors.isEmpty()) << S(errors.join("\n"));
}

TEST_F(InvisibleTextWindowTest, AListedSiteWithABlankAsksNothingAndGivesItsOldPassword) {
  // Two listed URLs differ only by a trailing blank, and the listed login starts with a blank;
  // listed texts are taken without a question.
  OpenOn("1:https://one.example \r\n2:https://one.example\r\n", "1: alice\r\n");
  window->bgThumbs->ClickButton(0);
  ASSERT_EQ(window->edURL->text(), "https://one.example ");
  // Choosing the drop-down's entry, rather than typing, gives the listed login.
  window->edLogin->setCurrentIndex(0);
  ASSERT_EQ(window->edLogin->currentText(), " alice");
  window->edMasterPass->setText(Master);
  window->bbGenerate->click();
  window->acSiteRules->trigger();
  EXPECT_TRUE(questions.isEmpty()) << S(questions.join("\n"));
  EXPECT_EQ(S(Password()), S(Derived("https://one.example ", " alice")));
  ASSERT_NE(RulesDialog(), nullptr);
  RulesDialog()->reject();

  // The two buttons look alike; their tooltips, and what a screen reader says of them, do not.
  QAccessibleInterface *row = QAccessible::queryAccessibleInterface(window->bgThumbs);
  ASSERT_NE(row, nullptr);
  // The blank is spelt as [U+0020], so the tooltips of two buttons that otherwise look alike
  // differ, and the screen reader's description uses the same text.
  const QString shown[] = {"https://one.example[U+0020]", "https://one.example"};
  for (int position : {0, 1}) {
    EXPECT_EQ(S(window->bgThumbs->ToolTip(position)), S(shown[position]));
    EXPECT_EQ(S(row->child(position)->text(QAccessible::Description)), S(shown[position]));
  }
  EXPECT_TRUE(errors.isEmpty()) << S(errors.join("\n"));
}

} // namespace
