// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// clang-format off
#include <windows.h>
#include <sddl.h> // after windows.h, which it needs
// clang-format on
#include <gtest/gtest.h>
#include <string>

// The user's own registry stays untouched: for this process, while this lives, the current user's
// registry is a fresh key of the test's own, HKEY_CURRENT_USER\Software\Korvane Quillgate
// tests\<name>, deleted at the end. It starts empty.
class TPrivateUserRegistry {
public:
  explicit TPrivateUserRegistry(const std::wstring &name)
      : FRoot(L"Software\\Korvane Quillgate tests\\" + name) {
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FRoot.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &FKey, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, FKey), ERROR_SUCCESS);
  }
  ~TPrivateUserRegistry() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (FKey != nullptr) {
      RegCloseKey(FKey);
      RegDeleteTreeW(HKEY_CURRENT_USER, FRoot.c_str());
      RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Korvane Quillgate tests"); // when empty
    }
  }
  TPrivateUserRegistry(const TPrivateUserRegistry &) = delete;
  TPrivateUserRegistry &operator=(const TPrivateUserRegistry &) = delete;

private:
  std::wstring FRoot;
  HKEY FKey = nullptr;
};

// A key of the current user's, which must exist, that grants reading only while this lives: its
// values and subkeys can be neither set, created nor deleted.
class TReadOnlyKey {
public:
  explicit TReadOnlyKey(const std::wstring &key) {
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, READ_CONTROL | WRITE_DAC, &FKey),
              ERROR_SUCCESS);
    SetAccess(L"D:P(A;;KR;;;WD)");
  }
  ~TReadOnlyKey() {
    SetAccess(L"D:(A;;KA;;;WD)");
    RegCloseKey(FKey);
  }
  TReadOnlyKey(const TReadOnlyKey &) = delete;
  TReadOnlyKey &operator=(const TReadOnlyKey &) = delete;

private:
  void SetAccess(const wchar_t *descriptor) {
    PSECURITY_DESCRIPTOR security = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                     &security, nullptr));
    EXPECT_EQ(RegSetKeySecurity(FKey, DACL_SECURITY_INFORMATION, security), ERROR_SUCCESS);
    LocalFree(security);
  }
  HKEY FKey = nullptr;
};
