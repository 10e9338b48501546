// SPDX-License-Identifier: GPL-3.0-or-later
// kv_write_browser_host_manifests HOST FOLDER: the install's tool that writes the system-wide
// manifests of the browser host installed at HOST into FOLDER, as chromium.json and firefox.json,
// for the install to put where every user's browsers look (data/CMakeLists.txt).

#include "common/Unicode.h"
#include "platform/BrowserHostManifest.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("Usage: kv_write_browser_host_manifests HOST FOLDER\n", stderr);
    return 2;
  }
  const std::u16string host = Utf8ToUtf16(argv[1]);
  const std::string folder = argv[2];
  const struct {
    TKvBrowserFamily Family;
    const char *Name;
  } manifests[] = {{TKvBrowserFamily::Chromium, "chromium.json"},
                   {TKvBrowserFamily::Firefox, "firefox.json"}};
  for (const auto &manifest : manifests) {
    const std::string path = folder + "/" + manifest.Name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << BrowserHostManifest(manifest.Family, host);
    file.close();
    if (!file) {
      std::fprintf(stderr, "kv_write_browser_host_manifests: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
