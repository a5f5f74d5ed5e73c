"""Windows metafiles: the corpus folder metafile drawn by zuridurar and by the
command-line converters of the same libraries (wmf2svg or emf2svg-conv, then
rsvg-convert at the size the header declares), compared by their mean
difference: both paths end in the same rasteriser, but the SVG they pass
differs in coordinate precision (wmf2svg writes it for a 768 x 512 box,
we for the drawn size), so edges part by a little antialiasing.

Both drawings are composed on white before the comparison, as a viewer shows
them: colours under full transparency mean nothing.
"""
import os
import struct
import subprocess
import tempfile
import unittest

from hostile import CASES, emf, emf_record, long_edges
from oracle import (ZURIDURAR, DecodeError, FolderCase, cached_oracle, corpus_rows, decode_ours, decode_pillow,
                    mean_difference, need, over_white, parse_pam, run_zuridurar)

# Mean difference per sample (0-255) allowed between our drawing and the
# converters'; figures per file are printed by the test.
MEAN_TOLERANCE = 2.0
# Files the converters themselves fail on: we refuse them too.
REFUSED = {"test_libuemf_ref.wmf"}  # wmf2svg: "Bad record - unexpectedly short!"


def natural_size(path):
    """The size the header declares, at 96 pixels per inch."""
    with open(path, "rb") as f:
        data = f.read()
    if struct.unpack_from("<I", data)[0] == 0x9AC6CDD7:
        left, top, right, bottom, inch = struct.unpack_from("<hhhhH", data, 6)
        return round(abs(right - left) * 96 / inch), round(abs(bottom - top) * 96 / inch)
    left, top, right, bottom = struct.unpack_from("<iiii", data, 24)
    return round((right - left) * 96 / 2540), round((bottom - top) * 96 / 2540)


@cached_oracle("wmf2svg", "emf2svg-conv", "rsvg-convert", "pillow")
def draw_with_converters(path, width, height):
    with tempfile.TemporaryDirectory() as tmp:
        svg = os.path.join(tmp, "oracle.svg")
        png = os.path.join(tmp, "oracle.png")
        if path.endswith(".wmf"):
            command = ["wmf2svg", "--inline", "-o", svg, path]
        else:
            command = ["emf2svg-conv", "-i", path, "-o", svg]
        subprocess.run(command, check=True, capture_output=True, timeout=120)
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", png, svg],
                       check=True, capture_output=True, timeout=120)
        return decode_pillow(png)


def convert_measured(path, out):
    """`zuridurar convert path out` in a process of its own: the result, and
    the processor seconds and peak resident kilobytes it took, the drawing
    child included (the tool waits for it, so the kernel counts it in)."""
    process = subprocess.Popen([ZURIDURAR, "convert", path, out], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    result = subprocess.CompletedProcess(process.args, os.waitstatus_to_exitcode(status), b"", err)
    return result, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def difference_on_white(a, b):
    return mean_difference(over_white(a), over_white(b))


class Corpus(FolderCase):
    def setUp(self):
        super().setUp()
        self.rows = corpus_rows("metafile")
        for program in ("wmf2svg", "emf2svg-conv", "rsvg-convert"):
            need(program)

    def test_drawn_like_the_converters(self):
        for row in self.rows:
            name = os.path.basename(row["file"])
            with self.subTest(name):
                if name in REFUSED:
                    self.assertRaises(DecodeError, decode_ours, row["file"])
                    continue
                ours = decode_ours(row["file"])
                self.assertEqual((ours.width, ours.height), natural_size(row["file"]), name)
                theirs = draw_with_converters(row["file"], ours.width, ours.height)
                mean = difference_on_white(ours, theirs)
                print(f"{name}: {ours.width} x {ours.height}, mean difference {mean:.3f}")
                self.assertLess(mean, MEAN_TOLERANCE, name)

    def test_preferred_size_keeps_the_aspect(self):
        # (--size, the size drawn for a 110 x 110 picture)
        cases = [("300x300", (300, 300)), ("300x100", (100, 100)), ("40x1000", (40, 40))]
        path = next(r["file"] for r in self.rows if r["file"].endswith("pillow/drawing.emf"))
        for size, expected in cases:
            with self.subTest(size):
                out = os.path.join(self.tmp, "sized.pam")
                result = run_zuridurar("--size", size, "convert", path, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as f:
                    header = f.read(200).decode("ascii", "replace")
                self.assertIn(f"WIDTH {expected[0]}\nHEIGHT {expected[1]}", header)

    def test_pillow_reference_drawings(self):
        # Pillow's own tests keep a PNG of each of its two drawings beside
        # them (drawing_emf_ref.png, drawing_wmf_ref.png), drawn by Windows.
        for row in self.rows:
            folder, name = os.path.split(row["file"])
            reference = os.path.join(folder, name.replace(".", "_") + "_ref.png")
            if not os.path.exists(reference):
                continue
            with self.subTest(name):
                theirs = decode_pillow(reference)
                out = os.path.join(self.tmp, "ref.pam")
                result = run_zuridurar("--size", f"{theirs.width}x{theirs.height}", "convert", row["file"], out)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as f:
                    ours = parse_pam(f.read())
                self.assertEqual((ours.width, ours.height), (theirs.width, theirs.height))
                # Another rasteriser: edges and text differ more than against the converters.
                self.assertLess(difference_on_white(ours, theirs), 4 * MEAN_TOLERANCE, name)

    def test_truncations_end_cleanly(self):
        for row in self.rows:
            if os.path.getsize(row["file"]) < 3000:  # every cut lacks the end record: a few files show it
                with self.subTest(os.path.basename(row["file"])):
                    self.assertTruncationsEndCleanly(row["file"], cuts=12)


class Budgets(FolderCase):
    def test_hostile_files_are_refused_within_a_second(self):
        # They kept the libraries busy until a 5 s deadline; now the checks
        # see them before any drawing.
        for name, (extension, make, message) in CASES.items():
            if extension not in ("wmf", "emf"):
                continue
            with self.subTest(name):
                result, seconds, peak = convert_measured(self.write(f"{name}.{extension}", make()),
                                                         os.path.join(self.tmp, "out.pam"))
                self.assertCleanRun(result, name)
                self.assertEqual(result.returncode, 1, f"{name}: drawn")
                self.assertTrue(result.stderr.decode().startswith(message), result.stderr.decode())
                self.assertLess(seconds, 1.0, f"{name}: {seconds:.2f} s of processor time")
                self.assertLess(peak, 256 * 1024, f"{name}: peak of {peak} KB")

    def test_a_drawing_ends_with_its_processor_time(self):
        # 960 000 points, within the bound on points, but every edge crosses
        # the whole picture: far more than 2 s of processor time to draw.
        # The child is stopped by its processor time (2 s), whatever the
        # load of the machine, and its picture refused.
        path = self.write("long-edges.emf", emf([emf_record(86, 0, 0, 999, 999, 16000, data=long_edges(16000))] * 60))
        result, seconds, _ = convert_measured(path, os.path.join(self.tmp, "out.pam"))
        self.assertCleanRun(result, "long edges")
        self.assertEqual(result.returncode, 1, "drawn")
        self.assertIn("Format de fichier EMF invalide", result.stderr.decode())
        self.assertGreaterEqual(seconds, 1.9)
        self.assertLess(seconds, 3.5)


if __name__ == "__main__":
    unittest.main()
