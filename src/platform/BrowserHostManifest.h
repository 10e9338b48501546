// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The manifest through which a browser finds the program's native messaging host,
// quillgate-browser-host, and lets the program's extension alone start it. Each system's
// registration (BrowserHostRegistration.h) and the installed system-wide manifests are written
// from here.

#include <string>
#include <string_view>

// The host's name, which the extension asks its browser for; also the manifests' file name.
inline constexpr char BrowserHostName[] = "org.korvane.quillgate";
// The extension's id in the Chromium family's browsers (browser/extension-id.txt).
extern const std::string_view ChromiumExtensionId;
// The add-on's id in Firefox.
inline constexpr char FirefoxAddOnId[] = "quillgate@korvane.org";

// The Chromium family (Chromium, Google Chrome, Brave, Microsoft Edge) names the extensions that
// may start the host by their origins, Firefox by their add-on ids.
enum class TKvBrowserFamily { Chromium, Firefox };

// The manifest's JSON text for the host at hostPath, an absolute path.
std::string BrowserHostManifest(TKvBrowserFamily family, const std::u16string &hostPath);

// The host path a manifest's text names, or the empty text when it is no JSON object with a text
// "path".
std::u16string ManifestHostPath(std::string_view manifest);
