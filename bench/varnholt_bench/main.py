"""Whole-program benchmark: Varnholt against the floor programs and ImageMagick.

Builds the release preset and writes the documents into bench/out/: sprite sheets of 4096 and
8192 pixels square (raw and RLE), the largest document (32767 rows x 16384 columns, raw, 2 GiB)
and a large-document (PSB) strip of 100,096 rows x 256 columns, RLE. Times Varnholt, the floors
(the streaming ones both plainly and with the output's room set aside, as Varnholt does),
ImageMagick (on the square sheets) and, where given, a baseline build of Varnholt on each document
in the same run, alternating them, with two cores and pinned to one (taskset -c 0, every command
alike). Prints medians, the ratios to every floor and to the baseline, Varnholt's peak resident
memory and the targets. Every output of Varnholt and of the baseline is checked against the
document's pixels. Ends with the micro-benchmarks of the decoder and the interleave, run the same
ways, and with two cores that of pieces handed between threads.

    bench/run [--repetitions N] [--sizes [4096 8192]] [--no-largest] [--no-psb] [--cores 1|2|both]
              [--no-micro] [--no-magick] [--pause SECONDS] [--varnholt PROGRAM] [--baseline PROGRAM]
              [--profile] [--no-browser]

--profile also converts each document a few times, untimed, under `perf trace -e futex`, and prints
how long each of Varnholt's threads waited for the other: a writer that waits for pieces has an
assembler too slow, an assembler that waits for room has a writer too slow.
"""
import argparse
import os
import subprocess
import sys

from .browser import browser_targets, compare, failed, report_browser
from .build import build
from .documents import chosen_documents, make_documents
from .micro import handover_benchmark, micro_benchmarks, profile
from .programs import commands
from .report import report, target_line, targets
from .settings import CONVERT, LARGEST, MODES, STRIP, TASKSET, TIME, VARNHOLT
from .timing import measure


def parse_arguments():
    parser = argparse.ArgumentParser(prog="bench/run", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--sizes", type=int, nargs="*", default=[4096, 8192],
                        help="square sheets to measure (none: --sizes alone)")
    parser.add_argument("--largest", action=argparse.BooleanOptionalAction, default=True,
                        help=f"the largest document, {LARGEST[0]} x {LARGEST[1]} raw (2 GiB)")
    parser.add_argument("--psb", action=argparse.BooleanOptionalAction, default=True,
                        help=f"the large-document strip, {STRIP[0]} x {STRIP[1]} RLE")
    parser.add_argument("--cores", choices=["1", "2", "both"], default="both",
                        help="time every command with two cores, pinned to one (taskset -c 0), or both ways")
    parser.add_argument("--no-micro", action="store_true", help="skip the micro-benchmarks")
    parser.add_argument("--profile", action="store_true",
                        help="also trace each document's conversion (perf trace): how long each thread waits")
    parser.add_argument("--no-magick", action="store_true", help="leave ImageMagick out")
    parser.add_argument("--browser", action=argparse.BooleanOptionalAction, default=True,
                        help="the page in headless Chromium against the console program, pinned")
    parser.add_argument("--pause", type=float, default=0.0,
                        help="seconds to wait before each timed command (3 lets the host take back free memory)")
    parser.add_argument("--varnholt", default=VARNHOLT, help="the program to time (default: the release build's)")
    parser.add_argument("--baseline", help="a second build of Varnholt, timed and checked in the same run "
                                           "(the one to be no slower than at 4096 x 4096)")
    arguments = parser.parse_args()
    if arguments.repetitions < 3:
        parser.error("medians need at least three repetitions")
    return arguments


def have_imagemagick():
    if not os.path.exists(CONVERT):
        return False
    result = subprocess.run([CONVERT, "-version"], capture_output=True)
    return result.returncode == 0 and b"ImageMagick" in result.stdout


def load_average():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    arguments = parse_arguments()
    modes = ["2", "1"] if arguments.cores == "both" else [arguments.cores]
    if not os.path.exists(TIME):
        sys.exit(f"{TIME} (GNU time) is needed for the peak resident memory: apt-get install time")
    if "1" in modes and not os.path.exists(TASKSET):
        sys.exit(f"{TASKSET} is needed to pin to one core: apt-get install util-linux")
    build()
    program = os.path.abspath(arguments.varnholt)
    baseline = os.path.abspath(arguments.baseline) if arguments.baseline else None
    documents = chosen_documents(arguments)
    make_documents(documents)
    magick = have_imagemagick() and not arguments.no_magick
    if not magick and not arguments.no_magick:
        print(f"ImageMagick ({CONVERT}) is not installed: measuring Varnholt and the floors only")
    print(f"timing {program}" + (f" and the baseline {baseline}" if baseline else ""))
    print(f"load average before: {load_average()}")
    results = []
    for d in documents:
        for index, mode in enumerate(modes):
            print(f"measuring {d['name']}, {MODES[mode][0]} ({arguments.repetitions} repetitions)", flush=True)
            results.append(measure(d, mode, commands(d, program, baseline, magick), arguments.repetitions,
                                   index == 0, arguments.pause))
    browser = compare(documents, program, arguments.repetitions) if arguments.browser else "--no-browser"
    print(f"load average after: {load_average()}")
    report(results)
    report_browser(browser)
    if arguments.profile:
        profile(documents, modes, program)
    decode_rates = {} if arguments.no_micro else micro_benchmarks(modes)
    if not arguments.no_micro and "2" in modes:
        handover_benchmark()
    targets([r for r in results if "wall" in r], decode_rates, baseline)
    browser_targets(browser, target_line)
    if any(r["wrong"] for r in results):
        sys.exit("some outputs were wrong (above)")
    if failed(browser):
        sys.exit("the browser failed (above)")
