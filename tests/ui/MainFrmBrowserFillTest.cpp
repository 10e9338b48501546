// SPDX-License-Identifier: GPL-3.0-or-later
// The window fills the browser's page: a listed site's page at once or at the next Generate, a
// new site only after the user agreed (with the page's rules), several sites of one host by the
// user's pick, a change form's new version recorded only on the user's word, and never a password
// of another host than the page's.

#include "MainWindowFixture.h"
#include "common/Unicode.h"
#include "crypto/PasswordRules.h"
#include "crypto/SitePassword.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
const std::u16string Master = u"correct horse battery staple";

std::string Derived(const std::u16string &url, const std::u16string &login, int32_t version = 1,
                    const std::u16string &rules = u"") {
  return Utf16ToUtf8(DeriveSitePassword(Master, url, login, version, rules));
}

class BrowserFillWindowTest : public MainWindowTest {
protected:
  void OpenOn(const std::string &urls, const std::string &logins = "") {
    Put("urls.db", std::string(Mark) + urls);
    Put("logins.db", std::string(Mark) + logins);
    Put("config.ini", "[Sites]\r\nLines=typed\r\n");
    window = Open();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  void Fill(const std::u16string &page, std::optional<std::u16string> login = std::nullopt,
            TKvPageForm form = TKvPageForm::Login, TKvFieldRules field = {}) {
    window->FillForBrowser({page, std::move(login), form, std::move(field)}, PageSiteOf(page),
                           [this](const std::string &answer) {
                             answers.push_back(json::parse(answer));
                             return browserWaits;
                           });
  }
  void TypeMaster() { window->edMasterPass->setText(QString::fromStdU16String(Master)); }
  void Generate() { QTest::mouseClick(window->bbGenerate, Qt::LeftButton); }

  std::unique_ptr<TfmMain> window;
  std::vector<json> answers;
  bool browserWaits = true; // whether an answer still reaches the browser
};

TEST_F(BrowserFillWindowTest, AListedSitesPageIsFilledAtOnceOrAtTheNextGenerate) {
  OpenOn("1:https://Example.com/shop\r\n2:https://other.example\r\n", "1:alice\r\n");
  TypeMaster();
  Fill(u"https://example.com/login", u"alice");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["type"], "password");
  EXPECT_EQ(answers[0]["site"], "https://Example.com/shop");
  EXPECT_EQ(answers[0]["password"], Derived(u"https://Example.com/shop", u"alice"));
  EXPECT_EQ(window->edPassword->text().toStdString(), answers[0]["password"]);
  EXPECT_TRUE(questions.isEmpty());

  // Without the master password the window waits for it, with the site and login in place.
  window->edMasterPass->clear();
  Fill(u"https://other.example/", u"bob");
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(window->edURL->text(), "https://other.example");
  EXPECT_EQ(window->edLogin->currentText(), "bob");
  TypeMaster();
  Generate();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1]["password"], Derived(u"https://other.example", u"bob"));
}

TEST_F(BrowserFillWindowTest, ANewSiteIsFilledOnlyWhenTheUserAgreesAndTakesThePagesRules) {
  OpenOn("1:https://example.com\r\n");
  TypeMaster();
  sayYes = false;
  Fill(u"https://new.example/signup", u"carol", TKvPageForm::SignUp,
       {u"required: digit; required: upper;", 20, 64});
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].startsWith("Fill passwords for new.example in the browser?"))
      << questions[0].toStdString();
  EXPECT_TRUE(questions[0].contains("20 to 64 characters")) << questions[0].toStdString();
  Generate(); // the user's own Generate is no agreement to fill
  EXPECT_TRUE(answers.empty());

  sayYes = true;
  Fill(u"https://shop.example/signup", u"carol", TKvPageForm::SignUp,
       {u"required: digit; required: upper;", 20, 64});
  ASSERT_EQ(answers.size(), 2u); // the first is told that another page came
  EXPECT_EQ(answers[0]["type"], "cancelled");
  const std::u16string rules = u"required: digit; required: upper; minlength: 20; maxlength: 64;";
  EXPECT_EQ(answers[1]["site"], "https://shop.example");
  EXPECT_EQ(answers[1]["password"], Derived(u"https://shop.example", u"carol", 1, rules));
  EXPECT_TRUE(MeetsPasswordRules(ParsePasswordRules(rules),
                                 Utf8ToUtf16(answers[1]["password"].get<std::string>())));
  window.reset();
  EXPECT_NE(Get("urls.db").find(":https://shop.example\r\n"), std::string::npos);
  EXPECT_NE(Get("records.db").find(R"("rules":"required: digit)"), std::string::npos);
}

