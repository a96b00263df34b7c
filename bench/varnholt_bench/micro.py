"""The micro-benchmarks (channel_bench, handover_bench) and, under perf trace, which of Varnholt's
threads waits for the other."""
import json
import os
import re
import statistics
import subprocess

from .programs import flm_of
from .settings import ANSWERS, MODES, OUT, PERF, bench_program
from .timing import remove

CHANNEL_BENCH = bench_program("channel_bench")
HANDOVER_BENCH = bench_program("handover_bench")


def micro_benchmarks(modes):
    """Runs channel_bench in each way; for each, the median rates of DecodePackBits on sprite data
    and of memcpy of a plane, in bytes per second, from the same run."""
    rates = {}
    if not os.path.exists(CHANNEL_BENCH):
        return rates
    for mode in modes:
        print(flush=True)
        print(f"micro-benchmarks, {MODES[mode][0]}", flush=True)
        out = os.path.join(OUT, "channel_bench.json")
        subprocess.run([*MODES[mode][1], CHANNEL_BENCH, "--benchmark_repetitions=5",
                        "--benchmark_report_aggregates_only=true", f"--benchmark_out={out}",
                        "--benchmark_out_format=json"], check=True)
        with open(out) as f:
            medians = {b["run_name"]: b["bytes_per_second"] for b in json.load(f)["benchmarks"]
                       if b.get("aggregate_name") == "median"}
        remove(out)
        if "Memcpy" in medians and "DecodePackBitsSprite" in medians:
            rates[mode] = (medians["DecodePackBitsSprite"], medians["Memcpy"])
    return rates


def handover_benchmark():
    """Runs handover_bench with two cores: what the writer pays for pieces that the other core filled,
    for the wake that hands each back, and for write() of bytes in the other core's cache."""
    print(flush=True)
    print("pieces handed from one thread to another, two cores", flush=True)
    subprocess.run([HANDOVER_BENCH, os.path.join(OUT, "handover.flm"), "15"], check=True)


# One futex call as perf trace prints it: its start and duration in milliseconds (none while it
# waits), the thread, and the operation; a wait that another line interrupts ends in a line
# "... [continued]: futex()" that carries its duration.
TRACED_CALL = re.compile(r"^\s*[\d.]+ \(\s*([\d.]*)(?: ms)?\): \S+?/(\d+) (?:futex\(.*?op: (\w+)| \.\.\. \[continued\]: futex\()")
# The thread that starts another (clone3, or clone on older C libraries): the writer.
STARTING_CALL = re.compile(r"^\s*[\d.]+ \(.*?\): \S+?/(\d+) clone3?\(")


def thread_waits(trace):
    """The trace's writer thread (None when no thread was started) and per thread (milliseconds
    waited in futex waits, waits, wakes)."""
    waits, pending, writer = {}, {}, None
    with open(trace) as f:
        for line in f:
            starting = STARTING_CALL.match(line)
            if starting:
                writer = int(starting.group(1))
            found = TRACED_CALL.match(line)
            if not found:
                continue
            duration, thread, operation = found.group(1), int(found.group(2)), found.group(3)
            operation = operation or pending.pop(thread, "")
            if not duration:
                pending[thread] = operation
                continue
            waited, count, wakes = waits.get(thread, (0.0, 0, 0))
            if operation.startswith("WAIT"):
                waits[thread] = (waited + float(duration), count + 1, wakes)
            else:
                waits[thread] = (waited, count, wakes + 1)
    return writer, waits


def traced_waits(d, mode, program, trace):
    """One traced conversion: (writer's waits, its ms, assembler's waits, its ms, wakes)."""
    flm = flm_of(d)
    remove(flm)
    subprocess.run([*MODES[mode][1], PERF, "trace", "-e", "futex,clone,clone3", "-o", trace, program, d["name"]],
                   input=ANSWERS, cwd=OUT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    remove(flm)
    # The writer is the thread that started the assembler; without one, nothing waits.
    writer_thread, threads = thread_waits(trace)
    writer = threads.get(writer_thread, (0.0, 0, 0))
    assembler = tuple(sum(values) for values in
                      zip((0.0, 0, 0), *(w for t, w in threads.items() if t != writer_thread)))
    return writer[1], writer[0], assembler[1], assembler[0], writer[2] + assembler[2]


def profile(documents, modes, program, repetitions=3):
    """How long each of Varnholt's threads waits for the other (futex waits, from perf trace), median
    over a few untimed conversions of each document, each way; perf's tracing slows every futex
    call a little, so the figures show which thread waits, not the time of a plain run."""
    if not os.path.exists(PERF):
        print(f"\n--profile needs {PERF} (Debian's linux-perf) with access to the kernel's tracepoints")
        return
    trace = os.path.join(OUT, "futex.trace")
    for mode in modes:
        print()
        print(f"threads' waits for each other, {MODES[mode][0]}, medians of {repetitions} traced conversions")
        print(f"{'document':<28}{'writer waits':>14}{'ms':>8}{'assembler waits':>17}{'ms':>8}{'wakes':>8}")
        for d in documents:
            rows = [traced_waits(d, mode, program, trace) for _ in range(repetitions)]
            remove(trace)
            writer_waits, writer_ms, assembler_waits, assembler_ms, wakes = (statistics.median(c) for c in zip(*rows))
            print(f"{d['name']:<28}{writer_waits:>14.0f}{writer_ms:>8.1f}{assembler_waits:>17.0f}"
                  f"{assembler_ms:>8.1f}{wakes:>8.0f}")
