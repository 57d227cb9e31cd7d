#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Soak run: an alarm every few seconds for --minutes through the real alvora-notifyd and the
real alert (offscreen, ALSA's file plugin). Each firing must start exactly one alert that plays
exactly one ring into its own output file and ends on Dismiss; over the run nothing may grow:
the service's descriptors, resident size and threads, the processes of the world, the hive and
the service's state files. Exit status 0 when every firing passed and nothing grew."""

import argparse
import datetime
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import world as w  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WM_COMMAND, CMD_DISMISS = 0x0111, 32795


def sizes(world):
    total = {}
    for base, _, files in os.walk(world.root + "/state"):
        for f in files:
            path = os.path.join(base, f)
            total[os.path.relpath(path, world.root)] = os.path.getsize(path)
    for path in world.hive_files():
        total[os.path.relpath(path, world.root)] = os.path.getsize(path)
    return total


def fire_once(world, ring_size, serial):
    """One firing: due a few seconds from now (never on a whole minute), through the service."""
    now = datetime.datetime.now().replace(microsecond=0)
    due = now + datetime.timedelta(seconds=3)
    if due.second == 0:
        due += datetime.timedelta(seconds=1)
    fired = w.alarm_time(due)
    day = (fired // w.UNITS // 86400) % 7
    if not world.prepare_hive(fired, due.hour * 60 + due.minute, day):
        return "the hive could not be prepared"
    handle = world.hive_dwords().get("Quick\\AlarmHandle", 0)
    # The alert of the previous firing scheduled next week's alarm under this handle: replacing
    # it keeps one pending notification, as the program itself does.
    world.notify_at(due, arguments="", handle=handle)
    if not w.wait_for(lambda: os.path.exists(world.out_path)
                      and os.path.getsize(world.out_path) >= ring_size, 20):
        return "no ring reached the device"
    if not w.wait_for(world.alert_listed, 10):
        return "no alert window"
    started = len(world.program_processes())
    if started != 1:
        return "%d alert processes for one firing" % started
    world.send_to_alert(WM_COMMAND, CMD_DISMISS)
    if not w.wait_for(lambda: not world.program_processes(), 10):
        return "the alert did not end on Dismiss"
    size = os.path.getsize(world.out_path)
    os.rename(world.out_path, "%s.%d" % (world.out_path, serial))
    if size != ring_size:
        return "%d bytes played, one ring is %d" % (size, ring_size)
    # A second start for the same occurrence would ring again into a new file.
    time.sleep(1.0)
    if os.path.exists(world.out_path) or world.program_processes():
        return "rang twice"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--minutes", type=float, default=30)
    args = parser.parse_args()
    world = w.World(args.build)
    failures = []
    try:
        if not world.start_service():
            print("soak: the service did not start", file=sys.stderr)
            return 1
        ring_size = w.ring_bytes(SOURCE)
        end = time.monotonic() + args.minutes * 60
        first = last = None
        serial = 0
        while time.monotonic() < end:
            serial += 1
            fault = fire_once(world, ring_size, serial)
            if fault:
                failures.append((serial, fault))
                print("soak: firing %d: %s" % (serial, fault), file=sys.stderr)
                for pid in world.program_processes():
                    os.kill(pid, 9)
                if os.path.exists(world.out_path):
                    os.rename(world.out_path, "%s.%d" % (world.out_path, serial))
            figures = w.process_figures(world.service.pid)
            snapshot = (figures, sizes(world), len(os.listdir("/proc/%d/task" % os.getpid())))
            if serial == 3:  # after the first firings have opened what stays open
                first = snapshot
            last = snapshot
            if serial % 10 == 0:
                print("soak: %d firings, service fds/rss kB/threads %s" % (serial, figures))
        print("soak: %d firings in %.1f minutes, %d failed" % (serial, args.minutes, len(failures)))
        print("soak: service (fds, rss kB, threads) first %s last %s" % (first[0], last[0]))
        print("soak: files first %s" % first[1])
        print("soak: files last  %s" % last[1])
        grew = []
        if last[0][0] > first[0][0] or last[0][2] > first[0][2]:
            grew.append("service descriptors or threads")
        if last[0][1] > first[0][1] + 512:
            grew.append("service resident size")
        for path, size in last[1].items():
            # SQLite grows a page at a time; a hive that keeps the same keys stays within pages.
            if size > first[1].get(path, 0) + 8192:
                grew.append(path)
        for what in grew:
            print("soak: grew: %s" % what, file=sys.stderr)
        return 1 if failures or grew else 0
    finally:
        world.close()


if __name__ == "__main__":
    sys.exit(main())
