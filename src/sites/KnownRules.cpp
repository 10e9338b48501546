// SPDX-License-Identifier: GPL-3.0-or-later
#include "sites/KnownRules.h"

#include "common/Unicode.h"
#include "sites/URLParser.h"

#include <algorithm>

const std::u16string_view KnownRulesSource = u"the shared password-rules list";

namespace {

// Binary search, so the list from KnownRules() must be sorted by Domain in the same order that
// operator< compares. Only an exact domain match counts.
std::optional<TKvKnownRule> RuleOfDomain(std::u16string_view domain) {
  const std::span<const TKvKnownRule> rules = KnownRules();
  const auto found = std::lower_bound(
      rules.begin(), rules.end(), domain,
      [](const TKvKnownRule &rule, std::u16string_view key) { return rule.Domain < key; });
  if (found == rules.end() || found->Domain != domain)
    return std::nullopt;
  return *found;
}

} // namespace

// The host is lower-cased once; then the search drops one leading label at a time. For
// "login.shop.example" it tries "login.shop.example", then "shop.example", then "example", and
// returns the first hit.
std::optional<TKvKnownRule> KnownRuleForHost(std::u16string_view host) {
  const std::u16string lower = AsciiLowerCase(host);
  // The host itself, then each parent domain, longest first.
  for (std::u16string_view domain = lower; !domain.empty();) {
    if (std::optional<TKvKnownRule> rule = RuleOfDomain(domain))
      return rule;
    const std::size_t dot = domain.find(u'.');
    if (dot == std::u16string_view::npos)
      break;
    domain.remove_prefix(dot + 1);
  }
  return std::nullopt;
}

std::optional<TKvKnownRule> KnownRuleForURL(const std::u16string &url) {
  const std::optional<std::u16string> host = SiteHost(url);
  // A URL whose host SiteHost cannot find gets no rule.
  return host ? KnownRuleForHost(*host) : std::nullopt;
}
