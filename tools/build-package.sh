#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package as a distribution does, `dpkg-buildpackage -b -us -uc` without the
# tests, from a copy of the source tree SOURCE in OUT/alvora-VERSION, and checks the result with
# lintian. The packages land in OUT (make deb: build-deb/alvora_VERSION_ARCH.deb).
#   tools/build-package.sh SOURCE OUT [JOBS]
set -eu
if [ $# -lt 2 ]; then
  echo "usage: tools/build-package.sh SOURCE OUT [JOBS]" >&2
  exit 2
fi
source=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
jobs=${3:-4}
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
tree="$out/alvora-$version"

rm -rf "$tree" "$out"/alvora_"$version"_* "$out"/alvora-dbgsym_"$version"_*
mkdir -p "$tree"
# The source package's files: what git knows of (tracked, or new and not ignored) when SOURCE is a
# work tree, else the whole tree less its build folders.
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' files |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
else
  (cd "$source" && tar --exclude='./build' --exclude='./build-*' -cf - .) | tar -C "$tree" -xf -
fi

(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -us -uc)
lintian --pedantic -I -E --fail-on warning \
  "$out/alvora_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
