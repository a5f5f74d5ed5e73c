"""Decode pictures with zuridurar and with trusted decoders, and compare them.

Every decoder gives an Image: width, height and RGBA bytes (8 bits per
sample). Tests make files at test time with Pillow, ImageMagick or netpbm,
or read the third-party corpus in place, and compare pixel by pixel.

The oracles' decodes are kept in the folder PERLINDRE_ORACLE_CACHE names, when
it is set, so that the Release and the sanitizer runs decode each file with
the oracles once; our decoder always runs.

Our decoder runs as one long-lived `zuridurar batch` per test process, which
saves a process start (most of a decode's cost under the sanitizers) per
file; PERLINDRE_ZURIDURAR_BATCH=0 runs one process per command instead, as a
user would, when the batch itself is in doubt.
"""
import atexit
import contextlib
import csv
import functools
import hashlib
import inspect
import os
import pickle
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from dataclasses import dataclass

ZURIDURAR = os.environ.get("ZURIDURAR", "zuridurar")
CORPUS = os.environ.get("PERLINDRE_CORPUS", "")
ORACLE_CACHE = os.environ.get("PERLINDRE_ORACLE_CACHE", "")


@dataclass
class Image:
    width: int
    height: int
    rgba: bytes

    def pixel(self, x, y):
        i = 4 * (y * self.width + x)
        return tuple(self.rgba[i:i + 4])


class DecodeError(Exception):
    """Our decoder refused the file; the message is the library's."""


class Crash(AssertionError):
    """Our decoder died or a sanitizer spoke: always a failure."""


def parse_pam(data):
    """Reads the P7 RGB_ALPHA files zuridurar writes (and ImageMagick's PAM)."""
    header, _, body = data.partition(b"ENDHDR\n")
    fields = {}
    for line in header.decode("ascii").splitlines()[1:]:
        if line and not line.startswith("#"):
            key, _, value = line.partition(" ")
            fields[key] = value.strip()
    width, height, depth = int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["DEPTH"])
    if int(fields.get("MAXVAL", 255)) != 255:
        raise ValueError("only 8-bit PAM is read here")
    if depth == 4:
        return Image(width, height, body[:width * height * 4])
    out = bytearray()
    for i in range(width * height):
        px = body[i * depth:(i + 1) * depth]
        if depth == 1:
            out += bytes((px[0], px[0], px[0], 255))
        elif depth == 2:
            out += bytes((px[0], px[0], px[0], px[1]))
        else:
            out += bytes(px[:3]) + b"\xff"
    return Image(width, height, bytes(out))


@functools.cache
def build_of(program):
    """What tells one build of an oracle from another: Pillow's version, or
    the program's file size and time."""
    if program == "pillow":
        import PIL
        return PIL.__version__
    path = shutil.which(program)
    if path is None:
        return None
    info = os.stat(path)
    return path, info.st_size, info.st_mtime_ns


_computing = threading.local()


def cached(key, inputs, compute):
    """compute()'s result, kept under key and the names and content of the
    files inputs. Calls made inside compute() are not kept on their own: a
    decorated oracle that calls another keeps only its own result."""
    if not ORACLE_CACHE or getattr(_computing, "active", False):
        return compute()
    digest = hashlib.sha256(repr(key).encode())
    for path in inputs:  # names too: some oracles go by the extension
        with open(path, "rb") as f:
            digest.update(repr((os.path.basename(path), hashlib.sha256(f.read()).digest())).encode())
    entry = os.path.join(ORACLE_CACHE, digest.hexdigest())
    with contextlib.suppress(FileNotFoundError):
        with open(entry, "rb") as f:
            return pickle.load(f)
    _computing.active = True
    try:
        value = compute()
    finally:
        _computing.active = False
    # Two test programs may make the same entry at once: each writes its own
    # file and renames it over, so a reader sees a whole entry or none.
    os.makedirs(ORACLE_CACHE, exist_ok=True)
    with tempfile.NamedTemporaryFile(dir=ORACLE_CACHE, delete=False) as f:
        pickle.dump(value, f)
    os.replace(f.name, entry)
    return value


