// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BrowserHostManifest.h"

#include "common/Unicode.h"

#include <nlohmann/json.hpp>

// KV_CHROMIUM_EXTENSION_ID is read from browser/extension-id.txt when the build is configured.
const std::string_view ChromiumExtensionId = KV_CHROMIUM_EXTENSION_ID;

std::string BrowserHostManifest(TKvBrowserFamily family, const std::u16string &hostPath) {
  // In the order the browsers' documentation shows, for whoever reads the file.
  nlohmann::ordered_json manifest;
  manifest["name"] = BrowserHostName;
  manifest["description"] = "Korvane Quillgate";
  manifest["path"] = Utf16ToUtf8(hostPath);
  manifest["type"] = "stdio";
  if (family == TKvBrowserFamily::Chromium)
    manifest["allowed_origins"] = nlohmann::ordered_json::array(
        {"chrome-extension://" + std::string(ChromiumExtensionId) + "/"});
  else
    manifest["allowed_extensions"] = nlohmann::ordered_json::array({FirefoxAddOnId});
  return manifest.dump(2) + "\n";
}

std::u16string ManifestHostPath(std::string_view manifest) {
  const auto parsed = nlohmann::json::parse(manifest, nullptr, false);
  if (!parsed.is_object())
    return {};
  const auto path = parsed.find("path");
  if (path == parsed.end() || !path->is_string())
    return {};
  return Utf8ToUtf16(path->get_ref<const std::string &>());
}
