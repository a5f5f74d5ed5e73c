#!/usr/bin/python3
"""Writes the Photo-CD seed files with 4Base residuals into fuzz/corpus/pcd:
a pack with a few residual rows of each kind the reader meets (luminance,
chroma without a table, a row past the height, an unused plane) and one
whose table claims a code longer than 16 bits. The packs come from the
builder of tests/differential/test_pcd.py; the files are committed, so this
only runs again when the set changes."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "differential"))
from test_pcd import SECTOR, residual_pack, row_header  # noqa: E402


def flat(value):
    return lambda x, y: value


def main():
    out = os.path.join(ROOT, "fuzz", "corpus", "pcd")
    os.makedirs(out, exist_ok=True)
    good = residual_pack(flat(100), flat(156), flat(137), rows4=range(4))
    # Rows the reader skips, placed before the row that ends the residuals.
    end = good.rindex(row_header(0, 1024))
    skipped = row_header(2, 2) + b"\x55" * 8 + row_header(1, 3) + b"\x55" * 8 + row_header(0, 4000) + b"\x55" * 8
    seeds = {
        "residuals-4base.pcd": good[:end] + skipped + good[end:],
        "residuals-long-code.pcd": good[:388 * SECTOR + 1] + b"\x10" + good[388 * SECTOR + 2:],
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
