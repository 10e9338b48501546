// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The master password kept in master.key while the user has "Save password" ticked, with the main
// window's rules for it: a tick saves the box's password, an untick deletes master.key, and a
// Generate saves a password that changed since; typing saves nothing, and an empty box never
// replaces a saved password. A master.key that cannot be read at the opening is kept for a later
// opening (a keyring unlocked again) until the user saves anew. Before a tick makes the sealing key
// in a place the user should agree to (a key file), the window asks.

#include "platform/DataProtection.h"

#include <optional>
#include <string>

class TKvSavedMasterPassword {
public:
  // protection seals the password (one per run).
  TKvSavedMasterPassword(std::u16string keyFile, IKvDataProtection &protection);
  ~TKvSavedMasterPassword();
  TKvSavedMasterPassword(const TKvSavedMasterPassword &) = delete;
  TKvSavedMasterPassword &operator=(const TKvSavedMasterPassword &) = delete;

  // The opening: true with the password when a non-empty one is saved. A master.key that cannot
  // be read raises what the user is told.
  bool Load(std::u16string &password);
  // The user ticked "Save password". When its key would first be made in a place the user should
  // agree to, gives that place (its question) and does nothing else; else saves password unless
  // it is empty (the first Generate with one saves it). A failure is raised, nothing saved.
  std::optional<TKvKeyPlace> Ticked(const std::u16string &password);
  // The user agreed to the place Ticked gave: as Ticked, with the key made there.
  void Agreed(const std::u16string &password);
  // The user unticked it: master.key is deleted. A failure is raised; master.key then stays.
  void Unticked();
  // A Generate with password: saved when ticked, not empty and not the password saved. A failure
  // is raised only when the last save did not fail already.
  void Generated(bool ticked, const std::u16string &password);
  // What the "Save password" box says of it: "Not saved", "Saved <where>", or, ticked with nothing
  // saved yet, "Saved at the next Generate, <where>".
  std::u16string Description(bool ticked) const;

private:
  void Save(const std::u16string &password);
  void Forget();

  std::u16string FKeyFile;
  IKvDataProtection &FProtection;
  bool FFailureTold = false; // the last save failed and the user was told
  std::u16string FSaved;     // the password master.key holds, as loaded or saved; empty for none
  std::u16string FWhere;     // where its key is kept, or, nothing saved yet, will be
};
