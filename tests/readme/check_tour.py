#!/usr/bin/env python3
"""Holds the README's tour of ldbusers to what the program prints.

usage: check_tour.py README LDBUSERS README_SAMPLE TESTHOLD SCRATCH

Between the README's lines "<!-- tour -->" and "<!-- /tour -->", each
indented line "$ ldbusers ARGS" is a command and the indented lines after it,
up to the next command or blank line, are what it prints. The sample
database is made in SCRATCH as orders.mdb, its connected users' locks are
taken by a holder process, and each command is run there with the built
ldbusers (an argument vector, no shell): it must exit 0, print exactly the
README's lines on standard output and nothing on standard error. The tour
shows ldbusers run as root on the server, as an administrator runs it (the
open handles are then known); not root, the check is skipped (exit 77).
"""
import os
import selectors
import shlex
import shutil
import subprocess
import sys
import time

START, END = "<!-- tour -->", "<!-- /tour -->"
DEADLINE = 20  # seconds for the holder to take its locks, and for each command


def tour(readme):
    """[(command line, [expected lines])] from the marked region."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    if lines.count(START) != 1 or lines.count(END) != 1:
        sys.exit("check_tour: %s must hold one %s ... %s region" % (readme, START, END))
    region = lines[lines.index(START) + 1:lines.index(END)]
    steps, current = [], None
    for line in region:
        if line.startswith("    $ "):
            current = (line[6:], [])
            steps.append(current)
        elif line.startswith("    ") and current is not None:
            current[1].append(line[4:])
        else:
            current = None  # a blank or prose line ends a command's output
    return steps


def read_line(proc, deadline):
    """The holder's first line, or None when it says nothing in time."""
    sel = selectors.DefaultSelector()
    sel.register(proc.stdout, selectors.EVENT_READ)
    data = b""
    while time.monotonic() < deadline and b"\n" not in data:
        if not sel.select(timeout=max(0.0, deadline - time.monotonic())):
            break
        chunk = os.read(proc.stdout.fileno(), 256)
        if not chunk:
            break
        data += chunk
    return data.decode(errors="replace").split("\n")[0] if b"\n" in data else None


def main():
    readme, ldbusers, sample, testhold, scratch = map(os.path.abspath, sys.argv[1:6])
    steps = tour(readme)
    # What the check needs before it can say anything: commands to run.
    if not steps:
        sys.exit("check_tour: the tour in %s shows no command" % readme)
    if os.geteuid() != 0:
        print("check_tour: skipped: the tour shows ldbusers as root (open handles known)")
        return 77
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    made = subprocess.run([sample, "orders.mdb"], cwd=scratch, capture_output=True, text=True,
                          timeout=DEADLINE)
    if made.returncode != 0:
        sys.exit("check_tour: readme_sample failed: %s" % made.stderr.strip())
    lock_file, *slots = made.stdout.split()
    holder = subprocess.Popen([testhold, "hold", lock_file, *slots], cwd=scratch,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    failures = []
    try:
        ready = read_line(holder, time.monotonic() + DEADLINE)
        if ready != "ready":
            sys.exit("check_tour: the holder of %s said %r, not ready" % (lock_file, ready))
        env = dict(os.environ, LC_ALL="C.UTF-8")
        for command, expected in steps:
            argv = shlex.split(command)
            if argv[0] != "ldbusers":
                failures.append("%r: the tour runs only ldbusers" % command)
                continue
            got = subprocess.run([ldbusers, *argv[1:]], cwd=scratch, capture_output=True, text=True,
                                 timeout=DEADLINE, env=env)
            shown = got.stdout.rstrip("\n").split("\n") if got.stdout else []
            if got.returncode != 0 or got.stderr or shown != expected:
                failures.append("$ %s\n  exit %d, standard error %r\n  prints:\n    %s\n  README shows:\n    %s" %
                                (command, got.returncode, got.stderr, "\n    ".join(shown),
                                 "\n    ".join(expected)))
    finally:
        holder.stdin.close()
        try:
            holder.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            holder.kill()
            holder.wait()
    for f in failures:
        print("FAIL " + f)
    if failures:
        return 1
    print("ok: the README's tour, %d commands, prints what the README shows" % len(steps))
    return 0


if __name__ == "__main__":
    sys.exit(main())
