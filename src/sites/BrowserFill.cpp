// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/BrowserFill.h"

#include "common/KvError.h"
#include "common/SecureZero.h"
#include "common/Unicode.h"
#include "crypto/PasswordRules.h"
#include "crypto/SitePassword.h"
#include "sites/URLParser.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

using TJson = nlohmann::ordered_json;

[[noreturn]] void Refuse(const std::u16string &why) {
  throw EKvError(u"The browser's request cannot be read: " + why + u".");
}

// Any JSON value other than a string is refused, with the member's name in the message.
std::u16string Text(const TJson &value, const char *name) {
  if (!value.is_string())
    Refuse(u"\"" + Utf8ToUtf16(name) + u"\" is not a text");
  return Utf8ToUtf16(value.get_ref<const std::string &>());
}

// A text that goes into a list line: the lists have no way to hold a line break or U+0000.
std::u16string LineText(const TJson &value, const char *name) {
  std::u16string text = Text(value, name);
  // The view is given its length of 3 because the literal's embedded U+0000 would otherwise end it
  // early.
  if (text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string::npos)
    Refuse(u"\"" + Utf8ToUtf16(name) + u"\" holds a line break or U+0000");
  return text;
}

// A missing member gives nothing; a present one must be an integer from 0 to INT32_MAX, so 12
// passes while 12.5 or -1 is refused.
std::optional<int32_t> Length(const TJson &field, const char *name) {
  const auto found = field.find(name);
  if (found == field.end())
    return std::nullopt;
  if (!found->is_number_integer() || *found < 0 || *found > INT32_MAX)
    Refuse(u"\"" + Utf8ToUtf16(name) + u"\" is not a length");
  return found->get<int32_t>();
}

// Only these three names are known; any other is refused.
TKvPageForm FormOf(const std::u16string &name) {
  if (name == u"login")
    return TKvPageForm::Login;
  if (name == u"signup")
    return TKvPageForm::SignUp;
  if (name == u"change")
    return TKvPageForm::Change;
  Refuse(u"the form \"" + name + u"\" is unknown");
}

TKvFieldRules FieldOf(const TJson &field) {
  if (!field.is_object())
    Refuse(u"\"field\" is not an object");
  TKvFieldRules rules;
  // The rules are optional, but a value that is present and not a string is refused.
  if (const auto text = field.find("passwordrules"); text != field.end())
    rules.PasswordRules = Text(*text, "passwordrules");
  rules.MinLength = Length(field, "minlength");
  rules.MaxLength = Length(field, "maxlength");
  return rules;
}

// The rules are parsed only to test them; the parsed result is thrown away.
bool Usable(const std::u16string &rules) {
  try {
    ParsePasswordRules(rules);
    return true;
  } catch (const EKvError &) {
    return false;
  }
}

std::u16string Number(int32_t value) {
  return Utf8ToUtf16(std::to_string(value));
}

// A JSON string of text whose characters are all printable ASCII (as every derived password's
// are), without a copy of it in any other buffer; anything else comes as a \u escape.
void AppendQuoted(std::string &json, std::u16string_view text) {
  json += '"';
  for (const char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      json += '\\';
      json += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      json += char(c);
    } else {
      json += "\\u";
      // Four hex digits, highest nibble first.
      for (int shift = 12; shift >= 0; shift -= 4)
        json += "0123456789abcdef"[(c >> shift) & 0xF];
    }
  }
  json += '"';
}

// The answer object of its public members, with the secret ones written last straight into the
// text that is sent (and wiped by whoever sends it).
std::string Answer(const TJson &members,
                   std::initializer_list<std::pair<const char *, std::u16string_view>> secrets) {
  std::string json = members.dump();
  // Without its closing brace, the object stays open for the secret members appended below.
  json.pop_back(); // the closing brace
  std::size_t size = json.size() + 2;
  for (const auto &[name, value] : secrets)
    size += std::char_traits<char>::length(name) + 4 + 6 * value.size();
  json.reserve(size); // one allocation: no copy of a secret is left behind by a reallocation
  for (const auto &[name, value] : secrets) {
    json += ",\"";
    json += name;
    json += "\":";
    AppendQuoted(json, value);
  }
  json += '}';
  return json;
}

