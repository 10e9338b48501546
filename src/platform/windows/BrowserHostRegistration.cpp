// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BrowserHostRegistration.h"

#include "common/ApplicationId.h"
#include "common/KvError.h"
#include "common/Unicode.h"
#include "platform/BrowserHostManifest.h"
#include "platform/FileSystem.h"
#include "platform/windows/WideText.h"

#include <optional>
#include <vector>
#include <windows.h>

// Each browser finds the manifests of the user's hosts through the keys under its own
// NativeMessagingHosts key: the default value of the key named after the host is the manifest's
// path. The manifests, one for each family, lie in the program's data folder.

namespace {

// One row of the browser table: the name shown in the registrations, the family whose manifest the
// browser reads, and its hosts key relative to HKEY_CURRENT_USER.
struct TBrowser {
  const char16_t *Name;
  TKvBrowserFamily Family;
  const char16_t *HostsKey; // in HKEY_CURRENT_USER
};

// Every Chromium-family row points at the same chromium.json, so a further browser of a known
// family needs only a new row here.
constexpr TBrowser Browsers[] = {
    {u"Chromium", TKvBrowserFamily::Chromium, u"Software\\Chromium\\NativeMessagingHosts"},
    {u"Google Chrome", TKvBrowserFamily::Chromium,
     u"Software\\Google\\Chrome\\NativeMessagingHosts"},
    {u"Brave", TKvBrowserFamily::Chromium,
     u"Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts"},
    {u"Microsoft Edge", TKvBrowserFamily::Chromium,
     u"Software\\Microsoft\\Edge\\NativeMessagingHosts"},
    {u"Firefox", TKvBrowserFamily::Firefox, u"Software\\Mozilla\\NativeMessagingHosts"},
};

// One manifest per entry: registering writes, and unregistering removes, one file for each family,
// however many browsers share it.
constexpr TKvBrowserFamily Families[] = {TKvBrowserFamily::Chromium, TKvBrowserFamily::Firefox};

std::u16string HostKey(const TBrowser &browser) {
  // The parenthesised part is built as a u16string first, so the + with the char16_t pointer joins
  // texts rather than moving the pointer; exactly one backslash comes between the hosts key and
  // the host's name.
  return browser.HostsKey + (u'\\' + Utf8ToUtf16(BrowserHostName));
}

// The key as the registry editor and the messages show it.
std::u16string KeyPlace(const std::u16string &key) {
  return u"HKEY_CURRENT_USER\\" + key;
}

std::u16string DataFolder(const IKvEnvironment &env) {
  std::u16string base = LocalAppDataFolder(env);
  // Only a missing separator is added: "C:\" stays as it is, while a folder such as
  // "...\AppData\Local" gets one.
  if (base.empty() || base.back() != u'\\') // a drive's root ends in one already
    base += u'\\';
  return base + DataFolderName;
}

std::u16string ManifestFolder(const IKvEnvironment &env) {
  // This folder lies inside the data folder, so the data folder has to exist before it can be
  // made.
  return DataFolder(env) + u"\\browsers";
}

std::u16string ManifestFile(const IKvEnvironment &env, TKvBrowserFamily family) {
  // Any family other than Chromium gets firefox.json.
  return ManifestFolder(env) +
         (family == TKvBrowserFamily::Chromium ? u"\\chromium.json" : u"\\firefox.json");
}

bool IsFolder(const std::u16string &path) {
  // A path whose attributes cannot be read, such as a missing one, counts as no folder, and so
  // does a plain file.
  const DWORD attributes = GetFileAttributesW(Wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void CreateFolder(const std::u16string &path) {
  // Both a new folder and one that already exists count as success; a file of the same name
  // throws, with the text of the create call's error.
  if (CreateDirectoryW(Wide(path), nullptr))
    return;
  const DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS || !IsFolder(path))
    throw EKvError(u"Unable to create folder " + path, SystemErrorText(int(error)));
}

void WriteManifest(const std::u16string &path, TKvBrowserFamily family,
                   const std::u16string &hostPath) {
  const std::string manifest = BrowserHostManifest(family, hostPath);
  try {
    ReplaceFileAtomically(path, ByteArray(manifest.begin(), manifest.end()), FileAccess::Normal);
  } catch (const EKvError &error) {
    // The error is thrown again with the manifest's path in its message, and the underlying text
    // is kept as its detail.
    throw EKvError(u"Unable to write to " + path, error.Text());
  }
}

void SetDefaultValue(const std::u16string &key, const std::u16string &value) {
  HKEY handle = nullptr;
  // Opens the key when it exists and otherwise creates it, with any missing keys above it; only
  // the right to set values is asked for.
  LSTATUS status =
      RegCreateKeyExW(HKEY_CURRENT_USER, Wide(key), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS)
    throw EKvError(u"Failed to create key " + KeyPlace(key), SystemErrorText(int(status)));
  // The size is in bytes: a 30-character path gives (30 + 1) * 2 = 62.
  const DWORD size = DWORD((value.size() + 1) * sizeof(wchar_t)); // with its terminating NUL
  status =
      RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(Wide(value)), size);
  // The handle is closed before the status is checked, so a failed set does not leave it open.
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS)
    throw EKvError(u"Failed to set data for " + KeyPlace(key), SystemErrorText(int(status)));
}

