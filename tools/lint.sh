#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# clang-format and clang-tidy over the project's sources; any finding fails. Needs a configured
# build folder for compile_commands.json.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^res/generated/')

# Every source file names its licence in its first lines.
mapfile -t sources_all < <(git ls-files '*.cpp' '*.h' '*.rc' '*.py' '*.sh' '*.cmake' 'CMakeLists.txt' \
  '*/CMakeLists.txt' Makefile .ci/run debian/postinst debian/rules | grep -v '^res/generated/')
unlicensed=$(for f in "${sources_all[@]}"; do
  head -n 3 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"
done)
if [ -n "$unlicensed" ]; then
  echo "files without the SPDX-License-Identifier line:" >&2
  echo "$unlicensed" >&2
  exit 1
fi

echo "clang-format: ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}"

# clang-tidy reads the compile commands of the build; a header is checked through the sources that
# include it. Tests are left to the compiler's warnings: gtest's macros trip many checks.
mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep '\.cpp$' | grep -v '^tests/' | grep -v '^bench/' | grep -v '^fuzz/')
echo "clang-tidy: ${#sources[@]} sources"
log=$(mktemp)
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option >"$log" 2>&1 || true
grep -v 'warnings generated' "$log" || true
if grep -qE '(warning|error):' "$log"; then
  echo "clang-tidy found problems" >&2
  exit 1
fi
rm -f "$log"
echo "lint clean"