def cached_oracle(*programs, inputs=lambda path: [path]):
    """Decorates an oracle decode(path, *options): its results are cached,
    keyed by the decode's own code, its options, the builds of the programs
    it runs and the files inputs(path) lists (the file itself, and whatever
    the oracle reads beside it)."""
    def decorate(decode):
        source = inspect.getsource(decode)

        @functools.wraps(decode)
        def cached_decode(path, *options):
            key = (decode.__module__, decode.__qualname__, source, options, [build_of(p) for p in programs])
            return cached(key, inputs(path), lambda: decode(path, *options))
        return cached_decode
    return decorate


SANITIZER_MARKERS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer")


BATCH = os.environ.get("PERLINDRE_ZURIDURAR_BATCH", "1") != "0"


class BatchServer:
    """A `zuridurar batch` process answering commands one at a time. Its own
    stderr goes to a file (a pipe nobody reads could fill and stall it): what
    it gains during a command, a sanitizer's report, is that command's too."""

    def __init__(self):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([ZURIDURAR, "batch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.errors)
        self.pending = b""

    def errors_since(self, offset):
        return os.pread(self.errors.fileno(), max(0, os.fstat(self.errors.fileno()).st_size - offset), offset)

    def read(self, enough, deadline):
        """Reads until enough(pending) gives the length wanted; None when the
        process ended first. Raises TimeoutError past the deadline."""
        fd = self.process.stdout.fileno()
        while (wanted := enough(self.pending)) is None or len(self.pending) < wanted:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise TimeoutError
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                return None
            self.pending += chunk
        data, self.pending = self.pending[:wanted], self.pending[wanted:]
        return data

    def run(self, command, timeout):
        """(exit code, stdout, stderr) of one command line; the code is the
        process's own (negative for a signal) when the command killed it."""
        deadline = time.monotonic() + timeout
        offset = os.fstat(self.errors.fileno()).st_size
        try:
            self.process.stdin.write(b"\t".join(command) + b"\n")
            self.process.stdin.flush()
            header = self.read(lambda data: data.index(b"\n") + 1 if b"\n" in data else None, deadline)
            if header is not None:
                _, code, out, err = header.split()
                body = self.read(lambda data: int(out) + int(err), deadline)
                if body is not None:
                    return int(code), body[:int(out)], body[int(out):] + self.errors_since(offset)
        except BrokenPipeError:
            pass
        return self.process.wait(timeout), b"", self.errors_since(offset)

    def close(self):
        """Ends the process; gives its exit code and all it wrote on stderr."""
        with contextlib.suppress(BrokenPipeError):
            self.process.stdin.close()
        try:
            code = self.process.wait(120)
        except subprocess.TimeoutExpired:
            self.kill()
            code = self.process.returncode
        self.process.stdout.close()
        errors = self.errors_since(0)
        self.errors.close()
        return code, errors

    def kill(self):
        self.process.kill()
        self.process.wait()


_server = None
_server_lock = threading.Lock()


@atexit.register
def _close_server():
    """LeakSanitizer looks once, when the server ends: a leak or any other
    report there fails the test program."""
    global _server
    if _server is None:
        return
    code, errors = _server.close()
    _server = None
    text = errors.decode("utf-8", "replace")
    if code != 0 or any(m in text for m in SANITIZER_MARKERS):
        sys.stderr.write(f"{ZURIDURAR} batch ended with exit code {code}\n{text[-8000:]}\n")
        sys.stderr.flush()
        os._exit(1)


def run_zuridurar(*args, timeout=60):
    """What `zuridurar ARGS` gives, as subprocess.run gives it."""
    command = [os.fsencode(a) for a in args]
    if not BATCH or any(b"\t" in a or b"\n" in a for a in command):  # a line cannot hold these
        return subprocess.run([ZURIDURAR, *args], capture_output=True, timeout=timeout)
    global _server
    with _server_lock:
        if _server is None:
            _server = BatchServer()
        try:
            code, out, err = _server.run(command, timeout)
        except (TimeoutError, subprocess.TimeoutExpired):
            _server.kill()
            _server.close()
            _server = None
            raise subprocess.TimeoutExpired([ZURIDURAR, *args], timeout) from None
        if _server.process.poll() is not None:  # the next command starts a new one
            _server.close()
            _server = None
    return subprocess.CompletedProcess([ZURIDURAR, *args], code, out, err)


def decode_ours(path, *options):
    """Options go before the command (--size WxH, --pixel-limit N)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.pam")
        result = run_zuridurar(*options, "convert", path, out)
        err = result.stderr.decode("utf-8", "replace").strip()
        if result.returncode < 0 or result.returncode > 1 or any(m in err for m in SANITIZER_MARKERS):
            raise Crash(f"{path}: exit code {result.returncode}\n{err[-4000:]}")
        if result.returncode != 0:
            raise DecodeError(err)
        with open(out, "rb") as f:
            return parse_pam(f.read())


@cached_oracle("pillow")
def decode_pillow(path):
    from PIL import Image as PILImage
    with PILImage.open(path) as im:
        im.load()
        rgba = im.convert("RGBA")
        return Image(rgba.width, rgba.height, rgba.tobytes())


@cached_oracle("convert")
def decode_magick(path, *options):
    """ImageMagick's decode as 8-bit RGBA; options go before the output."""
    result = subprocess.run(["convert", path + "[0]", *options, "-depth", "8", "-alpha", "on", "PAM:-"],
                            capture_output=True, timeout=120)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.decode("utf-8", "replace"))
    return parse_pam(result.stdout)


@cached_oracle("tiff2rgba", "pillow")
def decode_libtiff(path):
    """libtiff's RGBA interface (tiff2rgba), its output read by Pillow (which
    divides associated alpha out)."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "rgba.tif")
        result = subprocess.run(["tiff2rgba", "-c", "none", path, out], capture_output=True, timeout=120)
        if result.returncode != 0:
            raise RuntimeError(result.stderr.decode("utf-8", "replace"))
        return decode_pillow(out)


def difference(a, b):
    """(largest sample difference, number of differing pixels, first one)."""
    if (a.width, a.height) != (b.width, b.height):
        return None
    if a.rgba == b.rgba:  # large pages are mostly equal: skip the walk
        return 0, 0, None
    worst, count, first = 0, 0, None
    for i in range(0, len(a.rgba), 4):
        d = max(abs(a.rgba[i + k] - b.rgba[i + k]) for k in range(4))
        if d:
            count += 1
            worst = max(worst, d)
            if first is None:
                p = i // 4
                first = (p % a.width, p // a.width, tuple(a.rgba[i:i + 4]), tuple(b.rgba[i:i + 4]))
    return worst, count, first


def opaque(image):
    """The same picture with every alpha at 255."""
    data = bytearray(image.rgba)
    data[3::4] = b"\xff" * (len(data) // 4)
    return Image(image.width, image.height, bytes(data))


def pillow_image(image):
    from PIL import Image as PILImage
    return PILImage.frombytes("RGBA", (image.width, image.height), image.rgba)


def over_white(image):
    """The picture composed on white, as a viewer shows it, rounded to the
    nearest level; every alpha 255."""
    from PIL import Image as PILImage, ImageMath
    *colours, alpha = (band.convert("I") for band in pillow_image(image).split())
    shown = [ImageMath.eval("(c * a + 255 * (255 - a) + 127) / 255", c=c, a=alpha).convert("L") for c in colours]
    white = PILImage.new("L", (image.width, image.height), 255)
    return Image(image.width, image.height, PILImage.merge("RGBA", (*shown, white)).tobytes())


def mean_difference(a, b):
    """The mean difference of all samples of two pictures of one size."""
    from PIL import ImageChops, ImageStat
    return sum(ImageStat.Stat(ImageChops.difference(pillow_image(a), pillow_image(b))).sum) / len(a.rgba)


class DifferentialCase(unittest.TestCase):
    """Assertions that report where two decodes part."""

    def assertSamePixels(self, ours, theirs, tolerance=0, label=""):
        self.assertEqual((ours.width, ours.height), (theirs.width, theirs.height),
                         f"{label}: size differs")
        worst, count, first = difference(ours, theirs)
        if worst > tolerance:
            x, y, a, b = first
            self.fail(f"{label}: {count} pixels differ by up to {worst} (tolerance {tolerance}); "
                      f"first at ({x},{y}): ours {a}, oracle {b}")

    def assertCleanRun(self, result, label):
        """A run ended by itself: no signal, no sanitizer report."""
        err = result.stderr.decode("utf-8", "replace")
        self.assertGreaterEqual(result.returncode, 0, f"{label}: killed by signal {-result.returncode}\n{err[-2000:]}")
        for marker in SANITIZER_MARKERS:
            self.assertNotIn(marker, err, f"{label}:\n{err[-4000:]}")
        if result.returncode:
            self.assertEqual(result.returncode, 1, f"{label}: exit code {result.returncode}\n{err[-2000:]}")
            self.assertTrue(err.strip(), f"{label}: refused without a message")

    def assertRefused(self, path, label=""):
        """Our decoder must fail with a message, never crash."""
        with tempfile.TemporaryDirectory() as tmp:
            result = run_zuridurar("convert", path, os.path.join(tmp, "refused.pam"))
        self.assertCleanRun(result, label)
        self.assertEqual(result.returncode, 1, f"{label}: accepted")

    def checkCorpus(self, folder, compare, refused=()):
        """Every file of a corpus folder: those refused names (a set, or a
        dict of name: why) must be refused with a message; every other is
        given to compare(path, label), label being its place in the corpus."""
        rows = corpus_rows(folder)
        self.assertTrue(rows, f"no {folder} files in the corpus")
        for row in rows:
            name = os.path.basename(row["file"])
            with self.subTest(row["path"]):
                if name in refused:
                    why = refused[name] if isinstance(refused, dict) else None
                    self.assertRefused(row["file"], f"{name} ({why})" if why else name)
                else:
                    compare(row["file"], row["path"])

    def checkCorpusTruncations(self, folder, names, cuts=20):
        """assertTruncationsEndCleanly on the named files of a corpus folder."""
        files = corpus_files(folder)
        for name in names:
            with self.subTest(name):
                self.assertTruncationsEndCleanly(files[name], cuts=cuts)

    def assertTruncationsEndCleanly(self, path, cuts=40, options=()):
        """Every prefix of a good file either loads (showing what was decoded)
        or fails with the library's message; none crashes or hangs."""
        with open(path, "rb") as f:
            data = f.read()
        name = os.path.basename(path)
        lengths = sorted({len(data) * i // cuts for i in range(cuts)} | {1, 2, 8, 16, 32, 128, 512, len(data) - 1})
        with tempfile.TemporaryDirectory() as tmp:
            for n in lengths:
                if not 0 <= n < len(data):
                    continue
                cut = os.path.join(tmp, name)
                with open(cut, "wb") as f:
                    f.write(data[:n])
                result = run_zuridurar(*options, "convert", cut, os.path.join(tmp, "out.pam"))
                self.assertCleanRun(result, f"{name} cut to {n} bytes")


class FolderCase(DifferentialCase):
    """A case with a temporary folder, self.tmp, for the files it makes."""

    def setUp(self):
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def write(self, name, data):
        """Writes data to name in the folder; gives its path."""
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


def corpus_rows(folder):
    """MANIFEST.tsv rows of one corpus folder, with 'file' the full path; the
    test is skipped when the corpus is absent."""
    manifest = os.path.join(CORPUS, "MANIFEST.tsv")
    if not CORPUS or not os.path.exists(manifest):
        raise unittest.SkipTest("third-party corpus not present")
    with open(manifest, newline="", encoding="utf-8") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if r["path"].startswith(folder + "/")]
    for r in rows:
        r["file"] = os.path.join(CORPUS, r["path"])
    return rows


def corpus_files(folder):
    """{file name: full path} of one corpus folder; skipped when absent."""
    return {os.path.basename(r["file"]): r["file"] for r in corpus_rows(folder)}


def need(program):
    if shutil.which(program) is None:
        raise unittest.SkipTest(f"{program} not installed")
