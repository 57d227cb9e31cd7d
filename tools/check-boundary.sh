#!/usr/bin/env bash
# The program folders may include only the C++ standard library and platform/ headers.
# Fails, naming the lines, when one of them reaches for Qt, SQLite, ALSA, D-Bus or POSIX directly.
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
echo "boundary clean"
