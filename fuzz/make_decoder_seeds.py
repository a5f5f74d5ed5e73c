#!/usr/bin/env python3
"""Writes seed inputs for the strip decoder fuzz targets into corpus/decode_*:
the first strip of small pictures compressed by tiffcp, after the five
parameter bytes decoder_fuzzer.cpp reads. Needs Pillow, libtiff-tools and
jpegtran."""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "differential"))
from test_tiff_strips import bilevel_pictures, read_tiff, strips  # noqa: E402
from pictures import source_picture  # noqa: E402


def seed(target, name, width, flags, rows, strip):
    folder = os.path.join(HERE, "corpus", f"decode_{target}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(struct.pack("<HBH", width - 1, flags, rows - 1) + strip)


def first_strip(source, compression, tmp, *extra):
    packed = os.path.join(tmp, "packed.tif")
    subprocess.run(["tiffcp", "-c", compression, *extra, "-r", "8", source, packed], check=True)
    tags, data = read_tiff(packed)
    return tags, strips(tags, data)[0]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        bilevel = os.path.join(tmp, "bilevel.tif")
        small = bilevel_pictures()["dithered"].crop((0, 0, 61, 8))
        small.save(bilevel)
        for target, compression, flags in (("g3", "g3", 0), ("g3", "g3:2d", 2), ("g4", "g4", 0)):
            for fill, bit in (("msb2lsb", 0), ("lsb2msb", 1)):
                _, strip = first_strip(bilevel, compression, tmp, "-f", fill)
                seed(target, f"{compression.replace(':', '_')}_{fill}", 61, flags | bit, 8, strip)
        # Modified Huffman rows: Group 3 one-dimensional codes without the
        # ends of line are not byte-aligned; a seed all the same.
        _, strip = first_strip(bilevel, "g3", tmp)
        seed("mh", "g3_rows", 61, 0, 8, strip)
        seed("mhw", "g3_rows", 61, 0, 8, strip)
        colour = os.path.join(tmp, "colour.tif")
        source_picture(24, 8).save(colour)
        for compression in ("lzw", "lzw:2"):
            _, strip = first_strip(colour, compression, tmp)
            seed("lzw", compression.replace(":", "_"), 24, 4, 8, strip)
        for compression, flags in (("jpeg", 6), ("jpeg:r", 4)):
            tags, strip = first_strip(colour, compression, tmp)
            tables = tags.get(347, b"")
            # The fuzzer has no tables field: the tables go before the strip's
            # frame, after its start-of-image marker.
            whole = strip[:2] + tables[2:-2] + strip[2:]
            seed("jpeg", compression.replace(":", "_"), 24, flags, 8, whole)
        # The RGB strip again, arithmetic-coded in progressive scans.
        transcoded = subprocess.run(["jpegtran", "-arithmetic", "-progressive"], input=whole, capture_output=True,
                                    check=True).stdout
        seed("jpeg", "jpeg_r_arithmetic", 24, 4, 8, transcoded)
    seed("thunder", "codes", 7, 0, 2, bytes([0xC7, 0x03, 0x79, 0xAC, 0x5A, 0xC9, 0x02, 0x93]))


if __name__ == "__main__":
    main()
