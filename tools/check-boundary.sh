#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program folders may include only the C++ standard library and platform/ headers, and each
# other's only downwards: ui -> alert -> app -> core (res/ holds the resource numbers all share).
# Fails, naming the lines, when one of them reaches for Qt, SQLite, ALSA, D-Bus or POSIX directly,
# or a folder includes one above it. The platform's folders stand on floors of their own, below
# every program folder: base; the services on it; the windows; the shell (the bubble, the screens)
# over the windows; and at the top each image's own side, the windowed module's entry and the
# executable's stand-in for the GUI, which answer the shell's and the notify client's calls.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([Qq][A-Za-z]*|qt[a-z0-9]*/|sqlite3|alsa/|asoundlib|dbus|sys/|unistd|fcntl|pthread|linux/|poll\.h|signal\.h|dirent|dlfcn|spawn|netinet/|arpa/|termios|syslog|pwd\.h|grp\.h|errno\.h|semaphore|mqueue|sched\.h)'
hits=$(grep -rnE "$pattern" --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.cc' \
         core app alert ui res 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Program code must include only the standard library and platform/ headers:" >&2
  echo "$hits" >&2
  exit 1
fi
# A folder's rank: it may include its own and lower ranks.
rank() {
  case $1 in
    core) echo 0 ;; app) echo 1 ;; alert) echo 2 ;; ui) echo 3 ;; *) echo -1 ;;
  esac
}
upward=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(core|app|alert|ui)/' \
           --include='*.h' --include='*.cpp' core app alert ui 2>/dev/null |
         while IFS= read -r line; do
           from=${line%%/*}
           to=$(sed -E 's/^[^"]*"([a-z]+)\/.*/\1/' <<<"$line")
           [ "$(rank "$to")" -gt "$(rank "$from")" ] && echo "$line"
         done)
if [ -n "$upward" ]; then
  echo "Program folders include only downwards (ui -> alert -> app -> core):" >&2
  echo "$upward" >&2
  exit 1
fi
# A platform folder's floor; the program folders stand above them all.
platform_rank() {
  case $1 in
    base) echo 0 ;;
    registry | locale | notify | audio | device | gdi) echo 1 ;;
    window) echo 2 ;;
    shell) echo 3 ;;
    gui_module | headless) echo 4 ;;
    *) echo 9 ;;
  esac
}
upward=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(platform/[a-z_]+|core|app|alert|ui)/' \
           --include='*.h' --include='*.cpp' platform 2>/dev/null |
         while IFS= read -r line; do
           from=$(sed -E 's/^platform\/([a-z_]+)\/.*/\1/' <<<"$line")
           to=$(sed -E 's/^[^"]*"(platform\/)?([a-z_]+)\/.*/\2/' <<<"$line")
           [ "$(platform_rank "$to")" -gt "$(platform_rank "$from")" ] && echo "$line"
         done)
if [ -n "$upward" ]; then
  echo "Platform folders include only downwards (gui_module, headless -> shell -> window ->" \
       "registry, locale, notify, audio, device, gdi -> base), and never the program:" >&2
  echo "$upward" >&2
  exit 1
fi
echo "boundary clean"
