#!/usr/bin/env python3
"""Runs a command on an X server of its own.

Xvfb picks the display number itself (-displayfd), so that tests started side
by side never race for one number as `xvfb-run -a` can (two servers trying
the same free number, one failing to start).

usage: with_xvfb.py [--screen WxHxD] COMMAND [ARGS...]
"""

import os
import subprocess
import sys


def start_xvfb(screen):
    """Starts Xvfb; returns the server process and its display name (":N").

    The server repeats no key (-r). xdotool lets a chord go modifier first, and on a loaded machine the bare key
    can stay down past the repeat delay: its repeats are then typed as plain keys (Ctrl+T became a T that chose
    the Type tool, Alt+T and a Down in the Filter menu a second Down)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-r"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            os.close(read_end)
            server.kill()
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def stop_xvfb(server):
    server.terminate()
    try:
        server.wait(10)
    except subprocess.TimeoutExpired:
        server.kill()


def main():
    args = sys.argv[1:]
    screen = "1280x800x24"
    if len(args) >= 2 and args[0] == "--screen":
        screen, args = args[1], args[2:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        server, display = start_xvfb(screen)
    except RuntimeError as error:
        print(error, file=sys.stderr)
        return 1
    try:
        return subprocess.call(args, env=dict(os.environ, DISPLAY=display))
    finally:
        stop_xvfb(server)


if __name__ == "__main__":
    sys.exit(main())
