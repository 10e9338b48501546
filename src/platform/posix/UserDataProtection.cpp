// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DataProtection.h"
#include "platform/posix/DataProtection.h"
#include "platform/posix/KeyFileStore.h"
#include "platform/posix/SecretServiceKeyStore.h"

namespace {

// The two key stores live as long as the protection that uses them.
class TKvUserDataProtection : public IKvDataProtection {
public:
  // DefaultKeyFilePath is resolved here, so the key file's constructor clears its folder's
  // temporaries when this protection is made.
  explicit TKvUserDataProtection(const IKvEnvironment &env)
      : FKeyFile(DefaultKeyFilePath(env)), FProtection(FKeyring, FKeyFile) {}
  std::optional<ByteArray> Protect(const ByteArray &data, bool shared,
                                   TKvProtectionFailure &failure) override {
    // Each override forwards unchanged to FProtection, the sealed protection built over both
    // stores.
    return FProtection.Protect(data, shared, failure);
  }
  std::optional<ByteArray> Unprotect(const ByteArray &blob,
                                     TKvProtectionFailure &failure) override {
    return FProtection.Unprotect(blob, failure);
  }
  std::u16string PlaceOf(const ByteArray &blob) const override { return FProtection.PlaceOf(blob); }
  std::optional<TKvKeyPlace> SealingPlace(TKvProtectionFailure &failure) override {
    return FProtection.SealingPlace(failure);
  }
  void AgreeToPlace() override { FProtection.AgreeToPlace(); }

private:
  // Members are built in this order and destroyed in reverse, so both stores exist before
  // FProtection is given them and outlive it.
  TKvSecretServiceKeyStore FKeyring;
  TKvKeyFileStore FKeyFile;
  TKvSealedProtection FProtection;
};

} // namespace

// Each call makes a new protection with its own pair of stores.
std::unique_ptr<IKvDataProtection> NewUserDataProtection(const IKvEnvironment &env) {
  return std::make_unique<TKvUserDataProtection>(env);
}
