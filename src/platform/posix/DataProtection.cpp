// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/DataProtection.h"

#include "common/KvError.h"
#include "common/SecureZero.h"
#include "common/Unicode.h"
#include "platform/SharedLibrary.h"
#include "platform/posix/File.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The blob, all of it authenticated (the header is the cipher's associated data):
//   "KQPB" (4)  version 1 (1)  store (1)  key id (16)  nonce (24)  |  ciphertext  tag (16)
// The store byte tells which key sealed the blob: the keyring's, the key file's or the machine's
// (whose key id is all zeros).
constexpr uint8_t BlobMagic[4] = {'K', 'Q', 'P', 'B'};
// Blobs of any other version are refused: PlaceOf returns empty and Unprotect reports damaged
// data.
constexpr uint8_t Version = 1;
// The store byte's values; a blob carrying any other value is treated as damaged by Unprotect and
// named by no place in PlaceOf.
constexpr uint8_t StoreKeyring = 1, StoreKeyFile = 2, StoreMachine = 3;
// Offsets traced: magic at 0 to 3, version at 4, store at 5, key id at 6 to 21, nonce at 22 to 45,
// so the ciphertext starts at 46.
constexpr std::size_t VersionAt = sizeof BlobMagic;
constexpr std::size_t StoreAt = VersionAt + 1;
constexpr std::size_t KeyIdAt = StoreAt + 1;
constexpr std::size_t NonceAt = KeyIdAt + sizeof(TKvKeyId);
constexpr std::size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t HeaderSize = NonceAt + NonceSize;
constexpr std::size_t TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Pins the layout, so a change to the id type or the nonce size stops the build instead of making
// blobs already written unreadable.
static_assert(NonceAt == 22 && HeaderSize == 46 && TagSize == 16);
// The locked key's bytes are handed straight to the cipher as its key, so both sizes must agree.
static_assert(TKvLockedKey::Size == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

// libsodium's entry points that sealing needs, from the library opened at the first use.
struct TSodium {
  // Members are initialized in declaration order, so Started must stay last: it calls sodium_init,
  // which needs the library and the entry points above it.
  TKvSharedLibrary Library{KV_SODIUM_SONAME};
  KV_LIBRARY_FUNCTION(Library, sodium_init);
  KV_LIBRARY_FUNCTION(Library, randombytes_buf);
  KV_LIBRARY_FUNCTION(Library, crypto_generichash);
  KV_LIBRARY_FUNCTION(Library, crypto_aead_xchacha20poly1305_ietf_encrypt);
  KV_LIBRARY_FUNCTION(Library, crypto_aead_xchacha20poly1305_ietf_decrypt);
  bool Started = Library.Usable() && sodium_init() >= 0;
};

// The static is built once, at the first call; a library that failed to start stays failed, so
// every later call raises again with the same loader reason.
const TSodium &Sodium() {
  static const TSodium sodium;
  if (!sodium.Started)
    throw EKvError(u"The cryptographic library cannot start", sodium.Library.Failure());
  return sodium;
}

// The ends of a store's remedy: at the opening, and for a save the user makes again.
constexpr char16_t OpenAgain[] = u" and open the window again.";
// Endings for Told: OpenAgain when reading a saved blob at the opening, TryAgain when the user is
// saving.
constexpr char16_t TryAgain[] = u" and try again.";
constexpr char16_t SaveAgain[] =
    u"Type the master password and tick \"Save password\" to save it anew.";

// Used as the default failure in Unprotect and again when the tag does not verify.
TKvProtectionFailure Damaged() {
  return {KvErrorInvalidData, DamagedSavedData};
}

// For example, What "The keyring is locked." with Remedy "Unlock it" and TryAgain gives "The
// keyring is locked. Unlock it and try again."
std::u16string Told(const TKvStoreFailure &failure, const char16_t *end) {
  return failure.What + u" " + failure.Remedy + end;
}

// Only ASCII A to Z is lowered, so the keyring's sentence can follow "The keyring is not
// available: " in SealingPlace's question.
std::u16string LowerFirst(std::u16string text) {
  if (!text.empty() && text[0] >= u'A' && text[0] <= u'Z')
    text[0] = char16_t(text[0] - u'A' + u'a');
  return text;
}

// MachineKey sets no failure of its own, so its callers report this one when it returns null.
TKvProtectionFailure NoMachineKey(const std::string &machineIdFile) {
  return {KvErrorNotFound,
          u"This computer's identity cannot be read from \"" + Utf8ToUtf16(machineIdFile) + u"\"."};
}

} // namespace

