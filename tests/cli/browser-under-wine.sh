#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# quillgate-cli browser under Wine, in the Wine prefix's own user: install registers the host
# named by --host (a Unix path, as a shell gives it) in every browser's key, each key naming its
# family's manifest, which names the host; status shows it; uninstall takes the keys and the
# manifests away again:
#   browser-under-wine.sh WINE CLI
set -eu
wine=$1
cli=$2
# printf, not echo: the paths hold backslashes.
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  "$wine" "$cli" browser uninstall >/dev/null 2>&1 || true
  exit 1
}
browser() {
  "$wine" "$cli" browser "$@" | tr -d '\r'
}

# Any file will do for the host: the browsers are not started.
host=$(winepath -w "$cli")
keys="Chromium|Software\\Chromium
Google Chrome|Software\\Google\\Chrome
Brave|Software\\BraveSoftware\\Brave-Browser
Microsoft Edge|Software\\Microsoft\\Edge
Firefox|Software\\Mozilla"
lines() { # STATE: each browser's line
  printf '%s\n' "$keys" | while IFS='|' read -r name key; do
    place="HKEY_CURRENT_USER\\$key\\NativeMessagingHosts\\org.korvane.quillgate"
    case $1 in
    registered) printf '%s\n' "$name: registered ($place, host $host)" ;;
    *) printf '%s\n' "$name: not registered ($place)" ;;
    esac
  done
}

out=$(browser install --host "$cli") || fail "install ended with its status $?"
[ "$out" = "$(lines registered)" ] || fail "install printed: $out"
[ "$(browser status)" = "$(lines registered)" ] || fail "status printed: $(browser status)"
printf '%s\n' "$keys" | while IFS='|' read -r name key; do
  manifest=$("$wine" reg query "HKCU\\$key\\NativeMessagingHosts\\org.korvane.quillgate" /ve |
    tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
  case $name in
  Firefox) [ "${manifest##*\\}" = firefox.json ] || fail "$name's key names $manifest" ;;
  *) [ "${manifest##*\\}" = chromium.json ] || fail "$name's key names $manifest" ;;
  esac
  [ "$(jq -r .path "$(winepath -u "$manifest")")" = "$host" ] ||
    fail "$manifest does not name the host: $(cat "$(winepath -u "$manifest")")"
done

out=$(browser uninstall) || fail "uninstall ended with its status $?"
[ "$out" = "$(lines none)" ] || fail "uninstall printed: $out"
! "$wine" reg query "HKCU\\Software\\Mozilla\\NativeMessagingHosts\\org.korvane.quillgate" \
  >/dev/null 2>&1 || fail "uninstall left Firefox's key"
echo "registered, shown and removed for every browser under Wine"
