// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/KeyFileStore.h"

#include "common/SecureZero.h"
#include "common/Unicode.h"
#include "platform/FileSystem.h"
#include "platform/posix/Environment.h"
#include "platform/posix/File.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Where each part of the file lies (the layout in KeyFileStore.h).
constexpr uint8_t Magic[4] = {'K', 'Q', 'K', 'F'};
// Find rejects any other version byte as not a key file. The offsets follow from the magic's 4
// bytes: version at 4, key id at 5, key right after the id. The static_assert ties the total of 53
// to the header's layout, so a size change of TKvKeyId or TKvLockedKey stops the build instead of
// changing the file format.
constexpr uint8_t Version = 1;
constexpr std::size_t VersionAt = sizeof Magic;
constexpr std::size_t KeyIdAt = VersionAt + 1;
constexpr std::size_t KeyAt = KeyIdAt + sizeof(TKvKeyId);
constexpr std::size_t FileSize = KeyAt + TKvLockedKey::Size;
static_assert(FileSize == 53);

} // namespace

// Leftovers are cleared once, at construction, before any Add makes a temporary of its own beside
// the path.
TKvKeyFileStore::TKvKeyFileStore(std::string path) : FPath(std::move(path)) {
  RemoveStrayTemporaryFiles(Utf8ToUtf16(FolderOf(FPath)));
}

std::u16string TKvKeyFileStore::Name() const {
  return u"the key file \"" + Utf8ToUtf16(FPath) + u"\"";
}

TKvKeyLookup TKvKeyFileStore::Find(const TKvKeyId *wanted, TKvKeyId &id, TKvLockedKey &key) {
  std::vector<uint8_t> bytes;
  int error = 0;
  // Built before the read so that the too-large, not-regular and wrong-content cases share one
  // message.
  const TKvStoreFailure noKeyFile{u"The file \"" + Utf8ToUtf16(FPath) +
                                      u"\" is not a key file of this program.",
                                  u"Put the key file back from a backup"};
  if (!ReadSmallFile(FPath, bytes, error)) {
    if (error == ENOENT || error == ENOTDIR) // no file, or no folder for it
      return TKvKeyLookup::Missing;
    // Too large (0) or not a regular file (EINVAL): something else of that name.
    FFailure = error == 0 || error == EINVAL
                   ? noKeyFile
                   : TKvStoreFailure{u"The key file \"" + Utf8ToUtf16(FPath) +
                                         u"\" cannot be read: " + SystemErrorText(error) + u".",
                                     u"Make it readable for you"};
    return TKvKeyLookup::Unavailable;
  }
  // Set ahead of the checks; it only matters when Unavailable is returned, and Failure then
  // reports it.
  FFailure = noKeyFile;
  TKvKeyLookup result = TKvKeyLookup::Unavailable; // a damaged key file is never replaced
  if (bytes.size() == FileSize && std::memcmp(bytes.data(), Magic, sizeof Magic) == 0 &&
      bytes[VersionAt] == Version) {
    std::memcpy(id.data(), bytes.data() + KeyIdAt, id.size());
    // A mismatched id still leaves id filled in, but key is never touched.
    if (wanted != nullptr && *wanted != id) {
      result = TKvKeyLookup::Missing;
    } else {
      std::memcpy(key.Data(), bytes.data() + KeyAt, TKvLockedKey::Size);
      result = TKvKeyLookup::Found;
    }
  }
  // Reached on every path after a successful read, so the key's bytes do not stay in the vector
  // past this call.
  SecureZero(bytes.data(), bytes.size());
  return result;
}

bool TKvKeyFileStore::Add(const TKvKeyId &id, const TKvLockedKey &key) {
  const std::string folder = FolderOf(FPath);
  const auto failed = [this](int error) {
    FFailure = {u"The key file \"" + Utf8ToUtf16(FPath) + u"\" cannot be written: " +
                    SystemErrorText(error) + u".",
                u"Make its folder writable for you"};
    return false;
  };
  if (!CreateFolderPath(folder, 0700))
    return failed(errno);
  // Written to a temporary file, then linked into place: link never replaces an existing key.
  std::string temporary;
  TKvFileDescriptor file = CreateTemporaryBeside(FPath, 0600, temporary);
  if (!file)
    return failed(errno);
  uint8_t bytes[FileSize];
  std::memcpy(bytes, Magic, sizeof Magic);
  bytes[VersionAt] = Version;
  std::memcpy(bytes + KeyIdAt, id.data(), id.size());
  std::memcpy(bytes + KeyAt, key.Data(), TKvLockedKey::Size);
  int error = WriteAndSync(file.Get(), bytes, sizeof bytes);
  SecureZero(bytes, sizeof bytes);
  // The first error wins: a Close failure is kept only when the write went through.
  if (!file.Close() && error == 0)
    error = errno;
  // link fails when FPath already exists, so Add returns false instead of replacing a key.
  if (error == 0 && link(temporary.c_str(), FPath.c_str()) != 0)
    error = errno;
  // Removed on success too: after link the file lives on under FPath alone.
  unlink(temporary.c_str());
  if (error != 0)
    return failed(error);
  SyncFolder(folder);
  return true;
}

std::string DefaultKeyFilePath(const IKvEnvironment &env) {
  return XdgConfigHome(env) + "/korvane-quillgate/protection.key";
}