// Both the size and the alignment are one page, which meets aligned_alloc's rule that the size be
// a multiple of the alignment. The results of mlock and madvise are not checked, so a failure to
// lock leaves the key usable.
TKvLockedKey::TKvLockedKey() : FPage(std::size_t(sysconf(_SC_PAGESIZE))) {
  FBytes = static_cast<uint8_t *>(std::aligned_alloc(FPage, FPage));
  if (FBytes == nullptr)
    throw std::bad_alloc();
  std::memset(FBytes, 0, FPage);
  // Best effort: a low RLIMIT_MEMLOCK only loses the locking. Kept out of core dumps too.
  mlock(FBytes, FPage);
  madvise(FBytes, FPage, MADV_DONTDUMP);
}

// The bytes are zeroed while the page is still locked and excluded from dumps; only then is it
// unlocked and made dumpable.
TKvLockedKey::~TKvLockedKey() {
  SecureZero(FBytes, FPage); // before the page may be swapped or dumped again
  munlock(FBytes, FPage);
  madvise(FBytes, FPage, MADV_DODUMP);
  std::free(FBytes);
}

// --- sealing ----------------------------------------------------------------------------------

struct TKvSealedProtection::TCachedKey {
  // Store plus Id identify the key; KnownKey matches on both, and machine keys carry the all-zero
  // id.
  uint8_t Store = 0;
  TKvKeyId Id{};
  std::unique_ptr<TKvLockedKey> Key;
};

TKvSealedProtection::TKvSealedProtection(IKvKeyStore &keyring, IKvKeyStore &keyFile,
                                         std::string machineIdFile)
    : FKeyring(keyring), FKeyFile(keyFile), FMachineIdFile(std::move(machineIdFile)) {}

TKvSealedProtection::~TKvSealedProtection() = default;

// Each entry is heap-allocated, so the returned pointer stays valid while FKeys grows; FSealing
// relies on this.
const TKvSealedProtection::TCachedKey *
TKvSealedProtection::Remember(uint8_t store, const TKvKeyId &id,
                              std::unique_ptr<TKvLockedKey> key) {
  auto cached = std::make_unique<TCachedKey>();
  cached->Store = store;
  cached->Id = id;
  cached->Key = std::move(key);
  FKeys.push_back(std::move(cached));
  return FKeys.back().get();
}

// Searches the store without an id. When the store answered Missing and making is allowed, it
// makes a random id and key and adds them; if Add fails, it searches again, which may still answer
// Missing. Only a Found key is cached and becomes FSealing.
TKvKeyLookup TKvSealedProtection::TakeSealingKey(IKvKeyStore &store, uint8_t kind, bool mayMake) {
  auto key = std::make_unique<TKvLockedKey>();
  TKvKeyId id{};
  TKvKeyLookup lookup = store.Find(nullptr, id, *key);
  if (lookup == TKvKeyLookup::Missing && mayMake) {
    Sodium().randombytes_buf(id.data(), id.size());
    Sodium().randombytes_buf(key->Data(), TKvLockedKey::Size);
    if (!store.Add(id, *key))
      lookup = store.Find(nullptr, id, *key); // another instance may have added one meanwhile
    else
      lookup = TKvKeyLookup::Found;
  }
  if (lookup == TKvKeyLookup::Found)
    FSealing = Remember(kind, id, std::move(key));
  return lookup;
}

// The keyring may always make a key; the key file may make one only after AgreeToPlace.
const TKvSealedProtection::TCachedKey *
TKvSealedProtection::SealingKey(TKvProtectionFailure &failure) {
  if (FSealing != nullptr)
    return FSealing;
  // The keyring first; the key file when the keyring does not answer or cannot take a key.
  if (TakeSealingKey(FKeyring, StoreKeyring, true) == TKvKeyLookup::Found)
    return FSealing;
  // The keyring's reason is kept so the message can explain why the key file was tried at all.
  const TKvStoreFailure keyring = FKeyring.Failure();
  const TKvKeyLookup lookup = TakeSealingKey(FKeyFile, StoreKeyFile, FKeyFileAgreed);
  if (lookup == TKvKeyLookup::Found)
    return FSealing;
  failure.Code = KvErrorNotFound;
  // A key file the user has not agreed to is no reason of its own: the keyring is.
  failure.Reason = lookup == TKvKeyLookup::Missing && !FKeyFileAgreed
                       ? Told(keyring, TryAgain)
                       : keyring.What + u" " + Told(FKeyFile.Failure(), TryAgain);
  return nullptr;
}

