"""The programs timed on each document. Each is a Command: how to run it and what it must leave.

To time one more program, add a Command to `commands` below: its label names its column in the
tables and its ratio to Varnholt; `timing` runs it in turn with the others and checks its output.
"""
import os
from dataclasses import dataclass
from typing import Optional

from .settings import ANSWERS, CONVERT, OUT, bench_program

# The streaming floors, each timed two ways: writing plainly, and with the output's room set aside
# first as Varnholt does ("+room"). The targets are judged against the lower of each pair.
STREAMING_FLOORS = {"stream": "stream_floor", "pipe": "pipe_floor", "write": "write_floor"}
ROOM = "+room"


@dataclass
class Command:
    label: str
    argv: list
    output: str  # the file it writes, deleted after every run
    size: int  # the bytes that file must hold
    stdin: bytes = b""
    cwd: Optional[str] = None
    pixels_checked: bool = False  # its first bytes must be the document's pixels


def flm_of(d):
    return os.path.join(OUT, os.path.splitext(d["name"])[0] + ".flm")


def conversion(label, program, d):
    """Varnholt, or another build of it, converting the document with the bench's answers."""
    size = d["rows"] * d["columns"] * 4 + 36
    return Command(label, [program, d["name"]], flm_of(d), size, ANSWERS, OUT, pixels_checked=True)


def floor(label, program, d, *extra):
    """A floor program: INPUT OUTPUT SIZE, the size of the document's Filmstrip."""
    output = os.path.join(OUT, label.replace(ROOM, "-room") + ".out")
    size = d["rows"] * d["columns"] * 4 + 36
    return Command(label, [bench_program(program), d["path"], output, str(size), *extra], output, size)


def commands(d, program, baseline, magick):
    """The commands for document d, Varnholt first. The baseline writes Varnholt's file, so it comes
    after ImageMagick, whose output is compared with Varnholt's once."""
    chosen = [conversion("varnholt", program, d), floor("buffer", "floor", d)]
    for label, name in STREAMING_FLOORS.items():
        chosen += [floor(label, name, d), floor(label + ROOM, name, d, "reserve")]
    if magick and d["magick"]:
        output = os.path.join(OUT, "magick.rgba")
        chosen.append(Command("magick", [CONVERT, d["path"], "-depth", "8", "rgba:" + output], output,
                              d["rows"] * d["columns"] * 4))
    if baseline:
        chosen.append(conversion("baseline", baseline, d))
    # Another timed program is one more Command here. (The browser is timed from inside its page,
    # without its start: see browser.py.)
    return chosen
