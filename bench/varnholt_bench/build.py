"""The release build of everything bench/run times."""
import os
import subprocess

from .settings import BUILD, ROOT

TARGETS = ["varnholt", "make_sheet", "floor", "stream_floor", "pipe_floor", "write_floor", "handover_bench"]


def build():
    if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
        subprocess.run(["cmake", "--preset", "release", "-G", "Ninja"], cwd=ROOT, check=True)
    subprocess.run(["cmake", "--build", "--preset", "release", "-j", "2", "--target", *TARGETS], cwd=ROOT, check=True)
    # channel_bench is a target only where Google Benchmark was found.
    subprocess.run(["cmake", "--build", "--preset", "release", "-j", "2", "--target", "channel_bench"],
                   cwd=ROOT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
