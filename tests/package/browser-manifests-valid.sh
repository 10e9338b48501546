#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The browser host's system-wide manifests under ROOT (an unpacked package or a staged install):
# each names the host as the browsers take it, HOST (which must be there under ROOT), and only the
# program's own extension, EXTENSION_ID in the Chromium family, its add-on id in Firefox:
#   browser-manifests-valid.sh ROOT HOST EXTENSION_ID
set -eu
root=$1
host=$2
extension_id=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -x "$root$host" ] || fail "the manifests' host $host is not installed"
chromium=$(jq -cn --arg path "$host" --arg origin "chrome-extension://$extension_id/" \
  '{name: "org.korvane.quillgate", description: "Korvane Quillgate", path: $path, type: "stdio",
    allowed_origins: [$origin]}')
firefox=$(jq -cn --arg path "$host" \
  '{name: "org.korvane.quillgate", description: "Korvane Quillgate", path: $path, type: "stdio",
    allowed_extensions: ["quillgate@korvane.org"]}')
for manifest in /etc/chromium/native-messaging-hosts /etc/opt/chrome/native-messaging-hosts \
  /etc/opt/edge/native-messaging-hosts /usr/lib/mozilla/native-messaging-hosts; do
  file=$root$manifest/org.korvane.quillgate.json
  case $manifest in
  /usr/lib/mozilla/*) wanted=$firefox ;;
  *) wanted=$chromium ;;
  esac
  [ "$(jq -cS . "$file")" = "$(echo "$wanted" | jq -cS .)" ] ||
    fail "$manifest/org.korvane.quillgate.json is not the expected manifest: $(cat "$file")"
done
