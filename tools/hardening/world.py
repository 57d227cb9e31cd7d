# SPDX-License-Identifier: GPL-3.0-or-later
"""A private per-user world for the hardening runs, as tests/e2e builds it: HOME and the XDG
folders in a temporary folder, no display (the offscreen fallback), ALSA's file plugin as the
default device, the real alvora-notifyd spoken to over its socket, and the registry prepared and
read through alvora-reg. Every process it starts is killed when it closes."""

import datetime
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

UNITS = 10_000_000  # 100-ns units per second
EPOCH_1601 = 11644473600  # seconds from 1601-01-01 to 1970-01-01
CNT_TIME = 2
CNT_CLASSICTIME = 4
ALERT_CLASS = "CSAlvoraBubble"
ALERT_TITLE = "VUQ:: Alvora Alert"


def wait_for(condition, bound_s, step_s=0.05):
    end = time.monotonic() + bound_s
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step_s)
    return condition()


def alarm_time(local):
    """The program's alarm time of a naive local datetime: its wall-clock reading in 100-ns
    units since 1601-01-01, as if the reading were UTC."""
    seconds = (local - datetime.datetime(1970, 1, 1)).total_seconds()
    return (int(seconds) + EPOCH_1601) * UNITS


def frame(payload):
    return b"ALVN" + struct.pack("<I", len(payload)) + payload


def text(value):
    data = value.encode()
    return struct.pack("<I", len(data)) + data


