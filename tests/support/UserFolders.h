// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's folders moved into the test's own (XdgFolderTest) and, on Windows, the current user's
// registry too (TPrivateUserRegistry): for tests of what the program registers for the user.

#include "support/XdgFolders.h"

#include <optional>
#ifdef _WIN32
#include "support/PrivateUserRegistry.h"
#endif

class UserFoldersTest : public XdgFolderTest {
protected:
  void SetUp() override {
    XdgFolderTest::SetUp();
#ifdef _WIN32
    registry.emplace(folder.filename().wstring());
#endif
  }
  void TearDown() override {
#ifdef _WIN32
    registry.reset();
#endif
    XdgFolderTest::TearDown();
  }

#ifdef _WIN32
  std::optional<TPrivateUserRegistry> registry;
#endif
};
