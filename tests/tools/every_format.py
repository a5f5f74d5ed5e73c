"""A file of every format the library reads, for the tests of the ways out
of it (the Qt plugin, the thumbnailer): the pictures of samples/, files made
here for formats no oracle writes, and a few corpus files when present."""
import os

from oracle import CORPUS
from test_cut import cut_file, pattern
from test_pcd import pack, place

SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples")

# One file per format that samples/ lacks, by corpus path.
CORPUS_FILES = ["psp/pdn/th_goldhill.pspimage", "psp/devil/PSP_RLE.psp", "autodesk/ap/ZIN.CEL",
                "autodesk/devil/PIC.pic", "eps/pillow/1.eps", "cut/devil/VENUS.CUT", "pcd/gen/iptc.pcd"]


def every_format(folder):
    """(name, path) of each picture; made files are written to folder."""
    files = [(name, os.path.join(SAMPLES, name)) for name in sorted(os.listdir(SAMPLES))]
    made = {"pack.pcd": pack(place, lambda x, y: 100 + x % 56, lambda x, y: 120 + y % 40),
            "halo.cut": cut_file(pattern(40, 12))}
    for name, data in made.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        files.append((name, path))
    for name in CORPUS_FILES:
        path = os.path.join(CORPUS, name) if CORPUS else ""
        if path and os.path.exists(path):
            files.append((name, path))
    return files
