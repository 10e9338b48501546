# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the browser host's system-wide manifests (data/CMakeLists.txt sets the KV_ variables),
# each naming the host in this install's prefix. An install into the installing user's home is
# for that user alone and may not write the system's folders: it gets none, and is told how to
# register the host for its own browsers.
set(kv_bindir "${CMAKE_INSTALL_PREFIX}/${KV_BINDIR}")
string(FIND "${CMAKE_INSTALL_PREFIX}/" "$ENV{HOME}/" kv_in_home)
if(NOT "$ENV{HOME}" STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "/" AND kv_in_home EQUAL 0)
  message(STATUS "Not installed: the browsers' system-wide manifests, outside your home. "
    "Register the browser host for your own browsers with: ${kv_bindir}/quillgate-cli browser install")
  return()
endif()

file(MAKE_DIRECTORY "${KV_MANIFESTS}")
execute_process(COMMAND "${KV_MANIFEST_TOOL}" "${kv_bindir}/quillgate-browser-host" "${KV_MANIFESTS}"
  COMMAND_ERROR_IS_FATAL ANY)
set(kv_permissions PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(folder IN LISTS KV_CHROMIUM_MANIFEST_FOLDERS)
  file(INSTALL "${KV_MANIFESTS}/chromium.json" DESTINATION "${folder}"
    RENAME "${KV_BROWSER_HOST_NAME}.json" ${kv_permissions})
endforeach()
file(INSTALL "${KV_MANIFESTS}/firefox.json" DESTINATION "${KV_FIREFOX_MANIFEST_FOLDER}"
  RENAME "${KV_BROWSER_HOST_NAME}.json" ${kv_permissions})
