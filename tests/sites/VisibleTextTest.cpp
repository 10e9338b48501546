// SPDX-License-Identifier: GPL-3.0-or-later
// Texts made visible: what a URL or login shows of the characters that do not show, whether it
// needs the user's word, and the question that asks for it.
#include "sites/VisibleText.h"

#include "common/Unicode.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(VisibleText, WritesWhatDoesNotShowByItsCodeAndSaysWhenThatNeedsTheUsersWord) {
  const struct {
    const char *What;
    std::u16string Text, Visible;
    bool Asks;
  } cases[] = {
      {"plain URL", u"https://example.com", u"https://example.com", false},
      {"empty", u"", u"", false},
      {"trailing space", u"https://example.com ", u"https://example.com[U+0020]", true},
      {"leading spaces", u"  bob", u"[U+0020][U+0020]bob", true},
      {"only a space", u" ", u"[U+0020]", true},
      {"inner space is typed text", u"john smith", u"john smith", false},
      {"inner no-break space", u"john\u00A0smith", u"john[U+00A0]smith", true},
      {"trailing ideographic space", u"bob\u3000", u"bob[U+3000]", true},
      {"tab", u"bob\t", u"bob[U+0009]", true},
      {"DEL and a C1 control", u"a\u007Fb\u0085", u"a[U+007F]b[U+0085]", true},
      {"zero-width space", u"exa\u200Bmple", u"exa[U+200B]mple", true},
      {"zero-width joiner", u"bo\u200Db", u"bo[U+200D]b", true},
      {"right-to-left override", u"\u202Emoc.elpmaxe", u"[U+202E]moc.elpmaxe", true},
      {"byte-order mark", u"\uFEFFbob", u"[U+FEFF]bob", true},
      {"soft hyphen", u"ex\u00ADample", u"ex[U+00AD]ample", true},
      {"line separator", u"a\u2028b", u"a[U+2028]b", true},
      {"variation selector", u"a\uFE0F", u"a[U+FE0F]", true},
      {"tag character", u"bob\U000E0041", u"bob[U+E0041]", true},
      {"unpaired high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", u"a[U+D800]b",
       true},
      {"unpaired low surrogate", std::u16string(1, char16_t(0xDC00)), u"[U+DC00]", true},
      {"a space beside an invisible end", u"bob \u200B", u"bob[U+0020][U+200B]", true},
      {"letters beyond the first plane", u"\U0001F600 bob", u"\U0001F600 bob", false},
      {"combining mark", u"jose\u0301", u"jose\u0301", false},
      {"the notation typed", u"a[U+0020]", u"a[U+005B]U+0020]", false},
      {"the notation typed in small letters", u"[u+20]", u"[U+005B]u+20]", false},
      {"brackets of an address", u"https://[::1]/", u"https://[::1]/", false},
      {"no digits in brackets", u"[U+]", u"[U+]", false},
      {"an unclosed notation", u"[U+0020", u"[U+0020", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Utf16ToUtf8(VisibleText(c.Text)), Utf16ToUtf8(c.Visible));
    EXPECT_EQ(HasInvisibleDifference(c.Text), c.Asks);
  }
}

TEST(VisibleText, TextsThatLookAlikeNeverShowAlike) {
  const std::vector<std::u16string> texts = {
      u"https://example.com",         u"https://example.com ",
      u"https://example.com\u00A0",   u"https://example.com\u200B",
      u"https://example.com[U+0020]", u"https://example.com[U+005B]",
      u"https://example.com[",        u" https://example.com",
      u"https://example.com  ",       std::u16string(u"https://example.com") + char16_t(0xD800),
      u"https://example.com\uFFFD",
  };
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (std::size_t j = i + 1; j < texts.size(); ++j)
      EXPECT_NE(VisibleText(texts[i]), VisibleText(texts[j]))
          << Utf16ToUtf8(texts[i]) << " | " << Utf16ToUtf8(texts[j]);
}

TEST(UseAsTypedQuestion, NamesEachTextAsShownAndWhatIsUnusualInIt) {
  const std::optional<std::u16string> none;
  const struct {
    std::optional<std::u16string> URL, Login;
    std::u16string Question;
  } cases[] = {
      {u"https://example.com ", none,
       u"The URL \"https://example.com[U+0020]\" ends with a blank. Its password differs from the "
       u"one without it. Use it as typed?"},
      {none, u"  bob",
       u"The login \"[U+0020][U+0020]bob\" begins with blanks. Its password differs from the one "
       u"without them. Use it as typed?"},
      {none, u" ",
       u"The login \"[U+0020]\" is a blank. Its password differs from the one without it. Use it "
       u"as typed?"},
      {u" https://example.com\u200B", none,
       u"The URL \"[U+0020]https://example.com[U+200B]\" begins with a blank and holds a "
       u"character that does not show. Its password differs from the one without them. Use it "
       u"as typed?"},
      {none, u"john\u00A0smith",
       u"The login \"john[U+00A0]smith\" holds a blank that is no plain space. Its password "
       u"differs from the one without it. Use it as typed?"},
      {u"https://example.com ", u"bob ",
       u"The URL \"https://example.com[U+0020]\" ends with a blank, and the login \"bob[U+0020]\" "
       u"ends with a blank. The password differs from the one without them. Use both as typed?"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Utf16ToUtf8(UseAsTypedQuestion(c.URL, c.Login)), Utf16ToUtf8(c.Question));
}

} // namespace