// Whether a listed host is wanted (a page's host in lower case): an international name is
// compared in its ASCII form.
bool SameHost(const std::u16string &listed, const std::u16string &wanted,
              const TKvHostToAscii &hostToAscii) {
  // An all-ASCII listed host is compared directly in lower case; any other is converted first, and
  // a failed conversion counts as no match.
  if (std::all_of(listed.begin(), listed.end(), [](char16_t c) { return c < 0x80; }))
    return AsciiLowerCase(listed) == wanted;
  const std::optional<std::string> converted = hostToAscii(listed);
  return converted && Utf8ToUtf16(*converted) == wanted;
}

} // namespace

TKvFillRequest ParseFillRequest(std::string_view json) {
  // The size is checked before any parsing.
  if (json.size() > MaxFillRequestSize)
    Refuse(u"it is longer than " + Number(int32_t(MaxFillRequestSize)) + u" bytes");
  // The parse runs with exceptions off, so malformed input comes back discarded and gets this
  // function's own message.
  const TJson request = TJson::parse(json, nullptr, false);
  if (request.is_discarded() || !request.is_object())
    Refuse(u"it is no JSON object");
  const auto member = [&request](const char *name) -> const TJson * {
    const auto found = request.find(name);
    return found == request.end() ? nullptr : &*found;
  };
  // type must be exactly "fill"; a type that is not a text is refused by Text with its own
  // message.
  if (member("type") == nullptr || Text(*member("type"), "type") != u"fill")
    Refuse(u"it asks for something other than a fill");
  if (member("url") == nullptr)
    Refuse(u"it names no page");
  TKvFillRequest fill;
  // url is required; login, form and field are optional and keep their defaults when absent.
  fill.PageURL = LineText(*member("url"), "url");
  if (const TJson *login = member("login"))
    fill.Login = LineText(*login, "login");
  if (const TJson *form = member("form"))
    fill.Form = FormOf(Text(*form, "form"));
  if (const TJson *field = member("field"))
    fill.Field = FieldOf(*field);
  return fill;
}

TKvPageSite PageSiteOf(const std::u16string &pageURL) {
  std::u16string scheme, user, password, host, path, fragment, query;
  uint16_t port = 0;
  try {
    ParseURL(pageURL, false, scheme, user, password, host, port, path, fragment, query, u"");
  } catch (const EKvError &) {
    // A URL that does not parse is left with no host, so it ends in the "names no host" error
    // unless the scheme check refuses it first.
    host.clear();
  }
  scheme = AsciiLowerCase(scheme);
  // A URL without "://" is refused as well, so "https:example.com" is not filled.
  if ((scheme != u"https" && scheme != u"http") || pageURL.find(u"://") == std::u16string::npos)
    throw EKvError(u"Only web pages (https:) are filled, not " + pageURL + u".");
  if (host.empty())
    throw EKvError(u"The page " + pageURL + u" names no host.");
  host = AsciiLowerCase(host);
  return {scheme + u"://" + host, host};
}

std::vector<int32_t> SitesOnHost(const std::vector<TKvSite> &sites, std::u16string_view host,
                                 const TKvHostToAscii &hostToAscii) {
  // The positions returned are indices into sites, in list order.
  const std::u16string wanted = AsciiLowerCase(host);
  std::vector<int32_t> found;
  for (std::size_t position = 0; position < sites.size(); ++position)
    if (SameHost(sites[position].Host, wanted, hostToAscii))
      found.push_back(int32_t(position));
  return found;
}

bool URLOnHost(const std::u16string &url, std::u16string_view host,
               const TKvHostToAscii &hostToAscii) {
  const std::optional<std::u16string> own = SiteHost(url);
  // A URL that yields no host never matches.
  return own && SameHost(*own, AsciiLowerCase(host), hostToAscii);
}

