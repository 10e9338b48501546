// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/URLParser.h"

#include "common/KvError.h"
#include "common/Unicode.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct TSplit {
  std::u16string Scheme, User, Password, Host;
  uint16_t Port = 0;
  std::u16string Path, Fragment, Query;
};

TSplit Split(const std::u16string &url, bool bareTextIsPath = true,
             const std::u16string &defaultScheme = u"dflt") {
  // Outputs start out filled, to show that every one of them is assigned.
  TSplit r{u"x", u"x", u"x", u"x", 7, u"x", u"x", u"x"};
  ParseURL(url, bareTextIsPath, r.Scheme, r.User, r.Password, r.Host, r.Port, r.Path, r.Fragment,
           r.Query, defaultScheme);
  return r;
}

std::string Utf8(const std::u16string &text) {
  return Utf16ToUtf8(text);
}

TEST(ParseURL, SplitsEveryRowOfTheTable) {
  struct TRow {
    std::u16string URL;
    bool BareTextIsPath;
    TSplit Expected;
  };
  const TRow rows[] = {
      {u"ftp://host.example", true, {u"ftp", u"", u"", u"host.example", 0, u"/", u"", u""}},
      {u"ftp://host.example/a/b.html",
       true,
       {u"ftp", u"", u"", u"host.example", 0, u"/a/b.html", u"", u""}},
      {u"ftp://host.example:444/login?next=/home#form",
       true,
       {u"ftp", u"", u"", u"host.example", 444, u"/login", u"#form", u"?next=/home"}},
      {u"  FTP://Host.Example/  ", true, {u"FTP", u"", u"", u"Host.Example", 0, u"/", u"", u""}},
      {u"ftp://[::1]:21/pub", true, {u"ftp", u"", u"", u"::1", 21, u"/pub", u"", u""}},
      {u"ftp://[::1]", true, {u"ftp", u"", u"", u"::1", 0, u"/", u"", u""}},
      {u"ftp://host.example?x=1", true, {u"ftp", u"", u"", u"host.example", 0, u"/", u"", u"?x=1"}},
      {u"ftp://host.example/p#a?b",
       true,
       {u"ftp", u"", u"", u"host.example", 0, u"/p", u"#a?b", u""}},
      {u"ftp://host.example/a:b", true, {u"ftp", u"", u"", u"host.example", 0, u"/a:b", u"", u""}},
      {u"ftp://host.example:99999/",
       true,
       {u"ftp", u"", u"", u"host.example", 34463, u"/", u"", u""}},
      {u"ftp://host.example:$1BB/", true, {u"ftp", u"", u"", u"host.example", 443, u"/", u"", u""}},
      {u"ftp://", true, {u"ftp", u"", u"", u"", 0, u"/", u"", u""}},
      {u"://host.example", true, {u"", u"", u"", u"host.example", 0, u"/", u"", u""}},
      {u"//host.example/x", true, {u"", u"", u"", u"host.example", 0, u"/x", u"", u""}},
      {u"host.example", true, {u"dflt", u"", u"", u"", 0, u"host.example", u"", u""}},
      {u"host.example", false, {u"dflt", u"", u"", u"host.example", 0, u"/", u"", u""}},
      {u"host.example:81", true, {u"dflt", u"", u"", u"host.example", 81, u"/", u"", u""}},
      {u"host.example/x", true, {u"dflt", u"", u"", u"host.example", 0, u"/x", u"", u""}},
      {u"./docs/a", true, {u"dflt", u"", u"", u"", 0, u"/docs/a", u"", u""}},
      {u"", true, {u"dflt", u"", u"", u"", 0, u"/", u"", u""}},
      {u"   ", true, {u"dflt", u"", u"", u"", 0, u"/", u"", u""}},
      {u"\t\r\n\x01", false, {u"dflt", u"", u"", u"", 0, u"/", u"", u""}},
      // More cases: a leading space in the port text is accepted.
      {u"ftp://host.example: 81/", true, {u"ftp", u"", u"", u"host.example", 81, u"/", u"", u""}},
      // User info only before the first "/".
      {u"ftp://ann:se:cr@et@host.example/p",
       true,
       {u"ftp", u"ann", u"se:cr", u"et@host.example", 0, u"/p", u"", u""}},
      {u"ftp://ann:@host.example/",
       true,
       {u"ftp", u"ann", u"", u"host.example", 0, u"/", u"", u""}},
      {u"ftp://ann@host.example/", true, {u"ftp", u"ann", u"", u"host.example", 0, u"/", u"", u""}},
      {u"ftp://ann@host.example", true, {u"ftp", u"", u"", u"ann@host.example", 0, u"/", u"", u""}},
      {u"ftp://host.example/p@q?r@s",
       true,
       {u"ftp", u"", u"", u"host.example", 0, u"/p@q", u"", u"?r@s"}},
      // The user info is split off before the query, up to the first "@" before the first "/".
      {u"ftp://host.example?a@b/c",
       true,
       {u"ftp", u"host.example?a", u"", u"b", 0, u"/c", u"", u""}},
      // The user info comes off before the bracketed host.
      {u"ftp://u:p@[fe80::1]:8080/x",
       true,
       {u"ftp", u"u", u"p", u"fe80::1", 8080, u"/x", u"", u""}},
      // A "[" without "]" is an ordinary host character.
      {u"ftp://[v/x", true, {u"ftp", u"", u"", u"[v", 0, u"/x", u"", u""}},
      // Hexadecimal and negative ports keep their low 16 bits.
      {u"ftp://h:-1/", true, {u"ftp", u"", u"", u"h", 65535, u"/", u"", u""}},
      {u"ftp://h:0x10000/", true, {u"ftp", u"", u"", u"h", 0, u"/", u"", u""}},
      // Scheme taken as typed and may hold anything before the first "://".
      {u"a b://c/d:x", true, {u"a b", u"", u"", u"c", 0, u"/d:x", u"", u""}},
      // A "//" start with a "://" later: the position is the one found before the "//" went.
      {u"//ab://cd/e", true, {u"", u"", u"", u"", 0, u"/e", u"", u""}},
      {u"ftp://#only", true, {u"ftp", u"", u"", u"", 0, u"/", u"#only", u""}},
      {u"ftp://h?q#f", true, {u"ftp", u"", u"", u"h", 0, u"/", u"#f", u"?q"}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(Utf8(row.URL) + (row.BareTextIsPath ? "" : " (bare text is a host)"));
    const TSplit r = Split(row.URL, row.BareTextIsPath);
    const TSplit &e = row.Expected;
    EXPECT_EQ(Utf8(r.Scheme), Utf8(e.Scheme));
    EXPECT_EQ(Utf8(r.User), Utf8(e.User));
    EXPECT_EQ(Utf8(r.Password), Utf8(e.Password));
    EXPECT_EQ(Utf8(r.Host), Utf8(e.Host));
    EXPECT_EQ(r.Port, e.Port);
    EXPECT_EQ(Utf8(r.Path), Utf8(e.Path));
    EXPECT_EQ(Utf8(r.Query), Utf8(e.Query));
    EXPECT_EQ(Utf8(r.Fragment), Utf8(e.Fragment));
  }
}

TEST(ParseURL, InvalidPortFailsWithThePortText) {
  const struct {
    std::u16string URL, PortText;
  } rows[] = {
      {u"ftp://host.example:abc", u"abc"},
      {u"ftp://host.example:/x", u""},
      {u"ftp://host.example:81 /x", u"81 "},
      {u"ftp://ann:secret@host.example", u"secret@host.example"},
      {u"host.example:", u""},
      {u"ftp://h:4294967296/", u"4294967296"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(Utf8(row.URL));
    try {
      Split(row.URL);
      ADD_FAILURE() << "no error";
    } catch (const EKvError &e) {
      EXPECT_EQ(Utf8(e.Message()), Utf8(u"''" + row.PortText + u"'' is not a valid integer value"));
    }
  }
}

TEST(TextToInteger, AcceptsExactlyTheStrictForm) {
  const struct {
    std::u16string Text;
    int32_t Value;
  } valid[] = {
      {u"0", 0},
      {u"012", 12},
      {u"  7", 7},
      {u"+5", 5},
      {u"-5", -5},
      {u" -0", 0},
      {u"2147483647", 2147483647},
      {u"-2147483648", INT32_MIN},
      {u"00000000002147483647", 2147483647},
      {u"$1BB", 443},
      {u"x1bb", 443},
      {u"X1Bb", 443},
      {u"0x10", 16},
      {u"0X10", 16},
      {u"$FFFFFFFF", -1},
      {u"-$FFFFFFFF", 1},
      {u"$7FFFFFFF", 2147483647},
      {u"$80000000", INT32_MIN},
      {u"-$80000000", INT32_MIN},
      {u"$000000000001", 1},
      {u"-0x1", -1},
  };
  for (const auto &row : valid) {
    SCOPED_TRACE(Utf8(row.Text));
    EXPECT_EQ(TextToInteger(row.Text), row.Value);
  }

  const std::u16string invalid[] = {u"",
                                    u" ",
                                    u"+",
                                    u"-",
                                    u"$",
                                    u"0x",
                                    u"x",
                                    u"1 ",
                                    u"\t1",
                                    u"1\t",
                                    u"- 1",
                                    u"+-1",
                                    u"1.0",
                                    u"2147483648",
                                    u"-2147483649",
                                    u"99999999999999999999",
                                    u"$100000000",
                                    u"0x1G",
                                    u"abc",
                                    u"１",
                                    u"$-1",
                                    u"0$1",
                                    u"00x1",
                                    u"1e3",
                                    u"0b1",
                                    std::u16string(u"1\0", 2)};
  for (const auto &text : invalid) {
    SCOPED_TRACE(Utf8(text));
    try {
      TextToInteger(text);
      ADD_FAILURE() << "no error";
    } catch (const EKvError &e) {
      EXPECT_EQ(e.Message(), u"''" + text + u"'' is not a valid integer value");
    }
  }
}

} // namespace
