#!/usr/bin/python3
"""Writes the seed files of the sgi and rla fuzz targets into
fuzz/corpus/sgi and fuzz/corpus/rla: a few small good files of each layout
and hostile ones (codes that run past their row and their data, rows
outside the file, tables longer than the file). Standard library only; the
files are committed, so this only runs again when the set changes."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(os.path.dirname(HERE), "fuzz", "corpus")


def sgi_header(storage, sample_bytes, width, height, channels):
    head = struct.pack(">HBBHHHH", 474, storage, sample_bytes, 3 if channels > 1 else 2, width, height, channels)
    return head.ljust(512, b"\0")


def sgi_verbatim(sample_bytes, width, height, channels):
    samples = bytes((7 * i + 3) % 256 for i in range(width * height * channels * sample_bytes))
    return sgi_header(0, sample_bytes, width, height, channels) + samples


def sgi_rle(sample_bytes, width, height, channels, rows=None):
    """Rows: channel 0's rows from the bottom, then channel 1's; by default a
    copy of the row's first half and a run for the rest of it."""
    if rows is None:
        rows = []
        for i in range(height * channels):
            half = width // 2
            if sample_bytes == 1:
                rows.append(bytes([0x80 | half]) + bytes(range(i, i + half)) + bytes([width - half, i * 9 % 256, 0]))
            else:
                copy = b"".join(struct.pack(">H", 257 * (i + x)) for x in range(half))
                rows.append(struct.pack(">H", 0x80 | half) + copy + struct.pack(">HHH", width - half, 1000 * i, 0))
    offset = 512 + 8 * len(rows)
    offsets, data = [], b""
    for row in rows:
        offsets.append(offset + len(data))
        data += row
    tables = struct.pack(">%dI" % len(rows), *offsets) + struct.pack(">%dI" % len(rows), *map(len, rows))
    return sgi_header(1, sample_bytes, width, height, channels) + tables + data


def rla_header(width, height, mattes=0, bits=8, gamma=b"", bottom_up=True):
    window = struct.pack(">4h", 0, width - 1, 0, height - 1)
    active = struct.pack(">4h", 0, width - 1, 0 if bottom_up else height - 1, height - 1 if bottom_up else 0)
    head = bytearray(window + active + struct.pack(">6H", 0, 0, 3, mattes, 0, 0xFFFE))
    head += bytes(740 - len(head))
    head[28:28 + len(gamma)] = gamma
    head[580:583] = b"rgb"
    head[658:668] = struct.pack(">5H", bits, 0, bits, 0, 0)
    return bytes(head)


def rla_channel(width, sample_bytes, seed):
    """One channel row: a copy of the first bytes and a run for the rest."""
    total = width * sample_bytes
    copy = min(total // 2, 128) or 1
    coded = bytes([256 - copy]) + bytes((seed + 5 * x) % 256 for x in range(copy))
    left = total - copy
    while left > 0:
        run = min(left, 128)
        coded += bytes([run - 1, seed * 3 % 256])
        left -= run
    return struct.pack(">H", len(coded)) + coded


def rla(width, height, mattes=0, bits=8, gamma=b"", bottom_up=True, scanlines=None):
    sample_bytes = 2 if bits > 8 else 1
    if scanlines is None:
        scanlines = [b"".join(rla_channel(width, sample_bytes, 11 * y + c) for c in range(3 + (1 if mattes else 0)))
                     for y in range(height)]
    offset = 740 + 4 * len(scanlines)
    offsets, data = [], b""
    for line in scanlines:
        offsets.append(offset + len(data))
        data += line
    return rla_header(width, height, mattes, bits, gamma, bottom_up) + struct.pack(">%dI" % len(offsets), *offsets) + data


def main():
    seeds = {
        "sgi": {
            "grey-verbatim.bw": sgi_verbatim(1, 5, 3, 1),
            "rgb-verbatim-16.rgb": sgi_verbatim(2, 4, 3, 3),
            "rgba-rle.rgba": sgi_rle(1, 6, 4, 4),
            "grey-rle-16.sgi": sgi_rle(2, 7, 3, 1),
            # A run of 127 in a row of 3, a copy longer than its data.
            "codes-past-row.sgi": sgi_rle(1, 3, 2, 1, [b"\x7f\x09", b"\xff\x01"]),
            "offset-outside.sgi": sgi_rle(1, 3, 1, 1)[:-2],
            "tables-cut.sgi": sgi_header(1, 1, 9, 200, 3) + bytes(40),
        },
        "rla": {
            "rgb-8.rla": rla(6, 4),
            "rgba-16-gamma.rla": rla(5, 3, mattes=1, bits=16, gamma=b"2.2"),
            "top-down.rla": rla(4, 3, bottom_up=False),
            "runs-past-row.rla": rla(3, 1, scanlines=[b"\x00\x02\x7f\x09\x00\x02\xfb\x01\x00\x00"]),
            "offset-outside.rla": rla(4, 2)[:-5],
        },
    }
    for target, files in seeds.items():
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
            print(f"{len(data):6d} {target}/{name}")


if __name__ == "__main__":
    main()