TEST_F(BrowserFillWindowTest, ALookAlikePageNeverGetsAnotherHostsPassword) {
  OpenOn("1:https://example.com\r\n", "1:alice\r\n");
  TypeMaster();
  sayYes = false;
  Fill(u"https://examp1e.com/login", u"alice");
  EXPECT_TRUE(questions.at(0).startsWith("Fill passwords for examp1e.com"));
  // The user takes the real site's button and generates: the page gets nothing.
  window->edURL->setText("https://example.com");
  window->edLogin->setEditText("alice");
  Generate();
  EXPECT_EQ(window->edPassword->text().toStdString(), Derived(u"https://example.com", u"alice"));
  EXPECT_TRUE(answers.empty());
  window->close();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["type"], "cancelled");
  EXPECT_NE(answers[0]["message"].get<std::string>().find("closed"), std::string::npos);

  // Agreed to, the look-alike gets a password of its own.
  window = Open();
  TypeMaster();
  sayYes = true;
  Fill(u"https://examp1e.com/login", u"alice");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1]["password"], Derived(u"https://examp1e.com", u"alice"));
  EXPECT_NE(answers[1]["password"], Derived(u"https://example.com", u"alice"));
}

TEST_F(BrowserFillWindowTest, SeveralSitesOfTheHostWaitForTheUsersPick) {
  OpenOn("1:https://example.com/a\r\n2:https://news.example\r\n3:https://example.com/b\r\n");
  TypeMaster();
  Fill(u"https://example.com/", u"dave");
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(window->lbCopied->text().contains("Pick the site for example.com"));
  // A site of another host is no pick for this page.
  window->bgThumbs->ButtonClicked(1);
  Generate();
  EXPECT_TRUE(answers.empty());
  window->bgThumbs->ButtonClicked(2);
  window->edLogin->setEditText("dave");
  Generate();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["site"], "https://example.com/b");
  EXPECT_EQ(answers[0]["password"], Derived(u"https://example.com/b", u"dave"));
}

TEST_F(BrowserFillWindowTest, AChangeFormsNewVersionIsRecordedOnlyOnTheUsersWord) {
  OpenOn("1:https://example.com\r\n", "1:alice\r\n");
  TypeMaster();
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken);
    sayYes = taken;
    answers.clear();
    Fill(u"https://example.com/password", u"alice", TKvPageForm::Change);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["password"], Derived(u"https://example.com", u"alice", 1));
    EXPECT_EQ(answers[0]["newPassword"], Derived(u"https://example.com", u"alice", 2));
    EXPECT_TRUE(questions.back().startsWith("Did https://example.com take the new password?"));
  }
  // Now the site gives the new password, and a change from there goes one further.
  answers.clear();
  sayYes = false;
  Fill(u"https://example.com/password", u"alice", TKvPageForm::Change);
  EXPECT_EQ(answers.at(0)["password"], Derived(u"https://example.com", u"alice", 2));
  EXPECT_EQ(answers.at(0)["newPassword"], Derived(u"https://example.com", u"alice", 3));
  EXPECT_EQ(window->edPassword->text().toStdString(), answers[0]["password"]);

  // A browser that stopped waiting got nothing: the window neither says it filled nor asks.
  browserWaits = false;
  const qsizetype asked = questions.size();
  Fill(u"https://example.com/password", u"alice", TKvPageForm::Change);
  EXPECT_EQ(questions.size(), asked);
  EXPECT_TRUE(window->lbCopied->text().contains("nothing was filled"))
      << window->lbCopied->text().toStdString();
}

} // namespace

#ifndef _WIN32
namespace {

// "Browser integration" registers the host beside the program with the browsers of the account,
// and its tick always shows whether any of them knows it.
TEST_F(BrowserFillWindowTest, BrowserIntegrationRegistersTheHostBesideTheProgram) {
  std::filesystem::create_directories(folder / "config" / "chromium");
  std::filesystem::create_directories(folder / "bin");
  programPath = (folder / "bin" / "quillgate").u16string();
  const std::filesystem::path manifest =
      folder / "config" / "chromium" / "NativeMessagingHosts" / "org.korvane.quillgate.json";

  // No host beside the program: nothing is registered, and the user is told why.
  OpenOn("");
  EXPECT_FALSE(window->cbBrowser->isChecked());
  window->cbBrowser->click();
  EXPECT_FALSE(window->cbBrowser->isChecked());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("quillgate-browser-host\" is missing")) << errors[0].toStdString();
  EXPECT_FALSE(std::filesystem::exists(manifest));

  WriteFile(folder / "bin" / "quillgate-browser-host", "#!/bin/sh\n");
  window->cbBrowser->click();
  EXPECT_TRUE(window->cbBrowser->isChecked());
  EXPECT_TRUE(window->cbBrowser->toolTip().contains("Registered with Chromium."));
  EXPECT_EQ(json::parse(ReadFile(manifest))["path"],
            (folder / "bin" / "quillgate-browser-host").string());

  // The next opening finds it registered; the untick takes it away.
  window = Open();
  EXPECT_TRUE(window->cbBrowser->isChecked());
  window->cbBrowser->click();
  EXPECT_FALSE(window->cbBrowser->isChecked());
  EXPECT_FALSE(std::filesystem::exists(manifest));
  EXPECT_EQ(errors.size(), 1);
}

} // namespace
#endif
