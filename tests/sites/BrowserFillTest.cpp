// SPDX-License-Identifier: GPL-3.0-or-later
// Filling from the browser: the requests read and refused, which listed sites a page belongs to,
// the page field's rules, and answers a browser takes as JSON.
#include "sites/BrowserFill.h"

#include "common/KvError.h"
#include "common/Unicode.h"
#include "crypto/SitePassword.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

TEST(BrowserFill, ReadsARequestWithWhatItOmits) {
  const struct {
    const char *Json;
    TKvFillRequest Expected;
  } cases[] = {
      {R"({"type":"fill","url":"https://example.com/login"})",
       {u"https://example.com/login", std::nullopt, TKvPageForm::Login, {}}},
      {R"({"type":"fill","url":"https://a.example/","login":"","form":"signup","later":[1]})",
       {u"https://a.example/", u"", TKvPageForm::SignUp, {}}},
      {R"({"type":"fill","url":"https://a.example/","login":"J\u00f6rg ","form":"change",)"
       R"("field":{"passwordrules":"required: digit;","minlength":8,"maxlength":64}})",
       {u"https://a.example/", u"J\u00f6rg ", TKvPageForm::Change, {u"required: digit;", 8, 64}}},
  };
  // The JSON text goes into the failure message, so a failing case names its own request.
  for (const auto &c : cases)
    EXPECT_EQ(ParseFillRequest(c.Json), c.Expected) << c.Json;
}

