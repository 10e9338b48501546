// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever reaches the tray program on the browsers' channel: a request is taken or refused with
// an error, never a crash; a request taken holds no text a list cannot keep; its page is on an
// http(s) site of a lower-case host or refused; its field's rules can be used or are none; and an
// answer made of its texts reads back as JSON holding them exactly.

#include "FuzzSupport.h"
#include "common/KvError.h"
#include "common/Unicode.h"
#include "crypto/PasswordRules.h"
#include "sites/BrowserFill.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace {

bool HoldsLineEnd(const std::u16string &text) {
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TKvFillRequest request;
  try {
    request = ParseFillRequest(std::string_view(reinterpret_cast<const char *>(data), size));
  } catch (const EKvError &) {
    return 0;
  }
  Check(size <= MaxFillRequestSize);
  Check(!HoldsLineEnd(request.PageURL) && !(request.Login && HoldsLineEnd(*request.Login)));

  try {
    const TKvPageSite page = PageSiteOf(request.PageURL);
    Check(page.URL.starts_with(u"https://") || page.URL.starts_with(u"http://"));
    Check(!page.Host.empty() && page.Host == AsciiLowerCase(page.Host));
    Check(page.URL.ends_with(u"://" + page.Host));
  } catch (const EKvError &) {
  }

  const std::u16string rules = RulesOfField(request.Field);
  if (!rules.empty())
    ParsePasswordRules(rules); // raises, and so fails, for rules that cannot be used

  const std::u16string login = request.Login.value_or(u"");
  const nlohmann::json answer =
      nlohmann::json::parse(PasswordAnswer(request.PageURL, login, login));
  Check(answer["site"] == Utf16ToUtf8(request.PageURL) && answer["login"] == Utf16ToUtf8(login));
  Check(answer["password"] == Utf16ToUtf8(login));
  return 0;
}
