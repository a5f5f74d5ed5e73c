#!/usr/bin/python3
"""Writes the fuzzers' seed files into fuzz/corpus/<target>/: the sample of
each format (samples/) and the hostile files of tests/differential/hostile.py.
Run it again after adding a sample or a hostile case; helpers of other
targets add their own seeds beside these."""
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "differential"))
from hostile import CASES  # noqa: E402

# The fuzz target that reads each sample extension.
TARGETS = {"png": "png", "pbm": "ppm", "pgm": "ppm", "ppm": "ppm", "ico": "ico", "sgi": "sgi", "psd": "psd",
           "tif": "tif", "bmp": "bmp", "jpg": "jpg", "tga": "tga", "pcx": "pcx"}


# Larger seeds slow every fuzzing round down for little gain.
MOST_SEED_BYTES = 1 << 16


def folder(target):
    path = os.path.join(ROOT, "fuzz", "corpus", target)
    os.makedirs(path, exist_ok=True)
    return path


def eps(tiff):
    """An EPS binary header with a few bytes of PostScript, then the TIFF preview."""
    import struct
    postscript = b"%!PS-Adobe-3.0 EPSF-3.0\n"
    return struct.pack("<7IH", 0xC6D3D0C5, 30, len(postscript), 0, 0, 30 + len(postscript), len(tiff), 0xFFFF) + \
        postscript + tiff


def tiff_seeds():
    """Layouts of the TIFF reader the samples do not reach (planes, PackBits,
    tiles cut at the edges, a directory chain that loops) through tiffcp,
    and the EPS previews of two samples."""
    import struct
    import subprocess
    import tempfile
    source = os.path.join(ROOT, "samples", "lzw.tif")
    with tempfile.TemporaryDirectory() as scratch:
        for name, options in (("planar", ["-p", "separate"]), ("packbits", ["-c", "packbits"]),
                              ("tiles-cut", ["-t", "-w", "48", "-l", "32"]), ("predictor", ["-c", "lzw:2"])):
            out = os.path.join(scratch, name + ".tif")
            if subprocess.run(["tiffcp", *options, source, out]).returncode == 0:
                shutil.copyfile(out, os.path.join(folder("tif"), name + ".tif"))
    with open(source, "rb") as f:
        data = bytearray(f.read())
    first = struct.unpack_from("<I", data, 4)[0]
    count = struct.unpack_from("<H", data, first)[0]
    struct.pack_into("<I", data, first + 2 + 12 * count, first)  # the next directory is this one
    with open(os.path.join(folder("tif"), "loop.tif"), "wb") as f:
        f.write(data)
    for name in ("group4.tif", "lzw.tif"):
        with open(os.path.join(ROOT, "samples", name), "rb") as f:
            preview = f.read()
        with open(os.path.join(folder("eps"), name.replace(".tif", ".eps")), "wb") as f:
            f.write(eps(preview))


def main():
    samples = os.path.join(ROOT, "samples")
    for name in sorted(os.listdir(samples)):
        target = TARGETS.get(name.rsplit(".", 1)[-1])
        if target:
            shutil.copyfile(os.path.join(samples, name), os.path.join(folder(target), "sample-" + name))
    for name, (extension, make, _) in CASES.items():
        data = make()
        if len(data) > MOST_SEED_BYTES:
            continue
        with open(os.path.join(folder(TARGETS.get(extension, extension)), "hostile-" + name), "wb") as f:
            f.write(data)
    # Layouts the samples do not reach: grey and RGB PNG keyed by a tRNS
    # colour, under gamma and interlaced; eight colours in three PCX planes.
    import struct
    from test_png import build, chunk
    from test_pcx import HAND_BUILT
    gamma = chunk(b"gAMA", struct.pack(">I", 100000))
    keyed = {
        "keyed-grey16.png": build(9, 5, 0, 16, before=[gamma, chunk(b"tRNS", struct.pack(">H", 0x1234))]),
        "keyed-rgb8-interlaced.png": build(9, 5, 2, 8, 1, before=[chunk(b"tRNS", struct.pack(">3H", 1, 2, 3))]),
        "keyed-grey2.png": build(9, 5, 0, 2, before=[gamma, chunk(b"tRNS", struct.pack(">H", 2))]),
    }
    for name, data in keyed.items():
        with open(os.path.join(folder("png"), name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder("pcx"), "eight-colours.pcx"), "wb") as f:
        f.write(dict(HAND_BUILT)["eight-colours.pcx"])
    tiff_seeds()
    # The colour engine reads its layout from the first bytes: a few spreads.
    for i, seed in enumerate((bytes(range(64)), bytes(range(255, 0, -3)), b"\x07\x10\x03\x08" * 16)):
        with open(os.path.join(folder("color"), f"layout-{i}"), "wb") as f:
            f.write(seed)


if __name__ == "__main__":
    main()
