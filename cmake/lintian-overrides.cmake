# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack alone (Package.cmake): the package's word to lintian, where lintian looks for it.
file(INSTALL ${CMAKE_CURRENT_LIST_DIR}/../data/lintian-overrides
  DESTINATION /usr/share/lintian/overrides RENAME quillgate
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
