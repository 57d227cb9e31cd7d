#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The project's version and release date agree with the package's change log, the newest
AppStream release (the list newest first) and every manual page the build made.

Usage: check_versions.py VERSION DATE SOURCE BUILD
"""
import email.utils
import glob
import re
import sys
import xml.etree.ElementTree as ET


def main(version, date, source, build):
    problems = []
    with open(f"{source}/debian/changelog", encoding="utf-8") as f:
        changelog = f.read()
    top = re.match(r"alvora \(([^)]+)\)", changelog)
    if not top or top.group(1) != version:
        problems.append(f"debian/changelog's newest entry is {top and top.group(1)}, not {version}")
    signed = re.search(r"^ -- .+?  (.+)$", changelog, re.M)
    if not signed or email.utils.parsedate_to_datetime(signed.group(1)).date().isoformat() != date:
        problems.append(f"debian/changelog's newest entry is not dated {date}")

    component = ET.parse(f"{source}/res/desktop/app.alvora.alvora.metainfo.xml").getroot()
    releases = component.findall("releases/release")
    if not releases:
        problems.append("the AppStream file lists no release")
    else:
        newest = releases[0]
        if newest.get("version") != version or newest.get("date") != date:
            problems.append(f"the newest AppStream release is {newest.get('version')} of "
                            f"{newest.get('date')}, not {version} of {date}")
        dates = [r.get("date") for r in releases]
        if dates != sorted(dates, reverse=True):
            problems.append("the AppStream releases are not newest first")

    pages = sorted(glob.glob(f"{build}/packaging/man/*.1"))
    if len(pages) != 4:
        problems.append(f"{len(pages)} manual pages made, not 4")
    for page in pages:
        with open(page, encoding="utf-8") as f:
            header = f.readline().split('"')
        if len(header) < 2 or not header[0].rstrip().endswith(date) or header[1] != f"Alvora {version}":
            problems.append(f"{page}: its header does not say {date} and Alvora {version}")

    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
