// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/SavedMasterPassword.h"

#include "common/KvError.h"
#include "common/SecureZero.h"
#include "storage/MasterPassword.h"

#include <utility>

TKvSavedMasterPassword::TKvSavedMasterPassword(std::u16string keyFile,
                                               IKvDataProtection &protection)
    : FKeyFile(std::move(keyFile)), FProtection(protection) {}

TKvSavedMasterPassword::~TKvSavedMasterPassword() {
  // Forget runs here so the copy of the saved password is wiped before its storage is released.
  Forget();
}

void TKvSavedMasterPassword::Forget() {
  // The characters are zeroed in place first, because clear only sets the length to zero and would
  // leave the old password in the buffer.
  SecureZero(FSaved.data(), FSaved.size() * sizeof(char16_t));
  FSaved.clear();
}

bool TKvSavedMasterPassword::Load(std::u16string &password) {
  TKvFirstError loadError;
  bool saved = false;
  // A failure of LoadMasterPassword ends up in loadError.Message rather than escaping the lambda,
  // so it can be given its own wording below.
  loadError.Run([&] { saved = LoadMasterPassword(FKeyFile, password, FProtection, &FWhere); });
  if (!loadError.Message) {
    // FSaved is set only when a password was actually found; an empty result keeps FSaved empty.
    if (saved)
      FSaved = password;
    return saved;
  }
  // FSaved stays empty and master.key is left untouched, so a later opening can read it again.
  throw EKvError(u"The saved master password could not be read, and it is kept for a later "
                 u"opening. " +
                 *loadError.Message);
}

void TKvSavedMasterPassword::Save(const std::u16string &password) {
  // The write happens first: if it throws, FSaved and FWhere keep their old values.
  std::u16string where = SaveMasterPassword(password, FKeyFile, FProtection);
  Forget();
  FSaved = password;
  FWhere = std::move(where);
}

std::optional<TKvKeyPlace> TKvSavedMasterPassword::Ticked(const std::u16string &password) {
  TKvProtectionFailure failure;
  std::optional<TKvKeyPlace> place = FProtection.SealingPlace(failure);
  if (!place)
    throw EKvError(u"The master password could not be saved. " + failure.Reason);
  // A non-empty question means the user must agree first: nothing is saved now, and the caller
  // calls Agreed once they do.
  if (!place->Question.empty())
    return place;
  FWhere = place->Where;
  if (!password.empty())
    Save(password);
  // After a successful tick, a later Generate failure is raised again.
  FFailureTold = false;
  return std::nullopt;
}

void TKvSavedMasterPassword::Agreed(const std::u16string &password) {
  FProtection.AgreeToPlace();
  Ticked(password);
}

void TKvSavedMasterPassword::Unticked() {
  // The deletion comes first: if it throws, FSaved and FWhere stay as they were.
  DeleteMasterPassword(FKeyFile);
  Forget();
  FWhere.clear();
}

void TKvSavedMasterPassword::Generated(bool ticked, const std::u16string &password) {
  // For example, two Generates that give the same password write master.key only once.
  if (!ticked || password.empty() || password == FSaved)
    return;
  try {
    Save(password);
  } catch (...) {
    // Only the first failure in a row is raised; later ones stay silent until a save succeeds or a
    // tick succeeds.
    if (FFailureTold)
      return;
    FFailureTold = true;
    throw;
  }
  FFailureTold = false;
}

std::u16string TKvSavedMasterPassword::Description(bool ticked) const {
  if (!ticked)
    return u"Not saved";
  if (!FSaved.empty())
    return u"Saved " + FWhere;
  // Ticked, but nothing saved yet: the box was empty at the tick.
  return FWhere.empty() ? u"Saved at the next Generate" : u"Saved at the next Generate, " + FWhere;
}
