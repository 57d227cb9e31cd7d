#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Asks the Wayland compositor of WAYLAND_DISPLAY for an activation token (xdg-activation-v1), as
# a notification server does for the application whose notification was clicked, and prints it.
# It speaks the wire protocol itself, so the tests need no client library. Exit status 1: no
# compositor, no xdg_activation_v1, or no token within the bound.
import os
import select
import socket
import struct
import sys
import time


def message(obj, opcode, payload=b""):
    return struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def read_string(payload, offset):
    (length,) = struct.unpack_from("<I", payload, offset)
    text = payload[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


def main():
    display = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
    path = display if display.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], display)
    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    conn.connect(path)
    # wl_display.get_registry (2), then wl_display.sync (3): the globals come before its done.
    conn.sendall(message(1, 1, struct.pack("<I", 2)) + message(1, 0, struct.pack("<I", 3)))
    buffer = b""
    activation = None
    deadline = time.monotonic() + 5
    asked = False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([conn], [], [], max(deadline - time.monotonic(), 0))
        if not ready:
            break
        chunk = conn.recv(65536)
        if not chunk:
            break
        buffer += chunk
        while len(buffer) >= 8:
            obj, word = struct.unpack_from("<II", buffer)
            size, opcode = word >> 16, word & 0xFFFF
            if len(buffer) < size:
                break
            payload, buffer = buffer[8:size], buffer[size:]
            if obj == 1 and opcode == 0:  # wl_display.error
                print("wayland error", file=sys.stderr)
                return 1
            if obj == 2 and opcode == 0:  # wl_registry.global
                (name,) = struct.unpack_from("<I", payload)
                interface, _ = read_string(payload, 4)
                if interface == "xdg_activation_v1":
                    activation = name
            elif obj == 3 and opcode == 0 and not asked:  # wl_callback.done
                if activation is None:
                    print("no xdg_activation_v1", file=sys.stderr)
                    return 1
                asked = True
                # wl_registry.bind as 4; get_activation_token as 5; set_app_id; commit.
                conn.sendall(
                    message(2, 0, struct.pack("<I", activation) + string("xdg_activation_v1") +
                            struct.pack("<II", 1, 4)) +
                    message(4, 1, struct.pack("<I", 5)) +
                    message(5, 1, string("alvora")) +
                    message(5, 3))
            elif obj == 5 and opcode == 0:  # xdg_activation_token_v1.done
                token, _ = read_string(payload, 0)
                print(token)
                return 0
    print("no token", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