// The key's default value, or nothing when the key or a text value is missing.
std::optional<std::u16string> DefaultValue(const std::u16string &key) {
  // Both plain and expandable texts are accepted; RRF_NOEXPAND returns an expandable one as
  // stored, with its variables not expanded.
  constexpr DWORD Texts = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  DWORD size = 0;
  // The first call only asks for the size in bytes, terminator included.
  LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, Wide(key), nullptr, Texts, nullptr, nullptr, &size);
  // One spare character beyond the reported size: 62 bytes give 32 elements. When the first call
  // fails, size stays 0 and the vector holds one NUL.
  std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
  if (status == ERROR_SUCCESS) {
    size = DWORD(value.size() * sizeof(wchar_t));
    status =
        RegGetValueW(HKEY_CURRENT_USER, Wide(key), nullptr, Texts, nullptr, value.data(), &size);
  }
  // A value that grew between the two calls ends with a status other than these and throws.
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_UNSUPPORTED_TYPE)
    return std::nullopt;
  if (status != ERROR_SUCCESS)
    throw EKvError(u"Failed to get data for " + KeyPlace(key), SystemErrorText(int(status)));
  return FromWide(value.data()); // up to its terminating NUL
}

} // namespace

void RegisterBrowserHost(const IKvEnvironment &env, const std::u16string &hostPath) {
  // Parent folder first, then the manifests, and only then the keys, so no key is set before the
  // file it names has been written.
  CreateFolder(DataFolder(env));
  CreateFolder(ManifestFolder(env));
  for (const TKvBrowserFamily family : Families)
    WriteManifest(ManifestFile(env, family), family, hostPath);
  // Every browser's key is tried through failure.Run, and Raise is called only after all of them
  // have been tried.
  TKvFirstError failure;
  for (const TBrowser &browser : Browsers)
    failure.Run([&] { SetDefaultValue(HostKey(browser), ManifestFile(env, browser.Family)); });
  failure.Raise();
}

void UnregisterBrowserHost(const IKvEnvironment &env) {
  TKvFirstError failure;
  for (const TBrowser &browser : Browsers)
    failure.Run([&] {
      const std::u16string key = HostKey(browser);
      // The host's own key, which holds no other; the browser's keys above it stay.
      const LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, Wide(key));
      // A key that is already gone counts as removed, so unregistering twice does not throw on the
      // keys.
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throw EKvError(u"Failed to delete key " + KeyPlace(key), SystemErrorText(int(status)));
    });
  for (const TKvBrowserFamily family : Families)
    failure.Run([&] { RemoveFile(ManifestFile(env, family)); });
  // The return value is not checked, and the data folder itself is left in place.
  RemoveDirectoryW(Wide(ManifestFolder(env))); // only when empty; else it stays, silently
  failure.Raise();
}

// Only the registry and the files the keys name are read; the environment is not used.
std::vector<TKvBrowserRegistration> BrowserHostRegistrations(const IKvEnvironment &) {
  std::vector<TKvBrowserRegistration> registrations;
  for (const TBrowser &browser : Browsers) {
    // There is one entry for every browser row even when nothing is registered; State and HostPath
    // then keep their defaults.
    TKvBrowserRegistration &registration = registrations.emplace_back();
    registration.Browser = browser.Name;
    registration.Place = KeyPlace(HostKey(browser));
    // A key that names no manifest leads the browser nowhere.
    const std::optional<std::u16string> manifest = DefaultValue(HostKey(browser));
    if (manifest && FileExists(*manifest)) {
      registration.State = TKvBrowserHostState::Registered;
      const ByteArray bytes = ReadWholeFile(*manifest);
      // The host path is read back from the manifest file, so it shows what the file says now.
      registration.HostPath = ManifestHostPath(std::string(bytes.begin(), bytes.end()));
    }
  }
  return registrations;
}

std::u16string BrowserHostBeside(const std::u16string &program) {
  // Both kinds of separator count: "C:\p\app.exe" gives "C:\p\" followed by the host's file name,
  // and a bare file name gives an empty text.
  const auto separator = program.find_last_of(u"\\/");
  if (separator == std::u16string::npos)
    return {};
  return program.substr(0, separator + 1) + u"quillgate-browser-host.exe";
}
