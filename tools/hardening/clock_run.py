#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Clock run: the real alvora-notifyd under libfaketime, started a few seconds before the
spring-forward and fall-back instants of Europe/Berlin and America/New_York (2026), and once
across a change of its time zone from New York to Berlin. Each notification starts a small
recorder that notes the instant it ran; every instant is checked against the service's rule:
the first instant at or after the request at which the local clock shows the requested time,
the end of the gap for a time the clock skips, once for a time it shows twice. The application
is a recorder and not the alert because the rule is the service's: the alert's own handling of
a late or repeated start is the soak and fault runs' business. Exit status 0 when all agree."""

import argparse
import datetime
import os
import shutil
import sys
import time
import zoneinfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import world as w  # noqa: E402

LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
D = datetime.datetime

# (zone, fake start as local wall time with its fold, [requested local times], zone after the
# change or None, seconds after the start at which the zone changes)
SCENARIOS = [
    ("Berlin spring forward", "Europe/Berlin", D(2026, 3, 29, 1, 59, 50),
     [D(2026, 3, 29, 1, 59, 57), D(2026, 3, 29, 2, 30), D(2026, 3, 29, 3, 0, 6)], None, 0),
    ("Berlin fall back", "Europe/Berlin", D(2026, 10, 25, 2, 59, 50),
     [D(2026, 10, 25, 2, 59, 56), D(2026, 10, 25, 2, 0, 5), D(2026, 10, 25, 1, 59, 59)],
     None, 0),
    ("New York spring forward", "America/New_York", D(2026, 3, 8, 1, 59, 50),
     [D(2026, 3, 8, 2, 15), D(2026, 3, 8, 3, 0, 4), D(2026, 3, 8, 1, 59, 55)], None, 0),
    ("New York fall back", "America/New_York", D(2026, 11, 1, 1, 59, 50),
     [D(2026, 11, 1, 1, 0, 6), D(2026, 11, 1, 1, 59, 56)], None, 0),
    # 06:00 in New York is 12:00 in Berlin: after the change, 12:00:16 comes due, and 06:00:20,
    # which will not be shown again, is due at once.
    ("New York to Berlin", "America/New_York", D(2026, 6, 1, 6, 0, 0),
     [D(2026, 6, 1, 6, 0, 4), D(2026, 6, 1, 12, 0, 16), D(2026, 6, 1, 6, 0, 20)],
     "Europe/Berlin", 8),
]


def local(t, zone):
    return D.fromtimestamp(t, zoneinfo.ZoneInfo(zone)).replace(tzinfo=None)


def expected(request, set_at, zones):
    """The instant (epoch seconds) the rule gives for a request set at set_at, with zones a
    list of (from instant, zone). None when it falls beyond the run."""
    def zone_at(t):
        current = zones[0][1]
        for start, zone in zones:
            if t >= start:
                current = zone
        return current

    for t in range(set_at, set_at + 2 * 3600):
        now = local(t, zone_at(t))
        if now == request:
            return t
        before = local(t - 1, zone_at(t - 1))
        if t > set_at and before < request <= now:
            return t  # the end of a gap, or of a zone change past it
    # Never shown again in the window: due at once if it has passed for good.
    if local(set_at, zone_at(set_at)) > request:
        return set_at
    return None


def run_scenario(build, name, zone, start, requests, new_zone, change_after):
    zone_file = None
    tz = zoneinfo.ZoneInfo(zone)
    start_epoch = int(start.replace(tzinfo=tz).timestamp())
    offset = start_epoch - int(time.time())
    world = w.World(build)
    try:
        zone_file = world.root + "/zone"
        shutil.copyfile("/usr/share/zoneinfo/" + zone, zone_file)
        recorder = world.root + "/record.sh"
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\necho "$(date +%%s) $*" >> %s/rings\n' % world.root)
        os.chmod(recorder, 0o755)
        env = dict(world.env, TZ=":" + zone_file, LD_PRELOAD=LIBFAKETIME,
                   FAKETIME="%+ds" % offset, FAKETIME_DONT_FAKE_MONOTONIC="1")
        if not world.start_service(env):
            return ["%s: the service did not start" % name]
        set_at = int(time.time()) + offset
        for i, request in enumerate(requests):
            world.notify_at(request, application=recorder, arguments="r%d" % i)
        zones = [(0, zone)]
        if new_zone:
            time.sleep(max(0.0, set_at + change_after - (time.time() + offset)))
            changed = world.root + "/zone.new"
            shutil.copyfile("/usr/share/zoneinfo/" + new_zone, changed)
            os.replace(changed, zone_file)
            zones.append((int(time.time()) + offset, new_zone))
        wants = {}
        for i, request in enumerate(requests):
            wants["r%d" % i] = (request, expected(request, set_at, zones))
        last = max(t for _, t in wants.values() if t is not None)
        w.wait_for(lambda: time.time() + offset > last + 3, last - set_at + 10, 0.2)
        rings = {}
        if os.path.exists(world.root + "/rings"):
            for line in open(world.root + "/rings"):
                words = line.split()
                rings.setdefault(words[-1] if words[-1].startswith("r") else words[-2],
                                 []).append((int(words[0]), " ".join(words[1:])))
        faults = []
        for key, (request, want) in sorted(wants.items()):
            got = rings.get(key, [])
            shown = ", ".join("%s (%s)" % (local(t, zones[-1][1] if t >= zones[-1][0]
                                                  else zone), args) for t, args in got)
            if want is None:
                if got:
                    faults.append("%s: %s rang at %s, beyond the run" % (name, request, shown))
                continue
            ok = len(got) == 1 and want <= got[0][0] <= want + 2
            print("clock-run: %-24s %s wanted %+4d s, rang %s%s" % (
                name, request, want - set_at, ", ".join("%+d s" % (t - set_at) for t, _ in got)
                or "never", "" if ok else "  <- FAULT"))
            if not ok:
                faults.append("%s: %s wanted at %+d s, rang %s" % (name, request, want - set_at,
                                                                    shown or "never"))
        return faults
    finally:
        world.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    if not os.path.exists(LIBFAKETIME):
        print("clock-run: libfaketime is missing (apt-get install faketime)", file=sys.stderr)
        return 1
    faults = []
    for scenario in SCENARIOS:
        faults += run_scenario(args.build, *scenario)
    for fault in faults:
        print("clock-run: FAULT %s" % fault, file=sys.stderr)
    print("clock-run: %d scenarios, %d faults" % (len(SCENARIOS), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
