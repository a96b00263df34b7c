"""The tables of one run, Varnholt's peak memory, and the targets."""
from .documents import big
from .programs import ROOM
from .settings import BASELINE_TARGET, DECODE_TARGET, FLOOR_TARGETS, MIB, MODES, PEAK_TARGET

TITLES = {"wall": "median wall-clock time", "cpu": "median CPU (user + system) time",
          "fastest": "fastest wall-clock time"}


def ratio(m, a, b):
    return m[a] / m[b] if a in m and b in m else None


def cell(value, digits=2):
    return f"{value:.{digits}f}" if value is not None else "-"


def short(label):
    return label.replace("baseline", "base")


def print_tables(mode_results, mode):
    """For each of wall, CPU and fastest: every command's time, then Varnholt's ratio to each (and
    ImageMagick's to Varnholt's, as it is the slower)."""
    others = []
    for r in mode_results:
        others += [label for label in r["wall"] if label != "varnholt" and label not in others]
    over_varnholt = [label for label in others if label != "magick"]
    for kind, title in TITLES.items():
        print()
        print(f"{title}, seconds, {MODES[mode][0]}")
        print(f"{'document':<28}{'Varnholt':>10}" + "".join(f"{short(label):>12}" for label in others)
              + "".join(f"{'V/' + short(label):>14}" for label in over_varnholt)
              + (f"{'magick/V':>10}" if "magick" in others else ""))
        for r in mode_results:
            m = r[kind]
            print(f"{r['name']:<28}{m['varnholt']:>10.3f}" + "".join(f"{cell(m.get(label), 3):>12}" for label in others)
                  + "".join(f"{cell(ratio(m, 'varnholt', label)):>14}" for label in over_varnholt)
                  + (f"{cell(ratio(m, 'magick', 'varnholt')):>10}" if "magick" in others else ""))


def peaks(results):
    """Varnholt's peak resident memory for each document, over all its runs, pinned or not."""
    found = {}
    for r in results:
        if r.get("peak"):
            found[r["name"]] = max(found.get(r["name"], 0), r["peak"])
    return found


def report(results):
    timed_results = [r for r in results if "wall" in r]
    for mode in MODES:
        mode_results = [r for r in timed_results if r["mode"] == mode]
        if mode_results:
            print_tables(mode_results, mode)
    print()
    print("Varnholt's peak resident memory (GNU time's maximum resident set size)")
    for name, peak in peaks(timed_results).items():
        print(f"  {name:<28}{peak / MIB:>10.1f} MiB")
    print()
    print("every measurement, wall/CPU seconds, in the order taken:")
    for r in timed_results:
        for label in r["walls"]:
            print(f"  {r['name']:<28}{'pinned' if r['mode'] == '1' else 'two':<8}{label:<12}" +
                  " ".join(f"{w:.3f}/{c:.3f}" for w, c in zip(r["walls"][label], r["cpus"][label])))
    print()
    for r in results:
        state = "; ".join(r["wrong"]) if r["wrong"] else "right size, the document's pixels in every run"
        print(f"{r['name']}, {MODES[r['mode']][0]}: {state} (pixels {r['digest'][:16]})")
        if "magick_equal" in r:
            print(f"{r['name']}: Varnholt's red, green and blue "
                  f"{'equal' if r['magick_equal'] else 'DIFFER FROM'} ImageMagick's")


def target_line(what, value, limit, at_most, unit=""):
    met = value <= limit if at_most else value >= limit
    by = "" if met else f", missed by {abs(value - limit):.2f}{unit} ({value / limit:.2f} x the target)"
    print(f"  {what:<66}{value:>8.2f}{unit} {'<=' if at_most else '>='} {limit}{unit}: {'met' if met else 'MISSED'}{by}")


def lower_floor(m, floor):
    """The label of the faster of the floor's two kinds in these medians, or None."""
    kinds = [label for label in (floor, floor + ROOM) if label in m]
    return min(kinds, key=lambda label: m[label]) if kinds else None


def targets(results, decode_rates, baseline):
    print()
    print("targets (median wall-clock times of this run; each ratio from one run)")
    for r in results:
        d, m, mode = r["document"], r["wall"], r["mode"]
        where = "pinned" if mode == "1" else "two cores"
        floor, limit = FLOOR_TARGETS[mode]
        lower = lower_floor(m, floor)
        if big(d) and lower:
            target_line(f"{r['name']}, {where}: Varnholt / {lower} floor (the lower)", m["varnholt"] / m[lower], limit,
                        True)
        if d["rows"] == d["columns"] == 4096 and "baseline" in m:
            target_line(f"{r['name']}, {where}: Varnholt / baseline", m["varnholt"] / m["baseline"], BASELINE_TARGET,
                        True)
    for mode, (decode, memcpy) in decode_rates.items():
        where = "pinned" if mode == "1" else "two cores"
        target_line(f"channel_bench, {where}: DecodePackBits sprite / memcpy", decode / memcpy, DECODE_TARGET, False)
    for name, peak in peaks(results).items():
        target_line(f"{name}: peak RSS", peak / MIB, PEAK_TARGET // MIB, True, " MiB")
    if not baseline:
        print("  (no --baseline: the 4096 x 4096 comparison with another build is not measured)")
