"""One document's commands, each run once untimed and checked, then timed in a balanced order."""
import os
import resource
import statistics
import subprocess
import sys
import time

from .checks import same_colours, wrong_output
from .documents import expected_digest
from .settings import MODES, TIME


def timed(command, prefix=()):
    """Runs the command under /usr/bin/time -v, after `prefix` (taskset for one core): (wall s,
    CPU s, peak resident bytes, exit status).

    CPU time (user + system, the kernel's accounting of the finished process) leaves out the time
    spent waiting for a core, which on a shared machine is most of the noise in the wall time.
    """
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    process = subprocess.Popen([*prefix, TIME, "-v", *command.argv], stdin=subprocess.PIPE, cwd=command.cwd,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, errors = process.communicate(command.stdin)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    peak = None
    for line in errors.decode(errors="replace").splitlines():
        if "Maximum resident set size (kbytes)" in line:
            peak = int(line.split(":")[1]) * 1024
    return wall, cpu, peak, process.returncode


def remove(path):
    if os.path.exists(path):
        os.remove(path)


def balanced_orders(count):
    """Orders of `count` commands in which each command directly follows each other one equally
    often (a Williams design): what ran before (ImageMagick frees much memory, a floor leaves
    gigabytes of page cache) changes the next command's first touches."""
    first, low, high = [0], 1, count - 1
    while len(first) < count:
        first.append(low)
        low += 1
        if len(first) < count:
            first.append(high)
            high -= 1
    orders = [[(index + shift) % count for index in first] for shift in range(count)]
    if count % 2:
        orders += [order[::-1] for order in orders]
    return orders


def run_checked(command, prefix, expected, pixels):
    """One run of the command: its times, and why its output is wrong (or None)."""
    remove(command.output)
    wall, cpu, peak, status = timed(command, prefix)
    wrong = f"{command.label}: exit status {status}" if status != 0 else wrong_output(command, expected, pixels)
    return wall, cpu, peak, wrong


def try_once(commands, prefix, expected, pixels, compare_magick, result):
    """Once, untimed: every command works on this document, and the input is in the page cache for
    all. A command whose output is wrong is named in the result and left out; without Varnholt
    nothing is timed."""
    working = []
    varnholt_output = commands[0].output
    for command in commands:
        wrong = run_checked(command, prefix, expected, pixels)[3]
        if command.label == "magick" and wrong is None and compare_magick:
            result["magick_equal"] = same_colours(varnholt_output, command.output, pixels)
        if command.output != varnholt_output:
            remove(command.output)
        if wrong:
            print(f"  {wrong}; left out", flush=True)
            result["wrong"].append(wrong)
            if command.label == "varnholt":
                break
        else:
            working.append(command)
    remove(varnholt_output)
    return working if working and working[0].label == "varnholt" else []


def measure(d, mode, commands, repetitions, compare_magick, pause):
    """Times the commands on one document, all of them with two cores or all pinned to one."""
    prefix = MODES[mode][1]
    pixels = d["rows"] * d["columns"] * 4
    expected = expected_digest(d["twin"])
    result = {"name": d["name"], "document": d, "mode": mode, "digest": expected, "wrong": []}
    commands = try_once(commands, prefix, expected, pixels, compare_magick, result)
    if not commands:
        return result

    walls = {c.label: [] for c in commands}
    cpus = {c.label: [] for c in commands}
    peaks = []
    orders = balanced_orders(len(commands))
    for repetition in range(repetitions):
        for index in orders[repetition % len(orders)]:
            command = commands[index]
            # ImageMagick keeps big images in a file of its own under /tmp: no command should pay
            # for another's writeback.
            os.sync()
            time.sleep(pause)
            wall, cpu, peak, wrong = run_checked(command, prefix, expected, pixels)
            remove(command.output)  # before the kernel writes it back, so no run pays for another's
            if wrong:
                sys.exit(f"{d['name']}, repetition {repetition + 1}: {wrong}")
            walls[command.label].append(wall)
            cpus[command.label].append(cpu)
            if command.label == "varnholt" and peak is not None:
                peaks.append(peak)

    result.update({
        "walls": walls, "cpus": cpus,
        "wall": {label: statistics.median(values) for label, values in walls.items()},
        "cpu": {label: statistics.median(values) for label, values in cpus.items()},
        "fastest": {label: min(values) for label, values in walls.items()},
        "peak": max(peaks) if peaks else None,
    })
    return result
