"""The page in headless Chromium (bench/browser_time.mjs) against the console program, both pinned
to one core and alternated: the 8192 x 8192 RLE sheet and the largest document.

Each round starts a browser, converts the document twice in one page (the first conversion in a
fresh page, then again over its last film) and runs the console program once. The browser's time
runs from pressing Convert to the film being whole, as the page measures it; the console's from
starting the program to its end."""
import os
import shutil
import statistics
import subprocess

from .documents import expected_digest
from .programs import conversion
from .settings import ANSWERS, LARGEST, PINNED, ROOT
from .timing import run_checked, remove

TIMER = os.path.join(ROOT, "bench", "browser_time.mjs")
SITE = os.path.join(ROOT, "build", "web", "site")
CHROMIUM = "/usr/bin/chromium"
PUPPETEER = os.path.join(ROOT, "node_modules", "puppeteer-core")
TARGET = 2.0  # the browser's time / the console program's, pinned


def browser_documents(documents):
    return [d for d in documents
            if (d["rows"], d["columns"], d["kind"]) in ((8192, 8192, "rle"), (*LARGEST, "raw"))]


def missing_prerequisite():
    """Why the browser cannot be timed here, or None. The site is built here where Emscripten is."""
    if not shutil.which("node"):
        return "no node (Debian package nodejs)"
    if not os.path.exists(CHROMIUM):
        return f"no Chromium at {CHROMIUM} (Debian package chromium)"
    if not os.path.isdir(PUPPETEER):
        return "no puppeteer-core: run npm ci at the top of the tree"
    if shutil.which("em++"):
        configured = os.path.exists(os.path.join(ROOT, "build", "web", "CMakeCache.txt"))
        if not configured:
            subprocess.run(["cmake", "--preset", "web", "-G", "Ninja"], cwd=ROOT, check=True,
                           stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "web", "-j", "2", "--target", "site"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(SITE, "index.html")):
        return f"no site at {SITE} and no Emscripten to build it (Debian package emscripten)"
    return None


def browser_seconds(d):
    """One browser, two conversions of the document: their seconds."""
    answers = ANSWERS.decode().split()
    run = subprocess.run([*PINNED, "node", TIMER, d["path"], *answers, "2"], cwd=ROOT, capture_output=True,
                         text=True, env=dict(os.environ, VARNHOLT_SITE=SITE))
    if run.returncode != 0:
        raise RuntimeError(f"{d['name']} in the browser: exit status {run.returncode}: {run.stderr.strip()[-400:]}")
    return [float(line) for line in run.stdout.split()]


def compare(documents, program, rounds):
    """Times the chosen documents in the browser and on the console: one result a document, the
    reason the browser was left out, or {"failed": why}."""
    chosen = browser_documents(documents)
    if not chosen:
        return "neither the 8192 x 8192 RLE sheet nor the largest document is among the documents measured"
    try:
        reason = missing_prerequisite()
        if reason:
            return reason
        return [compare_document(d, program, rounds) for d in chosen]
    except (RuntimeError, subprocess.CalledProcessError) as error:
        return {"failed": str(error)}


def compare_document(d, program, rounds):
    print(f"measuring {d['name']} in the browser and on the console, pinned ({rounds} rounds)", flush=True)
    console = conversion("varnholt", program, d)
    expected = expected_digest(d["twin"])
    first, again, walls = [], [], []
    for _ in range(rounds):
        os.sync()  # no run pays for another's writeback
        seconds = browser_seconds(d)
        first.append(seconds[0])
        again.append(seconds[1])
        os.sync()
        wall, _, _, wrong = run_checked(console, PINNED, expected, d["rows"] * d["columns"] * 4)
        remove(console.output)
        if wrong:
            raise RuntimeError(f"{d['name']}: {wrong}")
        walls.append(wall)
    return {"name": d["name"], "console": walls, "first": first, "again": again}


def failed(results):
    return isinstance(results, dict)


def report_browser(results):
    print()
    if isinstance(results, str):
        print(f"the browser: left out ({results})")
        return
    if failed(results):
        print(f"the browser: FAILED: {results['failed']}")
        return
    print("the browser (headless Chromium) against the console program, median seconds, pinned to one core")
    print(f"{'document':<28}{'console':>10}{'first':>10}{'again':>10}{'all':>10}{'all/console':>13}")
    for r in results:
        console = statistics.median(r["console"])
        every = statistics.median(r["first"] + r["again"])
        print(f"{r['name']:<28}{console:>10.3f}{statistics.median(r['first']):>10.3f}"
              f"{statistics.median(r['again']):>10.3f}{every:>10.3f}{every / console:>13.2f}")
    print("  first: the first conversion in a fresh page; again: the second, over its last film")
    for r in results:
        print(f"  {r['name']:<28}console " + " ".join(f"{s:.3f}" for s in r["console"]))
        print(f"  {'':<28}browser " + " ".join(f"{a:.3f}/{b:.3f}" for a, b in zip(r["first"], r["again"])))


def browser_targets(results, target_line):
    if isinstance(results, str) or failed(results):
        return
    for r in results:
        ratio = statistics.median(r["first"] + r["again"]) / statistics.median(r["console"])
        target_line(f"{r['name']}, pinned: the browser / the console program", ratio, TARGET, True)