TEST(BrowserFill, RefusesARequestItCannotTakeAndSaysWhy) {
  const struct {
    std::string Json;
    const char *Why;
  } cases[] = {
      {"", "it is no JSON object"},
      {"[1]", "it is no JSON object"},
      {R"({"type":"fill","url":"https://a.example/")", "it is no JSON object"},
      {R"({"url":"https://a.example/"})", "it asks for something other than a fill"},
      {R"({"type":"delete","url":"https://a.example/"})", "it asks for something other"},
      {R"({"type":"fill"})", "it names no page"},
      {R"({"type":"fill","url":7})", "\"url\" is not a text"},
      {R"({"type":"fill","url":"https://a.example/","login":"a\nb"})", "holds a line break"},
      {R"({"type":"fill","url":"https://a.example/","login":"a\u0000b"})", "holds a line break"},
      {R"({"type":"fill","url":"https://a.example/","form":"wizard"})", "\"wizard\" is unknown"},
      {R"({"type":"fill","url":"https://a.example/","field":{"minlength":-1}})",
       "\"minlength\" is not a length"},
      {R"({"type":"fill","url":"https://a.example/","field":{"maxlength":"8"}})",
       "\"maxlength\" is not a length"},
      {"{\"type\":\"fill\",\"url\":\"https://a.example/\xff\"}", "it is no JSON object"},
      {R"({"type":"fill","url":")" + std::string(MaxFillRequestSize, 'a') + R"("})",
       "it is longer than"},
  };
  for (const auto &c : cases) {
    // Every case must throw EKvError. If it returns, ADD_FAILURE marks the case as wrongly taken.
    // An exception of any other type is not caught here and ends the test.
    try {
      ParseFillRequest(c.Json);
      ADD_FAILURE() << c.Json << " was taken";
    } catch (const EKvError &error) {
      const std::string message = Utf16ToUtf8(error.Message());
      // Every refusal starts with the same words, and the reason comes after them.
      EXPECT_TRUE(message.starts_with("The browser's request cannot be read: ")) << message;
      EXPECT_NE(message.find(c.Why), std::string::npos) << message;
    }
  }
}

TEST(BrowserFill, APageIsOnTheSiteOfItsSchemeAndHostInLowerCase) {
  const struct {
    std::u16string Page, URL, Host;
  } cases[] = {
      {u"https://Login.Example.COM/signin?next=/a#top", u"https://login.example.com",
       u"login.example.com"},
      {u"http://127.0.0.1:8080/login", u"http://127.0.0.1", u"127.0.0.1"},
      {u"https://user:pw@xn--bcher-kva.example:444/", u"https://xn--bcher-kva.example",
       u"xn--bcher-kva.example"},
      {u"HTTPS://example.com", u"https://example.com", u"example.com"},
  };
  for (const auto &c : cases) {
    const TKvPageSite site = PageSiteOf(c.Page);
    EXPECT_EQ(site.URL, c.URL) << Utf16ToUtf8(c.Page);
    EXPECT_EQ(site.Host, c.Host) << Utf16ToUtf8(c.Page);
  }
  // PageSiteOf throws for a scheme other than http or https, for a text with no scheme, for an
  // empty host, and for "about:".
  for (const std::u16string page :
       {u"file:///etc/passwd", u"ftp://example.com/", u"chrome://settings", u"example.com/login",
        u"https:///path", u"about:blank"})
    EXPECT_THROW(PageSiteOf(page), EKvError) << Utf16ToUtf8(page);
}

TEST(BrowserFill, FindsTheListedSitesOfAHostHoweverTheirURLsGoOn) {
  const std::vector<TKvSite> sites = {
      {1, 1, u"https://example.com", u"example.com"},
      {2, 2, u"https://examp1e.com", u"examp1e.com"},
      {3, 3, u"https://EXAMPLE.com/shop", u"EXAMPLE.com"},
      {4, 4, u"https://b\u00fccher.example", u"b\u00fccher.example"},
      {5, 5, u"https://www.example.com", u"www.example.com"},
      {6, 6, u"https://\u2603.example", u"\u2603.example"}, // no ASCII form here
  };
  const TKvHostToAscii toAscii = [](std::u16string_view host) -> std::optional<std::string> {
    if (host == u"b\u00fccher.example")
      return "xn--bcher-kva.example";
    return std::nullopt;
  };
  EXPECT_EQ(SitesOnHost(sites, u"example.com", toAscii), (std::vector<int32_t>{0, 2}));
  // The listed Unicode host matches the page's ASCII host through the converter, giving position
  // 3.
  EXPECT_EQ(SitesOnHost(sites, u"xn--bcher-kva.example", toAscii), (std::vector<int32_t>{3}));
  EXPECT_EQ(SitesOnHost(sites, u"www.example.com", toAscii), (std::vector<int32_t>{4}));
  EXPECT_TRUE(SitesOnHost(sites, u"example.org", toAscii).empty());
  EXPECT_TRUE(SitesOnHost(sites, u"xn--n3h.example", toAscii).empty());

  EXPECT_TRUE(URLOnHost(u"https://EXAMPLE.com/shop", u"example.com", toAscii));
  EXPECT_TRUE(URLOnHost(u"https://b\u00fccher.example/a", u"xn--bcher-kva.example", toAscii));
  EXPECT_FALSE(URLOnHost(u"https://examp1e.com", u"example.com", toAscii));
  EXPECT_FALSE(URLOnHost(u"https://www.example.com", u"example.com", toAscii));
  EXPECT_FALSE(URLOnHost(u"example.com", u"example.com", toAscii)); // no URL: a path
}

// Field lengths become "minlength: N; maxlength: M;", and a zero minlength adds nothing. When the
// field has rules, they come first and only lengths they do not state are added: the rules'
// minlength 10 beats the field's 8, and maxlength 64 is appended. Rules that cannot be used, or
// that are blank, give way to the lengths. A minlength of 30 above a maxlength of 10 is dropped. A
// field minlength of 20 that clashes with the rules' maxlength 12 is dropped while the rules stay.
TEST(BrowserFill, TakesThePageFieldsRulesWhereTheyCanBeUsed) {
  const struct {
    const char *What;
    TKvFieldRules Field;
    std::u16string Rules;
  } cases[] = {
      {"nothing", {}, u""},
      {"lengths", {std::nullopt, 8, 20}, u"minlength: 8; maxlength: 20;"},
      {"maxlength alone", {std::nullopt, std::nullopt, 12}, u"maxlength: 12;"},
      {"zero minlength says nothing", {std::nullopt, 0, std::nullopt}, u""},
      {"rules",
       {u"required: digit; minlength: 10", 8, 64},
       u"required: digit; minlength: 10; maxlength: 64;"},
      {"rules with the lengths of the field",
       {u"required: upper;", 8, std::nullopt},
       u"required: upper; minlength: 8;"},
      {"unusable rules: the lengths", {u"required: nothing;", 6, std::nullopt}, u"minlength: 6;"},
      {"unusable lengths", {std::nullopt, 30, 10}, u""},
      {"lengths the rules cannot meet keep the rules",
       {u"required: digit; maxlength: 12;", 20, std::nullopt},
       u"required: digit; maxlength: 12;"},
      {"blank rules", {u"  ", 8, std::nullopt}, u"minlength: 8;"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Utf16ToUtf8(RulesOfField(c.Field)), Utf16ToUtf8(c.Rules)) << c.What;
}

// The password holds a quote, a backslash and braces. Parsing the answer back gives each character
// unchanged, so the answer text escapes what JSON needs escaped.
TEST(BrowserFill, AnswersAreJsonWithEveryCharacterAsGiven) {
  using nlohmann::json;
  const std::u16string password = u"a\"b\\c}d{e";
  const json plain = json::parse(PasswordAnswer(u"https://example.com", u"J\u00f6rg", password));
  EXPECT_EQ(plain, (json{{"type", "password"},
                         {"site", "https://example.com"},
                         {"login", "J\u00f6rg"},
                         {"password", "a\"b\\c}d{e"}}));
  // With a second password the answer also carries "newPassword", and the login may be empty.
  const json change = json::parse(PasswordAnswer(u"https://e.example", u"", u"old", u"new\u00e9"));
  EXPECT_EQ(change["password"], "old");
  EXPECT_EQ(change["newPassword"], "new\u00e9");
  EXPECT_EQ(json::parse(CancelledAnswer(u"Closed.")),
            (json{{"type", "cancelled"}, {"message", "Closed."}}));
  EXPECT_EQ(json::parse(ErrorAnswer(u"No.")), (json{{"type", "error"}, {"message", "No."}}));
}

// A page of a listed site is filled from what the lists and records hold for it, exactly as the
// window would derive it; a page of no site or of several is left to the window.
class BrowserFillSession : public TempFolderTest {
protected:
  // Each call opens a new session on the four files of the folder and hands it back by value.
  TKvSiteSession Open() {
    TKvSiteSession session(U(folder / "urls.db"), U(folder / "logins.db"), U(folder / "config.ini"),
                           U(folder / "records.db"));
    session.Open();
    return session;
  }
  // The field rules are always left empty.
  static TKvFillRequest Request(std::u16string url, std::optional<std::u16string> login,
                                TKvPageForm form = TKvPageForm::Login) {
    return {std::move(url), std::move(login), form, {}};
  }
};

// Three sites are listed, and two of them share the host two.example. config.ini marks the lines
// as typed, so opening keeps them as written. Choose(0) comes before RecordGenerated, so alice is
// recorded for the chosen site. Version 3 and the rules "minlength: 20;" belong to that URL and
// alice.
TEST_F(BrowserFillSession, FillsTheOneListedSiteOfTheHostWithItsLoginAndRecipe) {
  WriteFile(folder / "urls.db", "1:https://Example.com/shop\r\n2:https://two.example\r\n"
                                "3:https://two.example/b\r\n");
  WriteFile(folder / "logins.db", "1:alice\r\n");
  WriteFile(folder / "config.ini", "[Sites]\r\nLines=typed\r\n");
  TKvSiteSession session = Open();
  session.Choose(0);
  session.RecordGenerated(u"https://Example.com/shop", u"alice");
  session.SetVersion(u"https://Example.com/shop", u"alice", 3);
  session.SetRules(u"https://Example.com/shop", u"minlength: 20;", u"");
  const auto noIdn = [](std::u16string_view) { return std::optional<std::string>(); };

  // With no login in the request, the site's last used login is taken. The page host example.com
  // finds Example.com/shop, whatever its case and path.
  const TKvFillRequest page = Request(u"https://example.com/login", std::nullopt);
  const std::optional<TKvFillChoice> last =
      ListedSiteFill(session, page, PageSiteOf(page.PageURL), noIdn);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->URL, u"https://Example.com/shop");
  EXPECT_EQ(last->Login, u"alice"); // the login last used with the site
  // The recipe holds the rules, the second rules text and the version, here {"minlength: 20;", "",
  // 3}.
  EXPECT_EQ(last->Recipe, (TKvPasswordRecipe{u"minlength: 20;", u"", 3}));

  const TKvFillRequest typed = Request(u"https://example.com/login", u"bob", TKvPageForm::Change);
  const std::optional<TKvFillChoice> bob =
      ListedSiteFill(session, typed, PageSiteOf(typed.PageURL), noIdn);
  ASSERT_TRUE(bob);
  EXPECT_EQ(bob->Login, u"bob");
  // Version 3 was set for alice only, so the new login bob starts at version 1.
  EXPECT_EQ(bob->Recipe.Version, 1); // versions belong to their own login
  // A Change form answers with two passwords: the current one at the recipe's version, and a new
  // one at that version plus one, here 1 and 2.
  const nlohmann::json answer =
      nlohmann::json::parse(FillAnswer(u"master", *bob, TKvPageForm::Change));
  EXPECT_EQ(answer["password"],
            Utf16ToUtf8(DeriveSitePassword(u"master", u"https://Example.com/shop", u"bob", 1,
                                           u"minlength: 20;")));
  EXPECT_EQ(answer["newPassword"],
            Utf16ToUtf8(DeriveSitePassword(u"master", u"https://Example.com/shop", u"bob", 2,
                                           u"minlength: 20;")));
  EXPECT_NE(answer["password"], answer["newPassword"]);

  // two.example has two listed sites and three.example has none. In both cases ListedSiteFill
  // gives nothing and leaves the page to the window.
  for (const std::u16string url : {u"https://two.example/", u"https://three.example/"}) {
    const TKvFillRequest other = Request(url, u"alice");
    EXPECT_FALSE(ListedSiteFill(session, other, PageSiteOf(url), noIdn)) << Utf16ToUtf8(url);
  }
}

// A default recipe derives with the three-argument DeriveSitePassword. A SignUp form gets one
// password and no "newPassword".
TEST(BrowserFill, AnswersALoginFormWithThePasswordTheWindowGives) {
  const TKvFillChoice plain{u"https://example.com", u"alice", {}};
  const nlohmann::json answer =
      nlohmann::json::parse(FillAnswer(u"master", plain, TKvPageForm::SignUp));
  EXPECT_EQ(answer["password"],
            Utf16ToUtf8(DeriveSitePassword(u"master", u"https://example.com", u"alice")));
  EXPECT_FALSE(answer.contains("newPassword"));
  EXPECT_EQ(answer["site"], "https://example.com");
  EXPECT_EQ(answer["login"], "alice");
}

} // namespace
