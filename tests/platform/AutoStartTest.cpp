// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AutoStart.h"

#include "common/KvError.h"
#include "common/Unicode.h"
#include "support/UserFolders.h"

#include <memory>
#include <optional>
#ifdef _WIN32
#include "support/PrivateUserRegistry.h"

#include <windows.h>
#else
#include "platform/posix/AutoStart.h"
#include "support/ReadOnlyFolder.h"
#endif

namespace {

// The registration's name, which also appears quoted in the expected error texts below.
const std::u16string Name = u"Korvane Quillgate test";

#ifdef _WIN32
// The first path has no spaces, the second has a space and so needs quoting on Windows, and the
// third checks that non-ASCII characters survive the round trip through UTF-16.
const std::u16string PlainPath = u"C:\\Tools\\quillgate.exe";
const std::u16string SpacedPath = u"C:\\Program Files\\Korvane Quillgate\\quillgate.exe";
const std::u16string NonAsciiPath = u"C:\\Users\\Jörg\\Прога\\quillgate.exe";
#else
// The same three cases as POSIX paths.
const std::u16string PlainPath = u"/opt/korvane/quillgate";
const std::u16string SpacedPath = u"/opt/Korvane Quillgate/quillgate";
const std::u16string NonAsciiPath = u"/home/jörg/прога/quillgate";
#endif

using AutoStart = UserFoldersTest;

// A registration that cannot be removed while this lives: on Windows the Run key grants reading
// only, on POSIX the autostart folder is read-only.
#ifdef _WIN32
class TUnremovable {
public:
  // The environment is ignored; the Run key's path is fixed.
  explicit TUnremovable(const IKvEnvironment &)
      : FKey(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run") {}

private:
  TReadOnlyKey FKey;
};
#else
class TUnremovable {
public:
  // Makes the folder that AutoStartFolder picks for this environment read-only.
  explicit TUnremovable(const IKvEnvironment &env) : FFolder(AutoStartFolder(env)) {}

private:
  TReadOnlyFolder FFolder;
};
#endif

// Each WriteAutoStart replaces the previous path under the same name, and each ReadAutoStart must
// return it exactly, quotes and all characters intact. Reading when nothing is registered gives an
// empty text.
TEST_F(AutoStart, RegistersReadsBackReplacesAndUnregisters) {
  EXPECT_EQ(ReadAutoStart(*env, Name), u"");
  RemoveAutoStart(*env, Name); // nothing registered: nothing happens
  for (const auto &path : {PlainPath, SpacedPath, NonAsciiPath}) {
    SCOPED_TRACE(Utf16ToUtf8(path));
    WriteAutoStart(*env, Name, path);
    EXPECT_EQ(ReadAutoStart(*env, Name), path);
  }
  RemoveAutoStart(*env, Name);
  EXPECT_EQ(ReadAutoStart(*env, Name), u"");
}

TEST_F(AutoStart, ARegistrationThatCannotBeRemovedIsReported) {
  WriteAutoStart(*env, Name, PlainPath);
  {
    // The inner scope ends this object's life before the following lines, so write access returns
    // and the last RemoveAutoStart can succeed.
    const TUnremovable unremovable(*env);
    std::u16string error = u"no error";
    try {
      RemoveAutoStart(*env, Name);
    } catch (const EKvError &e) {
      error = e.Message();
    }
    EXPECT_EQ(error, u"Failed to delete data for 'Korvane Quillgate test'");
  }
  // A removal that fails leaves the registration as it was.
  EXPECT_EQ(ReadAutoStart(*env, Name), PlainPath);
  RemoveAutoStart(*env, Name);
  EXPECT_EQ(ReadAutoStart(*env, Name), u"");
}

#ifdef _WIN32

// The Run value as the shell and other programs see it.
constexpr const wchar_t *RunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Writes the Run value directly, bypassing WriteAutoStart, so a test can choose any type and
// bytes. ASSERT_EQ in a void function returns only from SetRaw.
void SetRaw(DWORD type, const void *data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, RunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, reinterpret_cast<const wchar_t *>(Name.c_str()), 0, type,
                           static_cast<const BYTE *>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetRawText(DWORD type, const std::u16string &text, bool withNul = true) {
  // The size is in bytes, at two per UTF-16 unit: PlainPath's 22 units give 46 bytes with the NUL
  // and 44 without.
  SetRaw(type, text.c_str(), DWORD((text.size() + (withNul ? 1 : 0)) * 2));
}

struct TRawValue {
  DWORD Type = REG_NONE;
  std::vector<uint8_t> Data;
};

// The first RegGetValueW call, with no buffer, asks only for the size; the second fills the
// buffer, and the resize trims to the size it reports. A missing value returns REG_NONE with no
// data. RRF_RT_ANY accepts any type, and RRF_NOEXPAND keeps REG_EXPAND_SZ text unexpanded.
TRawValue GetRaw() {
  TRawValue value;
  DWORD size = 0;
  const auto *name = reinterpret_cast<const wchar_t *>(Name.c_str());
  if (RegGetValueW(HKEY_CURRENT_USER, RunKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.Type, nullptr,
                   &size) != ERROR_SUCCESS)
    return value;
  value.Data.resize(size);
  RegGetValueW(HKEY_CURRENT_USER, RunKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.Type,
               value.Data.data(), &size);
  value.Data.resize(size);
  return value;
}

// Builds the bytes of a REG_SZ value: each UTF-16 unit low byte first, then a terminating NUL. For
// example, 'C' (0x43) becomes 43 00.
std::vector<uint8_t> AsStored(const std::u16string &text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text + u'\0') {
    bytes.push_back(uint8_t(c & 0xFF));
    bytes.push_back(uint8_t(c >> 8));
  }
  return bytes;
}

// Returns the EKvError's Message(), or "no error" when the read succeeds.
std::u16string ErrorOfRead(const IKvEnvironment &env) {
  try {
    ReadAutoStart(env, Name);
  } catch (const EKvError &e) {
    return e.Message();
  }
  return u"no error";
}

TEST_F(AutoStart, TheValueIsAStringWithItsNulAndQuotesOnlyAroundAPathWithASpace) {
  WriteAutoStart(*env, Name, PlainPath);
  TRawValue raw = GetRaw();
  EXPECT_EQ(raw.Type, DWORD(REG_SZ));
  EXPECT_EQ(raw.Data, AsStored(PlainPath));

  // Unquoted, the system would try "C:\Program.exe" first.
  WriteAutoStart(*env, Name, SpacedPath);
  raw = GetRaw();
  EXPECT_EQ(raw.Type, DWORD(REG_SZ));
  // The quotes are stored as part of the REG_SZ text, and AsStored adds the single NUL after the
  // closing quote.
  EXPECT_EQ(raw.Data, AsStored(u"\"" + SpacedPath + u"\""));
}

TEST_F(AutoStart, ReadsValuesMadeByOthers) {
  const struct {
    DWORD Type;
    std::u16string Stored;
    bool WithNul;
    std::u16string Read;
  } rows[] = {
      {REG_SZ, PlainPath, true, PlainPath},
      {REG_SZ, PlainPath, false, PlainPath}, // no terminating NUL
      {REG_SZ, u"", true, u""},              // an empty text is not registered
      {REG_SZ, u"\"" + SpacedPath + u"\"", true, SpacedPath},
      {REG_SZ, u"\"\"" + SpacedPath + u"\"\"", true, u"\"" + SpacedPath + u"\""}, // one pair
      {REG_SZ, PlainPath + u'\0' + u"ignored", true, PlainPath},                  // up to the NUL
      {REG_EXPAND_SZ, u"%ProgramFiles%\\Korvane\\quillgate.exe", true,
       u"%ProgramFiles%\\Korvane\\quillgate.exe"}, // not expanded
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(Utf16ToUtf8(row.Stored));
    SetRawText(row.Type, row.Stored, row.WithNul);
    EXPECT_EQ(ReadAutoStart(*env, Name), row.Read);
  }
}

TEST_F(AutoStart, RegisteringAgainRewritesAnExpandableStringAsAPlainOne) {
  SetRawText(REG_EXPAND_SZ, u"%ProgramFiles%\\Korvane\\quillgate.exe");
  // The value written back is the unexpanded text that ReadAutoStart returned, and it is stored as
  // REG_SZ.
  WriteAutoStart(*env, Name, ReadAutoStart(*env, Name));
  EXPECT_EQ(GetRaw().Type, DWORD(REG_SZ));
}

TEST_F(AutoStart, AValueOfAnotherTypeIsAnErrorUnlessItIsEmpty) {
  const DWORD number = 1;
  // A number and non-empty binary data are both rejected with the same message. Binary data of
  // zero length reads as no registration.
  SetRaw(REG_DWORD, &number, sizeof number);
  EXPECT_EQ(ErrorOfRead(*env), u"Invalid data type for 'Korvane Quillgate test'");
  SetRaw(REG_BINARY, "\x01\x02", 2);
  EXPECT_EQ(ErrorOfRead(*env), u"Invalid data type for 'Korvane Quillgate test'");
  SetRaw(REG_BINARY, nullptr, 0); // no data: not registered
  EXPECT_EQ(ReadAutoStart(*env, Name), u"");
}

TEST_F(AutoStart, AMissingRunKeyIsNotRegisteredAndIsCreatedWhenRegistering) {
  HKEY run = nullptr;
  // Checks that the Run key does not exist yet, so the lines below test reading and removing
  // without it. The handle is not used.
  ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, RunKey, 0, KEY_READ, &run), ERROR_SUCCESS);
  EXPECT_EQ(ReadAutoStart(*env, Name), u"");
  RemoveAutoStart(*env, Name);
  WriteAutoStart(*env, Name, PlainPath);
  EXPECT_EQ(ReadAutoStart(*env, Name), PlainPath);
}

#endif

} // namespace
