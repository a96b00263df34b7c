"""The documents measured, written by make_sheet into bench/out/, and the pixels each conversion
must give: the raw twin's four planes interleaved here, independently of Varnholt."""
import hashlib
import os
import struct
import subprocess
import sys

from .settings import LARGEST, MIB, OUT, ROOT, STRIP, bench_program

CHUNK = 16 * MIB
MAKE_SHEET = bench_program("make_sheet")


def document(stem, rows, columns, kind, psb=False, magick=False):
    extension = "psb" if psb else "psd"
    return {"name": f"{stem}-{kind}.{extension}", "rows": rows, "columns": columns, "kind": kind, "psb": psb,
            "magick": magick, "path": os.path.join(OUT, f"{stem}-{kind}.{extension}"),
            "twin": os.path.join(OUT, f"{stem}-raw.{extension}")}


def big(d):
    """The documents the targets are set for: the 8192 x 8192 sheets, the largest, the PSB strip."""
    return d["rows"] * d["columns"] >= 8192 * 8192 or d["psb"]


def chosen_documents(arguments):
    documents = []
    for size in arguments.sizes:
        documents += [document(f"sheet-{size}", size, size, kind, magick=True) for kind in ("raw", "rle")]
    if arguments.largest:
        documents.append(document(f"sheet-{LARGEST[0]}x{LARGEST[1]}", *LARGEST, "raw"))
    if arguments.psb:
        documents.append(document(f"strip-{STRIP[0]}x{STRIP[1]}", *STRIP, "rle", psb=True))
    return documents


def stale(path):
    return not os.path.exists(path) or os.path.getmtime(path) < os.path.getmtime(MAKE_SHEET)


def make_documents(documents):
    """Writes each document and its raw twin (the reference for its pixels) where missing or stale."""
    os.makedirs(OUT, exist_ok=True)
    for d in documents:
        for path, kind in ((d["path"], d["kind"]), (d["twin"], "raw")):
            if stale(path):
                print(f"writing {os.path.relpath(path, ROOT)}", flush=True)
                subprocess.run([MAKE_SHEET, str(d["rows"]), str(d["columns"]), kind, path] + (["psb"] if d["psb"] else []),
                               check=True)


def raw_planes_offset(path):
    """Rows, columns and where channel 0 starts in a raw document written by make_sheet."""
    with open(path, "rb") as f:
        header = f.read(26)
        version, rows, columns = struct.unpack(">H", header[4:6])[0], *struct.unpack(">II", header[14:22])
        for eight_bytes in (False, False, version == 2):
            if eight_bytes:
                (length,) = struct.unpack(">Q", f.read(8))
            else:
                (length,) = struct.unpack(">I", f.read(4))
            f.seek(length, os.SEEK_CUR)
        (compression,) = struct.unpack(">H", f.read(2))
        if compression != 0:
            sys.exit(f"{path} is not raw")
        return rows, columns, f.tell()


def expected_digest(twin):
    """SHA-256 of the pixels a conversion must write: the raw twin's four planes interleaved,
    band by band; kept beside the twin."""
    cached = twin + ".pixels.sha256"
    if os.path.exists(cached) and os.path.getmtime(cached) >= os.path.getmtime(twin):
        with open(cached) as f:
            return f.read().strip()
    print(f"hashing the pixels of {os.path.relpath(twin, ROOT)}", flush=True)
    rows, columns, start = raw_planes_offset(twin)
    plane = rows * columns
    digest = hashlib.sha256()
    with open(twin, "rb") as f:
        for first in range(0, plane, CHUNK):
            count = min(CHUNK, plane - first)
            band = bytearray(4 * count)
            for channel in range(4):
                f.seek(start + channel * plane + first)
                band[channel::4] = f.read(count)
            digest.update(band)
    with open(cached, "w") as f:
        f.write(digest.hexdigest() + "\n")
    return digest.hexdigest()


def pixels_digest(path, length):
    """SHA-256 of the first `length` bytes of an output: its pixels."""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while length > 0:
            chunk = f.read(min(CHUNK, length))
            if not chunk:
                break
            digest.update(chunk)
            length -= len(chunk)
    return digest.hexdigest()
