"""Where the programs and documents are, the ways of running, and the targets."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "bench", "out")
BUILD = os.path.join(ROOT, "build", "release")
VARNHOLT = os.path.join(BUILD, "src", "varnholt")


def bench_program(name):
    return os.path.join(BUILD, "bench", name)


CONVERT = "/usr/bin/convert"  # ImageMagick's own, not a stand-in elsewhere on the PATH
TIME = "/usr/bin/time"  # GNU time, for the peak resident memory
TASKSET = "/usr/bin/taskset"
PERF = "/usr/bin/perf"
PINNED = [TASKSET, "-c", "0"]  # one core: the command and everything it starts
MODES = {"2": ("two cores", []), "1": ("pinned to one core (taskset -c 0)", PINNED)}
ANSWERS = b"128\n0\n12\n"  # frame height, leading, frames per second
MIB = 1024 * 1024

LARGEST = (32767, 16384)  # the most pixels a Filmstrip holds, Rows x Columns x 4 + 36 < 2^31
STRIP = (100096, 256)  # 782 frames of 128 rows, two frames wide

# Each target is a ratio of two measurements of one run. For the big documents, Varnholt against
# the floor of each way of running, the lower of its two kinds (plain, and with the room set aside).
FLOOR_TARGETS = {"2": ("pipe", 1.2), "1": ("stream", 1.3)}  # cores: (floor, at most)
DECODE_TARGET = 0.5  # DecodePackBits on the sprite sheet's data / memcpy, in one channel_bench run
PEAK_TARGET = 16 * MIB
BASELINE_TARGET = 1.0  # Varnholt / baseline at 4096 x 4096: nothing slower
