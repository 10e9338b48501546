// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BrowserHostRegistration.h"

#include "common/KvError.h"
#include "common/Unicode.h"
#include "platform/BrowserHostManifest.h"
#include "support/UserFolders.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#ifdef _WIN32
#include "support/PrivateUserRegistry.h"
#else
#include "support/ReadOnlyFolder.h"
#endif

namespace {

using nlohmann::json;
using TState = TKvBrowserHostState;

// Kept in the order BrowserHostRegistrations returns its entries; index 4, Firefox, is the only
// one of its family.
const char *const BrowserNames[] = {"Chromium", "Google Chrome", "Brave", "Microsoft Edge",
                                    "Firefox"};

#ifdef _WIN32
// One host path with spaces and one with non-ASCII characters, so the manifests' JSON and the
// Windows registry values must carry both unchanged.
const std::u16string SpacedHost =
    u"C:\\Program Files\\Korvane Quillgate\\quillgate-browser-host.exe";
const std::u16string NonAsciiHost = u"C:\\Users\\Jörg\\Прога\\quillgate-browser-host.exe";
#else
const std::u16string SpacedHost = u"/opt/Korvane Quillgate/bin/quillgate-browser-host";
const std::u16string NonAsciiHost = u"/home/jörg/прога/quillgate-browser-host";
#endif

// The id as browser/extension-id.txt holds it: the one the build must have taken.
std::string ExtensionIdOfTheFile() {
  // KV_EXTENSION_ID_FILE comes from the build. Only the first line is read, and a missing file
  // gives an empty id.
  std::ifstream file(KV_EXTENSION_ID_FILE);
  std::string id;
  std::getline(file, id);
  return id;
}

// The manifest a browser of the family must find for host, as the browsers' documentation gives
// its fields.
json ExpectedManifest(TKvBrowserFamily family, const std::u16string &host) {
  json manifest = {{"name", "org.korvane.quillgate"},
                   {"description", "Korvane Quillgate"},
                   {"path", Utf16ToUtf8(host)},
                   {"type", "stdio"}};
  if (family == TKvBrowserFamily::Chromium)
    manifest["allowed_origins"] =
        json::array({"chrome-extension://" + ExtensionIdOfTheFile() + "/"});
  else
    manifest["allowed_extensions"] = json::array({"quillgate@korvane.org"});
  return manifest;
}

class BrowserHostRegistration : public UserFoldersTest {
protected:
  json Manifest(const std::filesystem::path &file) const {
    // With exceptions turned off, text that does not parse yields a discarded value, so a broken
    // manifest fails the comparison instead of throwing.
    return json::parse(ReadFile(file), nullptr, false);
  }
  // Keeps only each entry's State, in the order the registrations come.
  std::vector<TState> States() const {
    std::vector<TState> states;
    for (const TKvBrowserRegistration &registration : BrowserHostRegistrations(*env))
      states.push_back(registration.State);
    return states;
  }
  // Returns the EKvError's Text(), or "no error" when the step completes.
  std::u16string ErrorOf(const std::function<void()> &step) {
    try {
      step();
    } catch (const EKvError &error) {
      return error.Text();
    }
    return u"no error";
  }
};

TEST(BrowserHostManifest, NamesTheHostThePathAndTheExtensionOfEachFamily) {
  // Ties the id compiled into the program to the one in the file.
  EXPECT_EQ(ChromiumExtensionId, ExtensionIdOfTheFile());
  for (const auto family : {TKvBrowserFamily::Chromium, TKvBrowserFamily::Firefox})
    for (const std::u16string &host : {SpacedHost, NonAsciiHost}) {
      const std::string manifest = BrowserHostManifest(family, host);
      EXPECT_EQ(json::parse(manifest), ExpectedManifest(family, host)) << manifest;
      EXPECT_EQ(ManifestHostPath(manifest), host);
    }
  // An empty text, an array, a non-string path, an object with no path and unterminated JSON all
  // yield an empty host path.
  for (const char *notOurs : {"", "[]", "{\"path\": 1}", "{\"name\": \"x\"}", "{\"path\": \"/x\""})
    EXPECT_EQ(ManifestHostPath(notOurs), u"") << notOurs;
}

TEST_F(BrowserHostRegistration, TheHostBesideTheProgram) {
  const std::filesystem::path program(RunningExecutablePath());
#ifdef _WIN32
  EXPECT_EQ(BrowserHostBeside(program.u16string()),
            (program.parent_path() / "quillgate-browser-host.exe").u16string());
#else
  EXPECT_EQ(BrowserHostBeside(program.u16string()),
            (program.parent_path() / "quillgate-browser-host").u16string());
#endif
  // A bare file name with no folder gives no host path.
  EXPECT_EQ(BrowserHostBeside(u"quillgate"), u"");
}

#ifndef _WIN32

class PosixBrowserHostRegistration : public BrowserHostRegistration {
protected:
  // The browsers' own folders, in the order of the registrations.
  std::filesystem::path BrowserFolder(std::size_t browser) const {
    // folder / "config" and folder / "home" are where the test's environment puts the
    // configuration and home folders. The index ranges from 0 to 4.
    const std::filesystem::path config = folder / "config";
    const std::filesystem::path folders[] = {
        config / "chromium", config / "google-chrome", config / "BraveSoftware" / "Brave-Browser",
        config / "microsoft-edge", folder / "home" / ".mozilla"};
    return folders[browser];
  }
  std::filesystem::path ManifestFile(std::size_t browser) const {
    // Firefox's folder is "native-messaging-hosts"; the Chromium family's is
    // "NativeMessagingHosts".
    return BrowserFolder(browser) /
           (browser == 4 ? "native-messaging-hosts" : "NativeMessagingHosts") /
           "org.korvane.quillgate.json";
  }
};

TEST_F(PosixBrowserHostRegistration, RegistersWhereTheBrowsersFolderIsAndLaterBrowsersToo) {
  for (const std::size_t present : {0u, 2u, 4u})
    std::filesystem::create_directories(BrowserFolder(present));
  // A browser whose own folder exists reads as NotRegistered, and one without it reads as
  // NotFound.
  EXPECT_EQ(States(),
            (std::vector<TState>{TState::NotRegistered, TState::NotFound, TState::NotRegistered,
                                 TState::NotFound, TState::NotRegistered}));
  RegisterBrowserHost(*env, NonAsciiHost);

  const std::vector<TKvBrowserRegistration> registrations = BrowserHostRegistrations(*env);
  ASSERT_EQ(registrations.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(BrowserNames[i]);
    const bool present = i == 0 || i == 2 || i == 4;
    EXPECT_EQ(Utf16ToUtf8(registrations[i].Browser), BrowserNames[i]);
    EXPECT_EQ(registrations[i].State, present ? TState::Registered : TState::NotFound);
    EXPECT_EQ(registrations[i].Place, ManifestFile(i).u16string());
    EXPECT_EQ(registrations[i].HostPath, present ? NonAsciiHost : u"");
    // Only Chromium, Brave and Firefox have folders, so only they get a manifest, and it names the
    // host.
    if (present)
      EXPECT_EQ(Manifest(ManifestFile(i)),
                ExpectedManifest(i == 4 ? TKvBrowserFamily::Firefox : TKvBrowserFamily::Chromium,
                                 NonAsciiHost));
    else // nothing made for a browser the user does not have
      EXPECT_FALSE(std::filesystem::exists(BrowserFolder(i)));
  }

  // A browser that ran since, and a host that moved: the next registration reaches both.
  std::filesystem::create_directories(BrowserFolder(1));
  RegisterBrowserHost(*env, SpacedHost);
  EXPECT_EQ(States(),
            (std::vector<TState>{TState::Registered, TState::Registered, TState::Registered,
                                 TState::NotFound, TState::Registered}));
  for (const std::size_t registered : {0u, 1u, 2u, 4u})
    EXPECT_EQ(Manifest(ManifestFile(registered))["path"], Utf16ToUtf8(SpacedHost));
}

TEST_F(PosixBrowserHostRegistration, UnregisteringRemovesOnlyTheHostsOwnManifests) {
  for (const std::size_t present : {0u, 4u})
    std::filesystem::create_directories(BrowserFolder(present));
  RegisterBrowserHost(*env, SpacedHost);
  // Another program's host, and a file that only begins with the host's name.
  const std::filesystem::path hosts = ManifestFile(0).parent_path();
  WriteFile(hosts / "org.example.other.json", "{\"name\": \"org.example.other\"}");
  WriteFile(hosts / "org.korvane.quillgate.json.orig", "kept");

  UnregisterBrowserHost(*env);
  // Brave reads NotFound here because this test never created its folder.
  EXPECT_EQ(States(),
            (std::vector<TState>{TState::NotRegistered, TState::NotFound, TState::NotFound,
                                 TState::NotFound, TState::NotRegistered}));
  EXPECT_FALSE(std::filesystem::exists(ManifestFile(0)));
  EXPECT_FALSE(std::filesystem::exists(ManifestFile(4)));
  EXPECT_EQ(ReadFile(hosts / "org.example.other.json"), "{\"name\": \"org.example.other\"}");
  EXPECT_EQ(ReadFile(hosts / "org.korvane.quillgate.json.orig"), "kept");
  // A second UnregisterBrowserHost with no manifests left must not throw.
  UnregisterBrowserHost(*env); // nothing left: nothing happens
}

TEST_F(PosixBrowserHostRegistration, AManifestThatNamesNoHostIsRegisteredToNone) {
  // Only Firefox's manifest folder and file are made, with text that is not JSON.
  std::filesystem::create_directories(ManifestFile(4).parent_path());
  WriteFile(ManifestFile(4), "not JSON");
  const TKvBrowserRegistration firefox = BrowserHostRegistrations(*env)[4];
  // An existing manifest file counts as Registered even when no host path can be read from it.
  EXPECT_EQ(firefox.State, TState::Registered);
  EXPECT_EQ(firefox.HostPath, u"");
}

// Every browser is tried; the first failure names the folder or file and the system's reason.
TEST_F(PosixBrowserHostRegistration, AReadOnlyFolderIsReportedAndTheOtherBrowsersRegistered) {
  // Chrome's hosts folder is made in advance so that it can be made read-only. Brave and Edge have
  // no folder and stay NotFound throughout.
  for (const std::size_t present : {0u, 1u, 4u})
    std::filesystem::create_directories(BrowserFolder(present));
  std::filesystem::create_directories(ManifestFile(1).parent_path());
  {
    const TReadOnlyFolder chromium(BrowserFolder(0));
    const TReadOnlyFolder chromeHosts(ManifestFile(1).parent_path());
    // Only Chromium's failure is reported, yet Firefox is still registered. The text gives the
    // folder, a blank line, then the system's reason.
    EXPECT_EQ(ErrorOf([&] { RegisterBrowserHost(*env, SpacedHost); }),
              u"Unable to create folder " +
                  (BrowserFolder(0) / "NativeMessagingHosts").u16string() +
                  u".\n\nPermission denied");
    EXPECT_EQ(States(),
              (std::vector<TState>{TState::NotRegistered, TState::NotRegistered, TState::NotFound,
                                   TState::NotFound, TState::Registered}));
  }
  {
    // Chromium's folder is writable again, so the first failure is now writing Chrome's manifest
    // into its read-only hosts folder.
    const TReadOnlyFolder chromeHosts(ManifestFile(1).parent_path());
    const std::u16string error = ErrorOf([&] { RegisterBrowserHost(*env, SpacedHost); });
    EXPECT_EQ(error.substr(0, error.find(u'\n')),
              u"Unable to write to " + ManifestFile(1).u16string() + u".");
    EXPECT_NE(error.find(u"Permission denied"), std::u16string::npos) << Utf16ToUtf8(error);
  }
  // With nothing read-only, all three browsers that have folders are registered.
  RegisterBrowserHost(*env, SpacedHost);
  {
    const TReadOnlyFolder chromeHosts(ManifestFile(1).parent_path());
    // Deleting Chrome's manifest fails in its read-only folder; the others are still removed, so
    // only Chrome stays Registered.
    EXPECT_EQ(ErrorOf([&] { UnregisterBrowserHost(*env); }),
              u"Cannot delete file \"" + ManifestFile(1).u16string() + u"\". Permission denied");
    EXPECT_EQ(States(),
              (std::vector<TState>{TState::NotRegistered, TState::Registered, TState::NotFound,
                                   TState::NotFound, TState::NotRegistered}));
  }
}

#else

// The manifests' folder in the data folder, and each browser's key.
class WindowsBrowserHostRegistration : public BrowserHostRegistration {
protected:
  void SetUp() override {
    BrowserHostRegistration::SetUp();
    // The system's local application-data folder is always there.
    std::filesystem::create_directory(folder / "data");
  }
  std::filesystem::path ManifestFolder() const {
    // Manifests go under the data folder, not under any browser's folder.
    return folder / "data" / "Korvane Quillgate" / "browsers";
  }
  std::filesystem::path ManifestOf(std::size_t browser) const {
    // The four Chromium-family browsers share chromium.json; Firefox has firefox.json.
    return ManifestFolder() / (browser == 4 ? "firefox.json" : "chromium.json");
  }
  static std::wstring HostsKey(std::size_t browser) {
    const wchar_t *keys[] = {
        L"Software\\Chromium\\NativeMessagingHosts",
        L"Software\\Google\\Chrome\\NativeMessagingHosts",
        L"Software\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts",
        L"Software\\Microsoft\\Edge\\NativeMessagingHosts",
        L"Software\\Mozilla\\NativeMessagingHosts",
    };
    return keys[browser];
  }
  static std::wstring HostKey(std::size_t browser) {
    return HostsKey(browser) + L"\\org.korvane.quillgate";
  }
  // The key as the registrations and the messages name it.
  static std::u16string KeyPlace(const std::wstring &key) {
    // Copies each wchar_t to a char16_t. On Windows wchar_t holds UTF-16 units, so the text is
    // unchanged.
    return u"HKEY_CURRENT_USER\\" + std::u16string(key.begin(), key.end());
  }
  // The key's default value as a browser reads it, or nothing when the key is missing.
  static std::optional<std::wstring> DefaultValue(const std::wstring &key) {
    // The size is in bytes, 2048 for 1024 wide characters. RRF_RT_REG_SZ accepts only REG_SZ; any
    // failure, including a missing key, gives std::nullopt. Otherwise the result is the text up to
    // its NUL.
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
      return std::nullopt;
    return value;
  }
  static bool KeyExists(const std::wstring &key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
      return false;
    RegCloseKey(handle);
    return true;
  }
};

TEST_F(WindowsBrowserHostRegistration, EveryBrowsersKeyNamesItsFamilysManifest) {
  EXPECT_EQ(States(), std::vector<TState>(5, TState::NotRegistered));
  RegisterBrowserHost(*env, SpacedHost);
  // Both registrations write the same keys and manifests, so the second path replaces the first
  // everywhere.
  RegisterBrowserHost(*env, NonAsciiHost); // replaces the first
  const std::vector<TKvBrowserRegistration> registrations = BrowserHostRegistrations(*env);
  ASSERT_EQ(registrations.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(BrowserNames[i]);
    EXPECT_EQ(Utf16ToUtf8(registrations[i].Browser), BrowserNames[i]);
    EXPECT_EQ(registrations[i].State, TState::Registered);
    EXPECT_EQ(registrations[i].Place, KeyPlace(HostKey(i)));
    EXPECT_EQ(registrations[i].HostPath, NonAsciiHost);
    // Each browser's key holds, as its default value, the full path of its family's manifest.
    EXPECT_EQ(DefaultValue(HostKey(i)), ManifestOf(i).wstring());
    EXPECT_EQ(Manifest(ManifestOf(i)),
              ExpectedManifest(i == 4 ? TKvBrowserFamily::Firefox : TKvBrowserFamily::Chromium,
                               NonAsciiHost));
  }
}

TEST_F(WindowsBrowserHostRegistration, UnregisteringRemovesOnlyTheHostsOwnKeysAndManifests) {
  // Another program's host beside ours.
  HKEY other = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (HostsKey(1) + L"\\org.example.other").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
            ERROR_SUCCESS);
  // The size is sizeof of the literal, so the stored text includes its terminating NUL.
  RegSetValueExW(other, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(L"C:\\other.json"),
                 sizeof L"C:\\other.json");
  RegCloseKey(other);
  RegisterBrowserHost(*env, SpacedHost);
  // A key that names a manifest which is gone leads its browser nowhere.
  std::filesystem::remove(ManifestOf(4));
  EXPECT_EQ(BrowserHostRegistrations(*env)[4].State, TState::NotRegistered);

