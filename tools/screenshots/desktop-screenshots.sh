#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the real program on the Wayland desktops for docs/images/: the main window, the About
# dialog over it and a ringing alarm, on mutter (GNOME's compositor, nested in a private Xvfb, the
# picture taken of the X screen) and on sway (headless, the picture taken with grim). Everything
# runs in a private world below a temporary folder and is ended at the end.
#   tools/screenshots/desktop-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
out=$(mkdir -p "${2:-$here/docs/images}" && cd "${2:-$here/docs/images}" && pwd)
root=$(mktemp -d /tmp/alvora-shots-XXXXXX)
chmod 755 "$root"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  rm -rf "$root"
}
trap finish EXIT

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local bound=$1
  shift
  for _ in $(seq $((bound * 10))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "gave up waiting for: $*" >&2
  return 1
}
start() { # in a process group of its own, so that it ends with everything it started
  setsid "$@" >>"$root/log" 2>&1 &
  pids+=($!)
}

world() {
  local name=$1
  export HOME=$root/$name/home XDG_CONFIG_HOME=$root/$name/config XDG_STATE_HOME=$root/$name/state
  export XDG_DATA_HOME=$root/$name/data XDG_RUNTIME_DIR=$root/$name/run TZ=UTC
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  printf 'pcm.!default { type file; slave.pcm "null"; file "/dev/null"; format "raw" }\n' >"$HOME/.asoundrc"
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID
  export PATH=$build:$PATH
  dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$root/$name/bus"
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$root/$name/bus")
  pids+=("$(sed -n 2p "$root/$name/bus")")
  alvora-reg add 'HKCU\Software\VUQ\Alvora' /v AlreadyWelcome /t REG_DWORD /d 1 /f >/dev/null
}

# An alarm fired this minute: Monday's Weekly slot at the current time (times of the hive count
# 100 ns from 1601-01-01, a Monday).
ring() {
  local now minute day fired
  now=$(date +%s)
  minute=$(((now % 86400) / 60))
  fired=$(((now / 60 * 60 + 11644473600) * 10000000))
  day=$((fired / 10000000 / 86400 % 7))
  {
    printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora]\n'
    printf '"Active"=dword:00000001\n"Times"=dword:00000001\n"Every"=dword:0000003c\n\n'
    for column in Weekly ThisWeek; do
      printf '[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\%s]\n' "$column"
      for d in 0 1 2 3 4 5 6; do
        if [ "$d" = "$day" ]; then active=1; else active=0; fi
        printf '"Active%d"=dword:%08x\n"Minute%d"=dword:%08x\n' "$d" "$active" "$d" "$minute"
      done
      printf '\n'
    done
    printf '[HKEY_CURRENT_USER\\Software\\VUQ\\Alvora\\Quick]\n'
    printf '"AlarmTimeHi"=dword:%08x\n"AlarmTimeLo"=dword:%08x\n' $((fired >> 32)) $((fired & 0xffffffff))
  } >"$root/ring.reg"
  alvora-reg import "$root/ring.reg" >/dev/null
  start alvora-notifyd
  start alvora AppRunToHandleNotification
  wait_for 20 sh -c 'alvora-wnd list | grep -q "VUQ:: Alvora Alert"'
}

# The three pictures of one desktop; $1 names it, $2 takes a picture into the file it is given.
pictures() {
  local desk=$1 shoot=$2
  start alvora
  wait_for 20 sh -c 'alvora-wnd list | grep -q "^[0-9]*.Dialog.VUQ:: Alvora$"'
  sleep 2 # the first frame drawn and the compositor's animation over
  "$shoot" "$out/$desk-main-window.png"
  start alvora-wnd send Dialog 'VUQ:: Alvora' 0x111 32779 # About, as the menu opens it
  wait_for 10 sh -c 'alvora-wnd list | grep -q "Dialog.About"'
  sleep 2
  "$shoot" "$out/$desk-dialog.png"
  alvora-wnd send Dialog About 0x10 >/dev/null || true # WM_CLOSE
  alvora-wnd send Dialog 'VUQ:: Alvora' 0x10 >/dev/null || true
  ring
  sleep 2
  "$shoot" "$out/$desk-alert.png"
}

mutter_shot() { xwd -root -silent -display "$DISPLAY" | xwdtopnm 2>/dev/null | pnmtopng >"$1"; }
sway_shot() { grim "$1"; }

world mutter
start Xvfb :73 -screen 0 1024x768x24 -nolisten tcp
export DISPLAY=:73
wait_for 10 xdpyinfo
start env MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768 mutter --nested --wayland --no-x11 --wayland-display alvora-shots
wait_for 20 test -S "$XDG_RUNTIME_DIR/alvora-shots"
export WAYLAND_DISPLAY=alvora-shots XDG_CURRENT_DESKTOP=GNOME
pictures gnome mutter_shot
for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
pids=()

world sway
printf 'xwayland disable\noutput HEADLESS-1 resolution 1280x800\n' >"$root/sway.conf"
runner=()
[ "$(id -u)" = 0 ] && runner=(unshare --user) # sway refuses root; the user namespace's overflow user owns this world
start env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${runner[@]}" sway -c "$root/sway.conf"
wait_for 20 sh -c 'ls "$XDG_RUNTIME_DIR"/wayland-? "$XDG_RUNTIME_DIR"/sway-ipc.*.sock'
WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -1)")
export WAYLAND_DISPLAY XDG_CURRENT_DESKTOP=sway
pictures sway sway_shot
echo "pictures in $out"
