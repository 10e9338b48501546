// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules of filling a page's password fields from the browser: what the browser's extension
// asks (one JSON object: the top-level page's address as the browser knows it, the form's login,
// the kind of form and the password field's own rules), which listed sites a page belongs to,
// and the answers (one JSON object each). Where the request comes from and where the answer goes
// is the program's business; nothing here touches a file.

#include "sites/SiteSession.h"
#include "sites/SiteStore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kinds of form the extension tells apart by their password fields.
enum class TKvPageForm {
  Login,  // one password field: the current password
  SignUp, // new-password fields only: each gets the same password
  Change, // the current password, then new ones: the next version of the password
};

// The attributes of the password field that say what the page accepts; none when absent.
struct TKvFieldRules {
  std::optional<std::u16string> PasswordRules; // "passwordrules", in the rules language
  std::optional<int32_t> MinLength, MaxLength; // "minlength", "maxlength"

  bool operator==(const TKvFieldRules &) const = default;
};

struct TKvFillRequest {
  std::u16string PageURL;              // the top-level page's address, from the browser's tab
  std::optional<std::u16string> Login; // the form's user-name field; none when it has none
  TKvPageForm Form = TKvPageForm::Login;
  TKvFieldRules Field;

  bool operator==(const TKvFillRequest &) const = default;
};

// The largest request taken: an address, a login and a rule text fit many times over.
inline constexpr std::size_t MaxFillRequestSize = std::size_t{64} * 1024;

// Sends the answer to a request once, and tells whether it reached the browser: false, with
// nothing sent, when it came again, too late or after the browser stopped waiting. The answer is
// wiped once sent.
using TKvFillAnswer = std::function<bool(std::string answer)>;

// Reads a request: {"type":"fill","url":…,"login":…,"form":"login"|"signup"|"change",
// "field":{"passwordrules":…,"minlength":…,"maxlength":…}}; "login" and "field" and each of the
// field's members may be missing, unknown members are passed over. Raises EKvError saying what is
// wrong with any other text (not JSON, another type, a member of the wrong kind, text that is
// not UTF-8, a login or address holding a line break or U+0000, which no list can hold).
TKvFillRequest ParseFillRequest(std::string_view json);

// The site a page is on, as a new site is listed: "scheme://host", the host in lower case as the
// browser sends it (an international name in its "xn--" form).
struct TKvPageSite {
  std::u16string URL;
  std::u16string Host;
};
// Raises EKvError for an address that is not http: or https: or has no host.
TKvPageSite PageSiteOf(const std::u16string &pageURL);

// A host name in the ASCII form browsers send ("xn--bcher-kva.example" for "bücher.example"), in
// lower case; none for a name that has no such form. The platform's converter (HostToAscii).
using TKvHostToAscii = std::function<std::optional<std::string>(std::u16string_view host)>;

// The positions of the sites whose host is host (a page's, in its ASCII form): a listed host is
// compared in its ASCII form, so that a site typed as "https://bücher.example" is found for the
// page https://xn--bcher-kva.example/. Letter case never counts in a host; the rest of a site's URL
// plays no part.
std::vector<int32_t> SitesOnHost(const std::vector<TKvSite> &sites, std::u16string_view host,
                                 const TKvHostToAscii &hostToAscii);

// Whether url (as the URL box holds it) is on host (a page's, in its ASCII form), as SitesOnHost
// compares.
bool URLOnHost(const std::u16string &url, std::u16string_view host,
               const TKvHostToAscii &hostToAscii);

// The page's rules for its password field in the rules language: its "passwordrules" text when
// that can be used (with the field's lengths added where it gives none), else the lengths alone;
// empty when the field says nothing usable.
std::u16string RulesOfField(const TKvFieldRules &field);

// What a page is filled with: the site's URL as listed (or the page's site for a new one), the
// login and the recipe of its password.
struct TKvFillChoice {
  std::u16string URL;
  std::u16string Login;
  TKvPasswordRecipe Recipe;
};

// The fill of a page whose host exactly one listed site of session is on: that site's URL, the
// request's login (else the login last used with the site, else the empty login) and their
// recipe. Chooses the site in session as a click would. None when no site or several are on the
// host: the user decides in the window then.
std::optional<TKvFillChoice> ListedSiteFill(TKvSiteSession &session, const TKvFillRequest &request,
                                            const TKvPageSite &page,
                                            const TKvHostToAscii &hostToAscii);

// The answer that fills a form of that kind for choice with masterPassword: its password, and
// for a change form the next version's as the new one. Raises the derivation's error (rules that
// cannot be used). The answer holds the passwords: wipe it once sent.
std::string FillAnswer(std::u16string_view masterPassword, const TKvFillChoice &choice,
                       TKvPageForm form);

// The answers, each one line of JSON. PasswordAnswer carries newPassword for a change form.
std::string PasswordAnswer(std::u16string_view site, std::u16string_view login,
                           std::u16string_view password,
                           std::optional<std::u16string_view> newPassword = std::nullopt);
std::string CancelledAnswer(std::u16string_view message);
std::string ErrorAnswer(std::u16string_view message);
