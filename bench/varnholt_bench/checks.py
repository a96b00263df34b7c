"""What every output must be: its size, and for Varnholt and the baseline the document's pixels."""
import os

from .documents import pixels_digest


def wrong_output(command, expected_digest, pixels):
    """Why the command's output is wrong, or None."""
    if not os.path.exists(command.output):
        return f"{command.label}: no output"
    size = os.path.getsize(command.output)
    if size != command.size:
        return f"{command.label}: {size} bytes of output, not {command.size}"
    if command.pixels_checked and pixels_digest(command.output, pixels) != expected_digest:
        return f"{command.label}: pixels differ from the document's"
    return None


def same_colours(flm, magick_output, pixels):
    """Whether Varnholt's red, green and blue are ImageMagick's. ImageMagick takes the fourth
    channel of a document without layers as an extra channel, not as transparency, and writes its
    alpha opaque: alpha is not compared."""
    with open(flm, "rb") as f, open(magick_output, "rb") as g:
        ours, theirs = f.read(pixels), g.read(pixels)
    return all(ours[c::4] == theirs[c::4] for c in range(3))
