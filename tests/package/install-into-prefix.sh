#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# `cmake --install` puts exactly the programs and the desktop's files where a desktop looks for
# them, the browser host's system-wide manifests where the browsers look for them, naming the host
# installed, and the installed command line runs; an install into the installing user's home
# leaves the system's folders alone. Each install is staged with DESTDIR in a scratch folder,
# since the manifests' places are the system's own:
#   install-into-prefix.sh SOURCE_DIR BUILD_DIR VERSION
set -eu
source_dir=$1
build_dir=$2
version=$3
id=org.korvane.Quillgate
host=org.korvane.quillgate
extension=share/quillgate/browser-extension
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=/opt/korvane-test
root=$scratch/root
DESTDIR=$root cmake --install "$build_dir" --prefix $prefix >/dev/null
expected="etc/chromium/native-messaging-hosts/$host.json
etc/opt/chrome/native-messaging-hosts/$host.json
etc/opt/edge/native-messaging-hosts/$host.json
opt/korvane-test/bin/quillgate
opt/korvane-test/bin/quillgate-browser-host
opt/korvane-test/bin/quillgate-cli
opt/korvane-test/share/applications/$id.desktop
opt/korvane-test/share/doc/quillgate/changelog.gz
opt/korvane-test/share/doc/quillgate/copyright
opt/korvane-test/share/icons/hicolor/128x128/apps/$id.png
opt/korvane-test/share/icons/hicolor/16x16/apps/$id.png
opt/korvane-test/share/icons/hicolor/24x24/apps/$id.png
opt/korvane-test/share/icons/hicolor/32x32/apps/$id.png
opt/korvane-test/share/icons/hicolor/48x48/apps/$id.png
opt/korvane-test/share/icons/hicolor/64x64/apps/$id.png
opt/korvane-test/share/icons/hicolor/scalable/apps/$id.svg
opt/korvane-test/share/man/man1/quillgate-browser-host.1.gz
opt/korvane-test/share/man/man1/quillgate-cli.1.gz
opt/korvane-test/share/man/man1/quillgate.1.gz
opt/korvane-test/share/metainfo/$id.metainfo.xml
usr/lib/mozilla/native-messaging-hosts/$host.json"
# The extension's own files are compared with its folder below.
installed=$(cd "$root" && find . -type f | sed 's|^\./||' | grep -v "^${prefix#/}/$extension/" |
  LC_ALL=C sort)
[ "$installed" = "$expected" ] || {
  printf '%s\n' "$expected" >"$scratch/expected"
  printf '%s\n' "$installed" >"$scratch/installed"
  diff -u "$scratch/expected" "$scratch/installed" >&2 || true
  fail "the installed files are not the expected ones"
}
for size in 16 24 32 48 64 128; do
  [ "$(identify -format '%wx%h' "$root$prefix/share/icons/hicolor/${size}x$size/apps/$id.png")" = \
    "${size}x$size" ] || fail "the ${size}x$size icon has another size"
done
[ "$("$root$prefix/bin/quillgate-cli" --version)" = "quillgate-cli $version" ] ||
  fail "the installed quillgate-cli --version printed something else"

# Each manifest lets the extension start the host as installed, and no other.
"$(dirname "$0")/browser-manifests-valid.sh" "$root" "$prefix/bin/quillgate-browser-host" \
  "$(cat "$source_dir/browser/extension-id.txt")"

if [ -d "$source_dir/browser/extension" ]; then
  diff -r "$source_dir/browser/extension" "$root$prefix/$extension" >&2 ||
    fail "the installed extension is not browser/extension"
elif [ -e "$root$prefix/$extension" ]; then
  fail "an extension was installed without browser/extension"
fi

# An install into the user's home is for that user alone: nothing outside the prefix, and the
# way to the user's own registration.
home=$scratch/home
mkdir -p "$home"
HOME=$home DESTDIR=$scratch/home-root cmake --install "$build_dir" --prefix "$home/.local" \
  >"$scratch/home-install.log"
outside=$(cd "$scratch/home-root" && find . -type f | sed 's|^\./|/|' | grep -v "^$home/.local/" ||
  true)
[ -z "$outside" ] || fail "an install into the home wrote outside it: $outside"
grep -qF "$home/.local/bin/quillgate-cli browser install" "$scratch/home-install.log" ||
  fail "an install into the home did not say how to register the browser host"
echo "installed into a prefix: $(printf '%s\n' "$installed" | wc -l) files where expected"