  UnregisterBrowserHost(*env);
  EXPECT_EQ(States(), std::vector<TState>(5, TState::NotRegistered));
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_FALSE(KeyExists(HostKey(i))) << i;
    EXPECT_TRUE(KeyExists(HostsKey(i))) << i; // the browser's own key stays
  }
  EXPECT_EQ(DefaultValue(HostsKey(1) + L"\\org.example.other"), L"C:\\other.json");
  // The browsers folder is removed, while the program's own data folder above it stays.
  EXPECT_FALSE(std::filesystem::exists(ManifestFolder()));
  EXPECT_TRUE(std::filesystem::exists(folder / "data" / "Korvane Quillgate"));
  UnregisterBrowserHost(*env); // nothing left: nothing happens
}

// Every browser is tried; the first failure names the key and the system's reason.
TEST_F(WindowsBrowserHostRegistration, AKeyThatCannotBeChangedIsReportedAndTheOthersRegistered) {
  HKEY created = nullptr;
  // The Brave host key must exist beforehand so that TReadOnlyKey can lock it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, HostKey(2).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &created, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(created);
  {
    const TReadOnlyKey brave(HostKey(2));
    const std::u16string error = ErrorOf([&] { RegisterBrowserHost(*env, SpacedHost); });
    EXPECT_EQ(error.substr(0, error.find(u'\n')),
              u"Failed to create key " + KeyPlace(HostKey(2)) + u".");
    // There must be text after the blank line, that is, the system's reason follows the first
    // line.
    EXPECT_GT(error.size(), error.find(u"\n\n") + 2) << Utf16ToUtf8(error); // with the reason
    // Only Brave, whose key is locked, fails; the other four are registered.
    EXPECT_EQ(States(),
              (std::vector<TState>{TState::Registered, TState::Registered, TState::NotRegistered,
                                   TState::Registered, TState::Registered}));
  }
  // A key of someone else's below the host's own keeps it from being deleted.
  RegisterBrowserHost(*env, SpacedHost);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (HostKey(2) + L"\\someone else's").c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(created);
  // The subkey left under Brave's host key makes deleting that key fail.
  const std::u16string error = ErrorOf([&] { UnregisterBrowserHost(*env); });
  EXPECT_EQ(error.substr(0, error.find(u'\n')),
            u"Failed to delete key " + KeyPlace(HostKey(2)) + u".");
  EXPECT_TRUE(KeyExists(HostKey(2) + L"\\someone else's"));
  // The manifest it names went with the others', so that no browser finds the host any more.
  EXPECT_EQ(States(), std::vector<TState>(5, TState::NotRegistered));
}

#endif

} // namespace