std::u16string RulesOfField(const TKvFieldRules &field) {
  std::u16string lengths;
  // A minimum of 0 is left out and a maximum of 0 is kept: min 8 with max 64 gives "minlength: 8;
  // maxlength: 64;".
  if (field.MinLength && *field.MinLength > 0)
    lengths += u"minlength: " + Number(*field.MinLength) + u";";
  if (field.MaxLength)
    lengths += std::u16string(lengths.empty() ? u"" : u" ") + u"maxlength: " +
               Number(*field.MaxLength) + u";";
  // Rules that are empty or do not parse are ignored, and only the field's lengths are used.
  if (field.PasswordRules && !NoPasswordRules(*field.PasswordRules) &&
      Usable(*field.PasswordRules)) {
    // Lengths the rules themselves give take the place of the field's.
    const TKvPasswordRules own = ParsePasswordRules(*field.PasswordRules);
    std::u16string text = own.Text;
    // The semicolon keeps any appended length as an entry of its own.
    if (!text.ends_with(u';'))
      text += u';';
    // Field lengths are added only where the rules give none: "required: digit;" with a minimum of
    // 12 gives "required: digit; minlength: 12;".
    if (own.MinLength == 0 && field.MinLength && *field.MinLength > 0)
      text += u" minlength: " + Number(*field.MinLength) + u";";
    if (!own.MaxLength && field.MaxLength)
      text += u" maxlength: " + Number(*field.MaxLength) + u";";
    // If the combined text does not parse, the rules are used alone.
    return Usable(text) ? text : own.Text;
  }
  // Lengths that do not parse give no rules at all.
  return Usable(lengths) ? lengths : u"";
}

std::optional<TKvFillChoice> ListedSiteFill(TKvSiteSession &session, const TKvFillRequest &request,
                                            const TKvPageSite &page,
                                            const TKvHostToAscii &hostToAscii) {
  const std::vector<int32_t> listed = SitesOnHost(session.Sites(), page.Host, hostToAscii);
  // When no listed site, or more than one, is on the host, no choice is made here.
  if (listed.size() != 1)
    return std::nullopt;
  const TKvSiteChoice site = session.Choose(listed.front());
  // The request's login wins when it is not empty; otherwise the site's last login is used, and
  // failing that an empty one.
  TKvFillChoice choice{site.URL,
                       request.Login && !request.Login->empty() ? *request.Login
                                                                : site.LastLogin.value_or(u""),
                       {}};
  choice.Recipe = session.Recipe(choice.URL, choice.Login);
  return choice;
}

std::string FillAnswer(std::u16string_view masterPassword, const TKvFillChoice &choice,
                       TKvPageForm form) {
  const TKvPasswordRecipe &recipe = choice.Recipe;
  std::u16string password =
      DeriveSitePassword(masterPassword, choice.URL, choice.Login, recipe.Version, recipe.Rules);
  std::u16string next;
  // Both passwords are wiped on every way out, a throw from the second derivation included.
  const TKvWipeOnExit wipePassword(password);
  const TKvWipeOnExit wipeNext(next);
  if (form != TKvPageForm::Change)
    return PasswordAnswer(choice.URL, choice.Login, password);
  // A change form also gets the password of the next version, under the same rules.
  next = DeriveSitePassword(masterPassword, choice.URL, choice.Login, recipe.Version + 1,
                            recipe.Rules);
  return PasswordAnswer(choice.URL, choice.Login, password, next);
}

std::string PasswordAnswer(std::u16string_view site, std::u16string_view login,
                           std::u16string_view password,
                           std::optional<std::u16string_view> newPassword) {
  // The public members come first; Answer appends the secret ones after them.
  const TJson members = {
      {"type", "password"}, {"site", Utf16ToUtf8(site)}, {"login", Utf16ToUtf8(login)}};
  if (newPassword)
    return Answer(members, {{"password", password}, {"newPassword", *newPassword}});
  return Answer(members, {{"password", password}});
}

std::string CancelledAnswer(std::u16string_view message) {
  // Cancelled and error answers hold no secret, so they are dumped directly.
  return TJson{{"type", "cancelled"}, {"message", Utf16ToUtf8(message)}}.dump();
}

std::string ErrorAnswer(std::u16string_view message) {
  return TJson{{"type", "error"}, {"message", Utf16ToUtf8(message)}}.dump();
}
