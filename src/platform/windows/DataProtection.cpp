// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DataProtection.h"

#include "common/Unicode.h"
#include "platform/FileSystem.h"
#include "platform/windows/Owned.h"

#include <windows.h>
// after windows.h, which they build on
#include <dpapi.h>
#include <string>

namespace {

// The system's data protection, bound to the user's log-on credentials (or, shared, to the
// computer). It never shows anything: every call forbids the user interface.
class TKvSystemDataProtection : public IKvDataProtection {
public:
  std::optional<ByteArray> Protect(const ByteArray &data, bool shared,
                                   TKvProtectionFailure &failure) override {
    DATA_BLOB input{DWORD(data.size()), Bytes(data)};
    DATA_BLOB output{};
    const DWORD flags = CRYPTPROTECT_UI_FORBIDDEN | (shared ? CRYPTPROTECT_LOCAL_MACHINE : 0);
    if (!CryptProtectData(&input, L"", nullptr, nullptr, nullptr, flags, &output)) {
      failure = Failure(GetLastError());
      return std::nullopt;
    }
    return TakeOutput(output);
  }

  std::optional<ByteArray> Unprotect(const ByteArray &blob,
                                     TKvProtectionFailure &failure) override {
    DATA_BLOB input{DWORD(blob.size()), Bytes(blob)};
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output)) {
      failure = Failure(GetLastError());
      return std::nullopt;
    }
    return TakeOutput(output);
  }

  // The system keeps every key itself, bound to the user's log-on: nothing to ask, nothing made.
  std::u16string PlaceOf(const ByteArray &) const override { return Where; }
  std::optional<TKvKeyPlace> SealingPlace(TKvProtectionFailure &) override {
    return TKvKeyPlace{Where, {}, {}};
  }
  void AgreeToPlace() override {}

private:
  static constexpr char16_t Where[] = u"under your Windows log-on";

  // The system's own words for the code, and the code.
  static TKvProtectionFailure Failure(DWORD code) {
    return {uint32_t(code), SystemErrorText(int(code)) + u" [Windows error code: " +
                                Utf8ToUtf16(std::to_string(code)) + u"]"};
  }

  // The system refuses a null pointer even for no bytes; an empty array may well have one.
  static BYTE *Bytes(const ByteArray &bytes) {
    static BYTE none = 0;
    return bytes.empty() ? &none : const_cast<BYTE *>(bytes.data());
  }

  // A copy of the system's buffer, which is wiped before it goes back: it may hold the secret.
  static ByteArray TakeOutput(DATA_BLOB &output) {
    const TKvLocalMemory<BYTE> owned(output.pbData);
    ByteArray bytes(output.pbData, output.pbData + output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    return bytes;
  }
};

} // namespace

std::unique_ptr<IKvDataProtection> NewUserDataProtection(const IKvEnvironment &) {
  return std::make_unique<TKvSystemDataProtection>();
}
