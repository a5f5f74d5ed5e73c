"""The Qt image-format plugin, seen from a Qt program: QImageReader finds it
through QT_PLUGIN_PATH and reads every format with the pixels zuridurar
converts, while Qt keeps the formats it reads itself."""
import os
import subprocess
import tempfile
import unittest

from every_format import SAMPLES, every_format
from hostile import CASES
from oracle import DecodeError, DifferentialCase, decode_ours, decode_pillow, parse_pam, run_zuridurar

READER = os.environ.get("QT_IMAGE_READER", "")
PLUGIN = os.environ.get("ZURIDURAR_QT_PLUGIN", "")

# Qt reads these itself; the plugin leaves them alone.
QT_OWN = {".png", ".jpg", ".bmp", ".ico", ".ppm", ".pgm", ".pbm"}
# Extensions of Qt's own formats that no Qt reader is named after.
QT_UNNAMED = {"jfif", "jpe", "dib", "rle"}
# Formats without a signature to probe: only their suffix names them.
NO_SIGNATURE = {".tga", ".cut"}


def kind(name):
    return os.path.splitext(name)[1].lower()


def ours_or_none(path):
    """zuridurar's decode, or None where it refuses the file."""
    try:
        return decode_ours(path)
    except DecodeError:
        return None


def run_reader(*args):
    env = dict(os.environ, QT_PLUGIN_PATH=os.path.dirname(os.path.dirname(PLUGIN)))
    return subprocess.run([READER, *args], capture_output=True, timeout=120, env=env)


def fields(result):
    return dict(l.split(": ", 1) for l in result.stdout.decode().splitlines() if ": " in l)


class QtPlugin(DifferentialCase):
    @classmethod
    def setUpClass(cls):
        if not READER or not PLUGIN:
            raise unittest.SkipTest("the Qt plugin is not built")

    def setUp(self):
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def read(self, mode, path):
        """Qt's decode, or None where QImageReader fails."""
        out = os.path.join(self.tmp, "qt.pam")
        result = run_reader(mode, path, out)
        self.assertCleanRun(result, path)
        if result.returncode:
            return None
        with open(out, "rb") as f:
            return parse_pam(f.read())

    def assertReadLikeZuridurar(self, mode, name, path):
        """Our formats: the same pixels, or refused by both (readers still to
        come); Qt's own formats are only required to load."""
        image, ours = self.read(mode, path), ours_or_none(path)
        if kind(name) in QT_OWN:
            self.assertIsNotNone(image, name)
        elif ours is None:
            self.assertIsNone(image, f"{name}: read by Qt, refused by zuridurar")
        else:
            self.assertIsNotNone(image, f"{name}: refused by Qt")
            self.assertSamePixels(image, ours, label=name)

    def test_every_format_reads_as_zuridurar_converts_it(self):
        for name, path in every_format(self.tmp):
            with self.subTest(name=name):
                self.assertReadLikeZuridurar("read", name, path)

    def test_content_alone_finds_our_formats(self):
        for name, path in every_format(self.tmp):
            if kind(name) in NO_SIGNATURE:
                continue
            with self.subTest(name=name):
                self.assertReadLikeZuridurar("content", name, path)

    def test_the_plugin_claims_ours_and_leaves_qt_its_own(self):
        for name, path in every_format(self.tmp):
            with self.subTest(name=name):
                result = run_reader("claims", PLUGIN, path)
                self.assertEqual(result.returncode, 0, result.stderr)
                info = fields(result)
                ours = "no" if kind(name) in QT_OWN else "yes"
                self.assertEqual(info["by-suffix"], ours)
                if kind(name) not in NO_SIGNATURE and ours_or_none(path):
                    self.assertEqual(info["by-content"], ours)
                self.assertEqual(info["position"], "0", "probing moved the device")

    def test_scaled_reads_shrink_like_the_thumbnailer(self):
        # The thumbnailer's Lanczos 3 from the same picture: the same pixels.
        # A Photo-CD pack starts from its resolution nearest the size, as both ask for it.
        pcd = dict(every_format(self.tmp))["pack.pcd"]
        for name, path, size in [("iris.sgi", os.path.join(SAMPLES, "iris.sgi"), (32, 24)),
                                 ("matte.rla", os.path.join(SAMPLES, "matte.rla"), (16, 12)),
                                 ("pack.pcd", pcd, (96, 64))]:
            with self.subTest(name=name):
                out = os.path.join(self.tmp, "qt.pam")
                result = run_reader("scaled", "%dx%d" % size, path, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as f:
                    image = parse_pam(f.read())
                thumbnail = os.path.join(self.tmp, "thumb.png")
                made = run_zuridurar("thumbnail", "-s", str(max(size)), path, thumbnail)
                self.assertEqual(made.returncode, 0, made.stderr)
                self.assertSamePixels(image, decode_pillow(thumbnail), label=name)

    def test_hostile_files_are_refused_with_the_reason_in_the_log(self):
        for name, (extension, make, message) in CASES.items():
            path = os.path.join(self.tmp, f"{name}.{extension}")
            with open(path, "wb") as f:
                f.write(make())
            for mode in ("read", "content"):
                with self.subTest(name=name, mode=mode):
                    result = run_reader(mode, path, os.path.join(self.tmp, "out.pam"))
                    self.assertCleanRun(result, name)
                    self.assertEqual(result.returncode, 1, f"{name}: loaded")
                    if message is not None and mode == "read" and f".{extension}" not in QT_OWN:
                        self.assertIn("zuridurar.imageio: " + message, result.stderr.decode())

    def test_every_registered_extension_is_offered_to_qt_programs(self):
        result = run_reader("unoffered")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertLessEqual(set(result.stdout.decode().split()), QT_UNNAMED)


if __name__ == "__main__":
    unittest.main()
