#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fault run: alarms through the real alvora-notifyd and alert, with SIGKILL of the service, of
the alert (at any moment, and in its first 200 ms) and of the interactive instance (on a private
Xvfb when there is one) at random points. After each round: the occurrence rang and was not lost
(a killed service is restarted and must still start it; a killed alert is started again until it
has set the next alarm, and exactly one notification is left pending), it rang once unless the
alert was killed while its first ring sounded (then at most one ring more), and the hive passes
PRAGMA integrity_check. Exit status 0 when every round passed."""

import argparse
import datetime
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import world as w  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WM_COMMAND, CMD_DISMISS = 0x0111, 32795


def integrity(world):
    for path in world.hive_files():
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5) as db:
            answer = db.execute("PRAGMA integrity_check").fetchone()[0]
        if answer != "ok":
            return "%s: %s" % (path, answer)
    return None


def outputs(world):
    return sorted(f for f in os.listdir(world.root) if f.startswith("OUT"))


def schedule(world):
    now = datetime.datetime.now().replace(microsecond=0)
    due = now + datetime.timedelta(seconds=3)
    if due.second == 0:
        due += datetime.timedelta(seconds=1)
    fired = w.alarm_time(due)
    world.prepare_hive(fired, due.hour * 60 + due.minute, (fired // w.UNITS // 86400) % 7)
    handle = world.hive_dwords().get("Quick\\AlarmHandle", 0)
    world.notify_at(due, handle=handle)
    return due


def end_round(world, serial):
    """Dismisses what rings, then counts the rings of the round (one output file each)."""
    if w.wait_for(world.alert_listed, 3):
        world.send_to_alert(WM_COMMAND, CMD_DISMISS)
    w.wait_for(lambda: not world.program_processes(), 10)
    time.sleep(1.5)  # a second start for the same occurrence would show by now
    for _ in world.program_processes():
        world.send_to_alert(WM_COMMAND, CMD_DISMISS)
        w.wait_for(lambda: not world.program_processes(), 5)
    rings = 0
    if os.path.exists(world.out_path):
        os.rename(world.out_path, "%s.%d" % (world.out_path, serial))
        rings = 1
    return rings


def round_service(world, rng, serial):
    due = schedule(world)
    time.sleep(rng.uniform(0, 4.5))
    world.service.send_signal(signal.SIGKILL)
    world.service.wait()
    if not world.start_service():
        return "the service did not come back"
    # Once the occurrence is due the restarted service must start it.
    w.wait_for(lambda: os.path.exists(world.out_path), 15)
    rings = end_round(world, serial)
    late = (datetime.datetime.now() - due).total_seconds()
    if rings != 1:
        return "service killed: %d rings for one occurrence (%.1f s after due)" % (rings, late)
    return None


def round_alert(world, rng, serial, early=False):
    """The alert killed at a random moment (early: of its first 200 ms, before or during its
    roll-over and schedule). One cut short before it set the next alarm is started again by the
    service and rings; in any case the occurrence rings at most once and exactly one notification
    of the program is left pending."""
    schedule(world)
    if not w.wait_for(lambda: world.program_processes(), 15, step_s=0.001):
        return "the alert was not started"
    time.sleep(rng.uniform(0, 0.2) if early else rng.uniform(0, 1.0))
    for pid in world.program_processes():
        os.kill(pid, signal.SIGKILL)
    w.wait_for(lambda: not world.program_processes(), 5)
    def sounded():
        return os.path.getsize(world.out_path) if os.path.exists(world.out_path) else 0
    at_kill = sounded()
    one_ring = w.ring_bytes(SOURCE)
    # A start that was cut short comes again within half a second; its ring follows.
    w.wait_for(lambda: sounded() >= one_ring, 10)
    time.sleep(1.0)
    played = sounded()
    end_round(world, serial)
    if played < one_ring:
        return "alert killed: the ring was lost (%d bytes had sounded at the kill)" % at_kill
    if played > (one_ring if at_kill == 0 else at_kill + one_ring):
        return "alert killed: %d bytes played for one occurrence, %d at the kill" % (played,
                                                                                     at_kill)
    pending = [line for line in world.service_list().splitlines()[1:]
               if "AppRunToHandleNotification" in line]
    if len(pending) != 1:
        return "alert killed: %d notifications pending, not one" % len(pending)
    return None


def round_interactive(world, rng, serial, display_env):
    # The user opens the program and closes it hard while it reads or writes the hive.
    due = schedule(world)
    child = world.start(["alvora"], env=display_env)
    time.sleep(rng.uniform(0.05, 1.5))
    child.send_signal(signal.SIGKILL)
    child.wait()
    w.wait_for(lambda: os.path.exists(world.out_path), 15)
    rings = end_round(world, serial)
    if rings != 1:
        return "interactive killed: %d rings for the occurrence due %s" % (rings, due.time())
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=8, help="rounds of each kind")
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    world = w.World(args.build)
    xvfb = None
    failures = []
    try:
        if not world.start_service():
            print("faults: the service did not start", file=sys.stderr)
            return 1
        display_env = None
        if shutil.which("Xvfb"):
            display = ":%d" % (100 + os.getpid() % 800)
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "800x600x24", "-nolisten",
                                     "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if w.wait_for(lambda: os.path.exists("/tmp/.X11-unix/X" + display[1:]), 5):
                display_env = dict(world.env, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        kinds = ["service", "alert", "alert-early"] + (["interactive"] if display_env else [])
        plan = [k for k in kinds for _ in range(args.rounds)]
        rng.shuffle(plan)
        for serial, kind in enumerate(plan, 1):
            if kind == "service":
                fault = round_service(world, rng, serial)
            elif kind == "alert":
                fault = round_alert(world, rng, serial)
            elif kind == "alert-early":
                fault = round_alert(world, rng, serial, early=True)
            else:
                fault = round_interactive(world, rng, serial, display_env)
            fault = fault or integrity(world)
            print("faults: round %d (%s): %s" % (serial, kind, fault or "ok"))
            if fault:
                failures.append((serial, kind, fault))
                for pid in world.program_processes():
                    os.kill(pid, signal.SIGKILL)
        print("faults: seed %d, %d rounds (%s), %d failed%s" % (
            seed, len(plan), ", ".join(kinds), len(failures),
            "" if display_env else "; no Xvfb: the interactive instance was left out"))
        return 1 if failures else 0
    finally:
        world.close()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
