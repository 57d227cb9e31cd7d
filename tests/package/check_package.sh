#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What the package built in OUT holds: every part in its place, folders and files with Debian's
# permissions, the stack protector in every binary, and the service on the shared C++ runtime.
#   tests/package/check_package.sh OUT
set -eu
out=$1
deb=$(ls "$out"/alvora_*_*.deb)
root="$out/contents"
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

for part in usr/bin/alvora usr/bin/alvora-notifyd usr/bin/alvora-reg usr/bin/alvora-wnd \
  usr/lib/alvora/alvora-gui.so usr/lib/systemd/user/alvora-notifyd.service \
  usr/share/applications/app.alvora.alvora.desktop \
  usr/share/metainfo/app.alvora.alvora.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/app.alvora.alvora.svg \
  usr/share/man/man1/alvora.1.gz usr/share/doc/alvora/copyright usr/share/doc/alvora/changelog.gz; do
  [ -e "$root/$part" ] || fail "$part is missing"
done
for size in 16 32 48 64 128 256; do
  [ -e "$root/usr/share/icons/hicolor/${size}x$size/apps/app.alvora.alvora.png" ] ||
    fail "the ${size}-pixel icon is missing"
done

odd=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" || $1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x"')
[ -z "$odd" ] || fail "entries with other permissions: $odd"

for binary in "$root"/usr/bin/* "$root"/usr/lib/alvora/*.so; do
  nm -D "$binary" | grep -q ' U __stack_chk_fail' || fail "$binary has no stack protector"
done
readelf -d "$root/usr/bin/alvora-notifyd" | grep -q 'NEEDED.*libstdc++\.so' ||
  fail "alvora-notifyd does not use the system's C++ runtime"
exit $failed