// A Found lookup here also caches the key as FSealing, so a later Protect reuses it without asking
// the store again.
std::optional<TKvKeyPlace> TKvSealedProtection::SealingPlace(TKvProtectionFailure &failure) {
  if (FSealing != nullptr)
    return TKvKeyPlace{Where(FSealing->Store), {}, {}};
  // As SealingKey chooses, with no key made: a keyring that answers takes one when it holds none.
  if (TakeSealingKey(FKeyring, StoreKeyring, false) != TKvKeyLookup::Unavailable)
    return TKvKeyPlace{Where(StoreKeyring), {}, {}};
  const TKvStoreFailure keyring = FKeyring.Failure();
  const TKvKeyLookup lookup = TakeSealingKey(FKeyFile, StoreKeyFile, false);
  // Either the key file already holds a key or the user agreed earlier: no question is needed.
  if (lookup == TKvKeyLookup::Found || (lookup == TKvKeyLookup::Missing && FKeyFileAgreed))
    return TKvKeyPlace{Where(StoreKeyFile), {}, {}};
  // The key file answered but holds no key, and the user has not agreed: ask before Protect may
  // make one there.
  if (lookup == TKvKeyLookup::Missing)
    return TKvKeyPlace{Where(StoreKeyFile),
                       u"The keyring is not available: " + LowerFirst(keyring.What) +
                           u" The key of the saved master password would be kept in " +
                           FKeyFile.Name() + u" instead, which only you can read.",
                       u"Use the &key file"};
  failure.Code = KvErrorNotFound;
  failure.Reason = keyring.What + u" " + Told(FKeyFile.Failure(), TryAgain);
  return std::nullopt;
}

// Any store byte other than the keyring's or the key file's names the machine key.
std::u16string TKvSealedProtection::Where(uint8_t store) const {
  if (store == StoreKeyring)
    return u"in " + FKeyring.Name();
  if (store == StoreKeyFile)
    return u"with " + FKeyFile.Name();
  return u"with this computer's key";
}

// Only the length, magic and version are checked, not the tag, so an altered blob can still be
// named here.
std::u16string TKvSealedProtection::PlaceOf(const ByteArray &blob) const {
  if (blob.size() < HeaderSize || std::memcmp(blob.data(), BlobMagic, sizeof BlobMagic) != 0 ||
      blob[VersionAt] != Version)
    return {};
  const uint8_t store = blob[StoreAt];
  return store == StoreKeyring || store == StoreKeyFile || store == StoreMachine ? Where(store)
                                                                                 : u"";
}

// Looks in the cache by store and id, then asks the store for that exact id. Any store byte other
// than the keyring's is looked up in the key file. A returned id that differs counts as missing.
// Unavailable reports the store's own reason; missing tells the user to save again.
const TKvSealedProtection::TCachedKey *
TKvSealedProtection::KnownKey(uint8_t store, const TKvKeyId &id, TKvProtectionFailure &failure) {
  for (const auto &cached : FKeys)
    if (cached->Store == store && cached->Id == id)
      return cached.get();
  IKvKeyStore &source = store == StoreKeyring ? FKeyring : FKeyFile;
  auto key = std::make_unique<TKvLockedKey>();
  TKvKeyId found{};
  const TKvKeyLookup lookup = source.Find(&id, found, *key);
  if (lookup == TKvKeyLookup::Found && found == id)
    return Remember(store, id, std::move(key));
  failure.Code = KvErrorNotFound;
  failure.Reason = lookup == TKvKeyLookup::Unavailable
                       ? Told(source.Failure(), OpenAgain)
                       : u"The key that sealed the saved password is no longer in " +
                             source.Name() + u". " + SaveAgain;
  return nullptr;
}

