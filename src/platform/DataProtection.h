// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/KvTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The error codes that protection failures carry, the same numbers the Windows build reports.
constexpr uint32_t KvErrorInvalidData = 13; // a damaged, empty or foreign blob
constexpr uint32_t KvErrorNotFound = 1168;  // the key that sealed the blob cannot be found

// What the user is told of saved data that is not what the program wrote, and what to do.
inline constexpr char16_t DamagedSavedData[] =
    u"The saved data is damaged. Type the master password and tick \"Save password\" to save it "
    u"anew.";

// Why protecting or unprotecting failed: the code, and the reason in the platform's own words
// (one or more sentences: what happened and what the user can do about it).
struct TKvProtectionFailure {
  uint32_t Code = 0;
  std::u16string Reason;
};

// Where the key that seals a new blob is, or would be, kept, as the window names it ("in your
// keyring"). When the key must first be made in a place the user should agree to, Question asks
// it and Yes is the answer that agrees; both are empty otherwise.
struct TKvKeyPlace {
  std::u16string Where;
  std::u16string Question;
  std::u16string Yes;
};

// Per-user protection of a small secret, as the saved master password needs it: the blob can be
// turned back into the data by the same user only (or, when shared, by any user of the same
// computer), and nothing ever asks the user anything.
class IKvDataProtection {
public:
  virtual ~IKvDataProtection() = default;
  // The blob, or nothing with failure set.
  virtual std::optional<ByteArray> Protect(const ByteArray &data, bool shared,
                                           TKvProtectionFailure &failure) = 0;
  virtual std::optional<ByteArray> Unprotect(const ByteArray &blob,
                                             TKvProtectionFailure &failure) = 0;
  // Where the key of a blob Protect made is kept; empty for a blob that names none. Reads nothing.
  virtual std::u16string PlaceOf(const ByteArray &blob) const = 0;
  // Where Protect would keep its key for a blob of this user, or nothing with failure set when no
  // place can take one now. Makes no key.
  virtual std::optional<TKvKeyPlace> SealingPlace(TKvProtectionFailure &failure) = 0;
  // The user agreed to the question of SealingPlace: Protect may make its key there from now on;
  // until then a Protect that would need that key fails.
  virtual void AgreeToPlace() = 0;
};

// The data protection the program uses for the current user. Keep one for the whole run.
// Windows: the system's own (CryptProtectData), bound to the user's log-on credentials.
// POSIX: sealing keys in the Secret Service keyring, else in the per-user key file, shared keys
// from /etc/machine-id; the key is fetched once per instance (posix/DataProtection.h).
class IKvEnvironment;
std::unique_ptr<IKvDataProtection> NewUserDataProtection(const IKvEnvironment &env);