class World:
    def __init__(self, build, extra_env=None):
        self.build = os.path.abspath(build)
        self.root = tempfile.mkdtemp(prefix="alvora-hard-")
        for name in ("home", "config", "state", "data", "run"):
            os.makedirs(os.path.join(self.root, name))
        os.chmod(os.path.join(self.root, "run"), 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "TZ")}
        self.env.update({
            "HOME": self.root + "/home",
            "XDG_CONFIG_HOME": self.root + "/config",
            "XDG_STATE_HOME": self.root + "/state",
            "XDG_DATA_HOME": self.root + "/data",
            "XDG_RUNTIME_DIR": self.root + "/run",
        })
        self.env.update(extra_env or {})
        self.out_path = self.root + "/OUT"
        with open(self.root + "/home/.asoundrc", "w") as f:
            f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                    % self.out_path)
        self.service = None
        self.service_log = self.root + "/service.log"
        self.children = []

    def exe(self, name):
        return os.path.join(self.build, name)

    # --- processes -------------------------------------------------------------------------
    def start(self, argv, log=None, env=None):
        out = open(log or os.devnull, "ab")
        child = subprocess.Popen([self.exe(argv[0])] + argv[1:], stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=out, env=env or self.env,
                                 start_new_session=True)
        self.children.append(child)
        return child

    def run(self, argv, bound_s=10, env=None, stdin=None):
        done = subprocess.run([self.exe(argv[0])] + argv[1:], input=stdin, capture_output=True,
                              env=env or self.env, timeout=bound_s)
        return done.returncode, done.stdout.decode(errors="replace")

    def start_service(self, env=None):
        self.service = self.start(["alvora-notifyd"], self.service_log, env)
        return wait_for(self.service_up, 5)

    def service_up(self):
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.connect(self.root + "/run/alvora/notifyd.socket")
            return True
        except OSError:
            return False

    def program_processes(self):
        """The program's processes of this world, found by their environment."""
        program = os.path.realpath(self.exe("alvora"))
        marker = ("XDG_RUNTIME_DIR=%s/run" % self.root).encode() + b"\0"
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % name) != program:
                    continue
                with open("/proc/%s/environ" % name, "rb") as f:
                    if marker in f.read():
                        found.append(int(name))
            except OSError:
                continue
        return found

    def close(self):
        for pid in self.program_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.service and self.service.poll() is None:
            try:
                self.request(b"\x05")
            except OSError:
                pass
        for child in self.children:
            try:
                child.wait(3)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    # --- the service's wire protocol --------------------------------------------------------
    def request(self, payload):
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(5)
            s.connect(self.root + "/run/alvora/notifyd.socket")
            s.sendall(frame(payload))
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        if len(data) < 8 or data[:4] != b"ALVN":
            raise OSError("no reply from the service")
        error, handle = struct.unpack_from("<II", data, 8)
        return error, handle

    def notify_at(self, local, application=None, arguments="", kind=CNT_CLASSICTIME, handle=0):
        payload = b"\x01" + struct.pack("<II6i", handle, kind, local.year, local.month, local.day,
                                        local.hour, local.minute, local.second)
        payload += text(application or self.exe("alvora")) + text(arguments)
        error, handle = self.request(payload)
        if error:
            raise OSError("the service refused the notification: error %d" % error)
        return handle

    def service_list(self):
        code, out = self.run(["alvora-notifyd", "list"])
        return out

    # --- the registry -----------------------------------------------------------------------
    def prepare_hive(self, fired, minute, day, times=1, every=60, volume=2, do_not=0):
        lines = ["Windows Registry Editor Version 5.00", "",
                 r"[HKEY_CURRENT_USER\Software\VUQ\Alvora]",
                 '"Active"=dword:00000001', '"Times"=dword:%08x' % times,
                 '"Every"=dword:%08x' % every, '"Snooze"=dword:0000012c',
                 '"Volume"=dword:%08x' % volume, '"DoNotHi"=dword:%08x' % (do_not >> 32),
                 '"DoNotLo"=dword:%08x' % (do_not & 0xFFFFFFFF), ""]
        for column in ("Weekly", "ThisWeek"):
            lines.append(r"[HKEY_CURRENT_USER\Software\VUQ\Alvora\%s]" % column)
            for d in range(7):
                lines.append('"Active%d"=dword:%08x' % (d, 1 if d == day else 0))
                lines.append('"Minute%d"=dword:%08x' % (d, minute if d == day else 420))
            lines.append("")
        lines += [r"[HKEY_CURRENT_USER\Software\VUQ\Alvora\Quick]",
                  '"AlarmTimeHi"=dword:%08x' % (fired >> 32),
                  '"AlarmTimeLo"=dword:%08x' % (fired & 0xFFFFFFFF),
                  # no occurrence handled yet: an earlier round's record would make this one a
                  # second start
                  '"HandledHi"=dword:00000000', '"HandledLo"=dword:00000000',
                  '"RingOwed"=dword:00000000', ""]
        path = self.root + "/hive.reg"
        with open(path, "w") as f:
            f.write("\n".join(lines))
        return self.run(["alvora-reg", "import", path])[0] == 0

    def hive_dwords(self):
        code, out = self.run(["alvora-reg", "query", r"HKCU\Software\VUQ\Alvora", "/s"])
        values, sub = {}, ""
        top = r"HKEY_CURRENT_USER\Software\VUQ\Alvora"
        for line in out.splitlines():
            if line.startswith(top):
                sub = line[len(top) + 1:] + "\\" if len(line) > len(top) else ""
                continue
            words = line.split()
            if len(words) >= 3 and words[1] == "REG_DWORD":
                values[sub + words[0]] = int(words[2], 16)
        return values

    def hive_files(self):
        found = []
        for base, _, files in os.walk(self.root):
            found += [os.path.join(base, f) for f in files if f.endswith(".db")]
        return found

    # --- the alert ---------------------------------------------------------------------------
    def send_to_alert(self, message, wparam):
        return self.run(["alvora-wnd", "send", ALERT_CLASS, ALERT_TITLE, str(message),
                         str(wparam)])[0]

    def alert_listed(self):
        code, out = self.run(["alvora-wnd", "list"])
        return ("%s\t%s" % (ALERT_CLASS, ALERT_TITLE)) in out


def ring_bytes(source_dir):
    """How many bytes one ring of the built-in sound hands the device: its samples, whatever
    the volume."""
    with open(os.path.join(source_dir, "res/sounds/default.wav"), "rb") as f:
        wave = f.read()
    return len(wave) - 44


def process_figures(pid):
    """Open descriptors, resident size in kB and threads of a process."""
    try:
        fds = len(os.listdir("/proc/%d/fd" % pid))
        rss = threads = 0
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("Threads:"):
                    threads = int(line.split()[1])
        return fds, rss, threads
    except OSError:
        return None