// There is at most one machine key per instance, since the first one found in the cache is
// returned.
const TKvSealedProtection::TCachedKey *TKvSealedProtection::MachineKey() {
  for (const auto &cached : FKeys)
    if (cached->Store == StoreMachine)
      return cached.get();
  std::vector<uint8_t> identity;
  int error = 0;
  if (!ReadSmallFile(FMachineIdFile, identity, error))
    return nullptr;
  // Trailing line ends and spaces are trimmed, so "abc\n" yields the same key as "abc".
  while (!identity.empty() && (identity.back() == '\n' || identity.back() == ' '))
    identity.pop_back();
  if (identity.empty())
    return nullptr;
  // A keyed hash, so the key is not the identity itself and serves this one purpose only.
  static constexpr char Purpose[] = "Korvane Quillgate shared protection key v1";
  auto key = std::make_unique<TKvLockedKey>();
  Sodium().crypto_generichash(key->Data(), TKvLockedKey::Size, identity.data(), identity.size(),
                              reinterpret_cast<const uint8_t *>(Purpose), sizeof Purpose - 1);
  return Remember(StoreMachine, TKvKeyId{}, std::move(key));
}

// Sodium() runs first, so a library that cannot start raises before any store is asked. For
// example, 10 bytes of data become a blob of 46 + 10 + 16 = 72 bytes. The whole header, nonce
// included, is associated data, so changing the store byte or key id makes the tag fail.
std::optional<ByteArray> TKvSealedProtection::Protect(const ByteArray &data, bool shared,
                                                      TKvProtectionFailure &failure) {
  const TSodium &sodium = Sodium();
  const TCachedKey *key = shared ? MachineKey() : SealingKey(failure);
  if (key == nullptr) {
    if (shared)
      failure = NoMachineKey(FMachineIdFile);
    return std::nullopt;
  }
  ByteArray blob(HeaderSize + data.size() + TagSize);
  std::memcpy(blob.data(), BlobMagic, sizeof BlobMagic);
  blob[VersionAt] = Version;
  blob[StoreAt] = key->Store;
  std::memcpy(blob.data() + KeyIdAt, key->Id.data(), key->Id.size());
  sodium.randombytes_buf(blob.data() + NonceAt, NonceSize);
  unsigned long long sealed = 0;
  sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(blob.data() + HeaderSize, &sealed, data.data(),
                                                    data.size(), blob.data(), HeaderSize, nullptr,
                                                    blob.data() + NonceAt, key->Key->Data());
  return blob;
}

// failure starts as Damaged, so every early return reports damaged data unless a key lookup
// replaces the reason. The shortest blob that is accepted is 46 + 16 = 62 bytes.
std::optional<ByteArray> TKvSealedProtection::Unprotect(const ByteArray &blob,
                                                        TKvProtectionFailure &failure) {
  const TSodium &sodium = Sodium();
  failure = Damaged();
  if (blob.size() < HeaderSize + TagSize ||
      std::memcmp(blob.data(), BlobMagic, sizeof BlobMagic) != 0 || blob[VersionAt] != Version)
    return std::nullopt;
  const uint8_t store = blob[StoreAt];
  TKvKeyId id{};
  std::memcpy(id.data(), blob.data() + KeyIdAt, id.size());
  const TCachedKey *key = nullptr;
  if (store == StoreMachine) {
    key = MachineKey();
    if (key == nullptr)
      failure = NoMachineKey(FMachineIdFile);
  } else if (store == StoreKeyring || store == StoreKeyFile) {
    key = KnownKey(store, id, failure);
  } else {
    return std::nullopt;
  }
  if (key == nullptr)
    return std::nullopt;
  // The tag is not part of the plaintext, so a 72-byte blob opens to 10 bytes; the ciphertext
  // passed to decrypt still includes the tag.
  ByteArray data(blob.size() - HeaderSize - TagSize);
  unsigned long long opened = 0;
  if (sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(
          data.data(), &opened, nullptr, blob.data() + HeaderSize, blob.size() - HeaderSize,
          blob.data(), HeaderSize, blob.data() + NonceAt, key->Key->Data()) != 0) {
    // Reset because a wrong key and altered bytes both show only as a failed tag.
    failure = Damaged();
    return std::nullopt;
  }
  return data;
}
