// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BrowserHostRegistration.h"

#include "common/KvError.h"
#include "common/Unicode.h"
#include "platform/BrowserHostManifest.h"
#include "platform/FileSystem.h"
#include "platform/posix/Environment.h"

#include <cerrno>
#include <sys/stat.h>

// Each browser reads the manifests of the user's hosts from a folder in its own folder of the
// user's; the host's manifest there is named after the host.

namespace {

struct TBrowser {
  const char16_t *Name;
  TKvBrowserFamily Family;
  bool UnderConfigHome; // its own folder lies in $XDG_CONFIG_HOME, else in the home folder
  const char *Folder;
  const char *ManifestFolder; // in its own folder
};

constexpr TBrowser Browsers[] = {
    {u"Chromium", TKvBrowserFamily::Chromium, true, "chromium", "NativeMessagingHosts"},
    {u"Google Chrome", TKvBrowserFamily::Chromium, true, "google-chrome", "NativeMessagingHosts"},
    {u"Brave", TKvBrowserFamily::Chromium, true, "BraveSoftware/Brave-Browser",
     "NativeMessagingHosts"},
    {u"Microsoft Edge", TKvBrowserFamily::Chromium, true, "microsoft-edge", "NativeMessagingHosts"},
    {u"Firefox", TKvBrowserFamily::Firefox, false, ".mozilla", "native-messaging-hosts"},
};

struct TPlaces {
  std::string Folder, ManifestFolder, Manifest;
};

TPlaces PlacesOf(const IKvEnvironment &env, const TBrowser &browser) {
  TPlaces places;
  places.Folder = (browser.UnderConfigHome ? XdgConfigHome(env) : HomeFolder(env)) + '/';
  if (places.Folder == "//") // the home folder "/" (posix/Environment.h)
    places.Folder = "/";
  places.Folder += browser.Folder;
  places.ManifestFolder = places.Folder + '/' + browser.ManifestFolder;
  places.Manifest = places.ManifestFolder + '/' + BrowserHostName + ".json";
  return places;
}

bool IsFolder(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void WriteManifest(const TBrowser &browser, const TPlaces &places, const std::u16string &hostPath) {
  // The browser's own folder is there; the folder of its hosts' manifests may not be yet.
  if (mkdir(places.ManifestFolder.c_str(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    throw EKvError(u"Unable to create folder " + Utf8ToUtf16(places.ManifestFolder),
                   SystemErrorText(error));
  }
  const std::string manifest = BrowserHostManifest(browser.Family, hostPath);
  try {
    ReplaceFileAtomically(Utf8ToUtf16(places.Manifest), ByteArray(manifest.begin(), manifest.end()),
                          FileAccess::Normal);
  } catch (const EKvError &error) {
    throw EKvError(u"Unable to write to " + Utf8ToUtf16(places.Manifest), error.Text());
  }
}

} // namespace

void RegisterBrowserHost(const IKvEnvironment &env, const std::u16string &hostPath) {
  TKvFirstError failure;
  for (const TBrowser &browser : Browsers) {
    const TPlaces places = PlacesOf(env, browser);
    // A browser that never ran on this account gets nothing: no folder of a program the user
    // does not have.
    if (IsFolder(places.Folder))
      failure.Run([&] { WriteManifest(browser, places, hostPath); });
  }
  failure.Raise();
}

void UnregisterBrowserHost(const IKvEnvironment &env) {
  TKvFirstError failure;
  for (const TBrowser &browser : Browsers)
    failure.Run([&] { RemoveFile(Utf8ToUtf16(PlacesOf(env, browser).Manifest)); });
  failure.Raise();
}

std::vector<TKvBrowserRegistration> BrowserHostRegistrations(const IKvEnvironment &env) {
  std::vector<TKvBrowserRegistration> registrations;
  for (const TBrowser &browser : Browsers) {
    const TPlaces places = PlacesOf(env, browser);
    TKvBrowserRegistration &registration = registrations.emplace_back();
    registration.Browser = browser.Name;
    registration.Place = Utf8ToUtf16(places.Manifest);
    if (FileExists(registration.Place)) {
      registration.State = TKvBrowserHostState::Registered;
      const ByteArray manifest = ReadWholeFile(registration.Place);
      registration.HostPath = ManifestHostPath(std::string(manifest.begin(), manifest.end()));
    } else if (!IsFolder(places.Folder)) {
      registration.State = TKvBrowserHostState::NotFound;
    }
  }
  return registrations;
}

std::u16string BrowserHostBeside(const std::u16string &program) {
  const auto slash = program.rfind(u'/');
  if (slash == std::u16string::npos)
    return {};
  return program.substr(0, slash + 1) + u"quillgate-browser-host";
}
