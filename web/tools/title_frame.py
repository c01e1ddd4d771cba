#!/usr/bin/env python3
"""Captures the bytes of the native program's title frame: starts PROGRAM in DIRECTORY (which holds
wm.h) on a pseudo-terminal of 80x25, reads what it writes until it has been quiet for a while (it
then waits for a key), ends it and writes those bytes to standard output. The floor page of
web/tools/first_frame.mjs writes them into bare xterm.js.

    python3 web/tools/title_frame.py build/addrmodes build > title.bin
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUIET_SECONDS = 0.5
LIMIT_SECONDS = 10


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: title_frame.py PROGRAM DIRECTORY")
    program, directory = os.path.abspath(sys.argv[1]), sys.argv[2]
    pid, master = pty.fork()
    if pid == 0:
        # The child: the terminal's size set before the program can read it.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(directory)
        os.execv(program, [program])
    frame = bytearray()
    deadline = time.monotonic() + LIMIT_SECONDS
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], QUIET_SECONDS)
            if not ready:
                if frame:
                    break
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the program has ended
                break
            if not chunk:
                break
            frame += chunk
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    if not frame:
        sys.exit(f"{program} wrote nothing")
    sys.stdout.buffer.write(frame)


if __name__ == "__main__":
    main()
