"""What the command-line tool gives to other programs: PNG pictures,
thumbnails for file managers, a JSON description for scripts, and a
progress bar for people waiting at a terminal."""
import json
import os
import pty
import random
import resource
import signal
import subprocess
import tempfile
import unittest

from every_format import every_format
from oracle import ZURIDURAR, DecodeError, DifferentialCase, Image, decode_ours, run_zuridurar


def decode_png(path):
    from PIL import Image as PILImage
    with PILImage.open(path) as im:
        im.load()
        return im.format, Image(im.width, im.height, im.convert("RGBA").tobytes())


def greymap(width, height, pixel):
    """A P5 picture of pixel(x, y) grey levels."""
    return b"P5 %d %d 255\n" % (width, height) + bytes(pixel(x, y) for y in range(height) for x in range(width))


class ToolOutputs(DifferentialCase):
    def setUp(self):
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def path(self, name, data=None):
        p = os.path.join(self.tmp, name)
        if data is not None:
            with open(p, "wb") as f:
                f.write(data)
        return p

    def readable_formats(self):
        for name, path in every_format(self.tmp):
            try:
                yield name, path, decode_ours(path)
            except DecodeError:
                pass  # readers still to come

    def test_png_output_has_the_pixels_of_the_pam_output(self):
        for name, path, ours in self.readable_formats():
            with self.subTest(name=name):
                out = self.path("out.png")
                result = run_zuridurar("convert", path, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                kind, png = decode_png(out)
                self.assertEqual(kind, "PNG")
                self.assertSamePixels(png, ours, label=name)

    def test_png_output_is_what_libpng_writes(self):
        """The tool writes PNG by itself, from slices of rows (16384 pixels),
        but the bytes libpng writes with its default settings: pictures of
        every format, of one row, one column or one pixel (filters left
        out, a small window), and rows wider than a slice."""
        reference = os.environ.get("PNG_REFERENCE")
        if not reference:
            self.skipTest("PNG_REFERENCE names no libpng writer")
        from PIL import Image as PILImage
        noise = random.Random(29)
        made = {"wide.ppm": b"P6 40000 3 255\n" + noise.randbytes(40000 * 3 * 3),
                "column.pgm": greymap(1, 300, lambda x, y: y % 256), "row.pgm": greymap(300, 1, lambda x, y: x % 7),
                "pixel.ppm": b"P6 1 1 255\n\x01\x02\x03"}
        pictures = [(name, self.path(name, data)) for name, data in made.items()]
        pictures.append(("wide alpha", self.path("wide.png")))
        PILImage.frombytes("RGBA", (20000, 2), noise.randbytes(20000 * 2 * 4)).save(pictures[-1][1])
        for name, path in list(every_format(self.tmp)) + pictures:
            with self.subTest(name=name):
                ours, pam, theirs = self.path("ours.png"), self.path("ours.pam"), self.path("libpng.png")
                if run_zuridurar("convert", path, ours).returncode != 0:
                    continue  # readers still to come
                self.assertEqual(run_zuridurar("convert", path, pam).returncode, 0)
                with open(ours, "rb") as f:
                    written = f.read()
                colour = "rgba" if written[25] == 6 else "rgb"
                subprocess.run([reference, pam, theirs, colour], check=True, timeout=60)
                with open(theirs, "rb") as f:
                    self.assertTrue(written == f.read(), f"{name}: not libpng's bytes")

    def test_a_png_that_cannot_be_written_whole_is_not_left_behind(self):
        def small_files():
            # Writes past 4 KiB fail (EFBIG) instead of killing the tool.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        picture = self.path("noise.pgm", b"P5 256 256 255\n" + random.Random(23).randbytes(256 * 256))
        out = self.path("out.png")
        result = subprocess.run([ZURIDURAR, "convert", picture, out], capture_output=True, timeout=60,
                                preexec_fn=small_files)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("criture", result.stderr.decode())
        self.assertFalse(os.path.exists(out))

    def test_thumbnails_of_every_format_fit_their_square(self):
        for name, path, ours in self.readable_formats():
            with self.subTest(name=name):
                out = self.path("thumb.png")
                result = run_zuridurar("thumbnail", "-s", "32", path, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                kind, thumb = decode_png(out)
                self.assertEqual(kind, "PNG")
                self.assertEqual(max(thumb.width, thumb.height), min(32, max(ours.width, ours.height)))
                # Proportions kept, within the rounding of a side (Photo-CD
                # packs shrink from a smaller resolution of their own).
                scale = min(1, 32 / max(ours.width, ours.height))
                self.assertLessEqual(abs(thumb.width - ours.width * scale), 1)
                self.assertLessEqual(abs(thumb.height - ours.height * scale), 1)

    def test_thumbnail_sizes(self):
        # (width, height, size) -> thumbnail size
        cases = {(64, 48, 32): (32, 24), (3, 2, 128): (3, 2), (128, 128, 128): (128, 128),
                 (1000, 1, 100): (100, 1), (1, 1000, 100): (1, 100), (99, 100, 50): (50, 50)}
        for (width, height, size), expected in cases.items():
            with self.subTest(width=width, height=height, size=size):
                picture = self.path("in.pgm", greymap(width, height, lambda x, y: 200))
                out = self.path("thumb.png")
                result = run_zuridurar("thumbnail", "-s", str(size), picture, out)
                self.assertEqual(result.returncode, 0, result.stderr)
                _, thumb = decode_png(out)
                self.assertEqual((thumb.width, thumb.height), expected)
                self.assertEqual(set(thumb.rgba), {200, 255}, "a flat picture stays flat")

    def test_thumbnails_average_what_they_shrink(self):
        # Fine stripes seen from afar are grey; picking pixels would keep black or white.
        picture = self.path("stripes.pgm", greymap(256, 256, lambda x, y: 255 * ((x + y) % 2)))
        out = self.path("thumb.png")
        self.assertEqual(run_zuridurar("thumbnail", "-s", "32", picture, out).returncode, 0)
        _, thumb = decode_png(out)
        greys = thumb.rgba[0::4]
        self.assertLessEqual(max(abs(g - 127.5) for g in greys), 8)

    def test_malformed_thumbnail_requests_are_usage_errors(self):
        picture = self.path("in.pgm", greymap(4, 4, lambda x, y: 0))
        for args in [("-s", "0", picture, "t.png"), ("-s", "big", picture, "t.png"), ("-s", "99999", picture, "t.png"),
                     ("-s", "32", picture, self.path("t.ppm")), ("32", picture, "t.png"), ("-s", "32", picture)]:
            with self.subTest(args=args):
                result = run_zuridurar("thumbnail", *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"usage", result.stderr)

    def test_json_info_says_what_the_lines_say(self):
        picture = self.path('odd "name"\\\n.ppm', b"P6 2 1 255\n" + bytes(6))
        text = run_zuridurar("info", picture)
        described = run_zuridurar("info", "--json", picture)
        self.assertEqual(described.returncode, 0, described.stderr)
        info = json.loads(described.stdout)
        lines = [l.split(": ", 1) for l in text.stdout.decode().splitlines()]
        lines[0][1] += "\n" + lines.pop(1)[0]  # the file name holds a line break
        self.assertEqual(list(info), [key for key, _ in lines])
        for key, value in lines:
            shown = info[key]
            if isinstance(shown, bool):
                shown = "yes" if shown else "no"
            elif isinstance(shown, list):
                shown = " ".join(str(v) for v in shown)
            self.assertEqual(str(shown), value, key)

    def test_json_info_of_a_refused_file_still_is_an_object(self):
        result = run_zuridurar("info", "--json", self.path("bad.ppm", b"P6 2 2 255\n"))
        self.assertEqual(result.returncode, 1)
        info = json.loads(result.stdout)
        self.assertEqual(info["read-by"], "TPPMGraphic")
        self.assertEqual(info["error"], result.stderr.decode().strip())

    def test_progress_bar_only_on_a_terminal_and_for_large_pictures(self):
        large = self.path("large.pgm", greymap(2048, 2048, lambda x, y: x & 255))
        small = self.path("small.pgm", greymap(64, 64, lambda x, y: x))
        for picture, terminal, shown in [(large, True, True), (small, True, False), (large, False, False)]:
            with self.subTest(picture=os.path.basename(picture), terminal=terminal):
                err = self.stderr_of(["convert", picture, self.path("out.png")], terminal)
                self.assertEqual("100 %" in err, shown, err[-200:])
                if shown:
                    self.assertTrue(err.endswith("\r\x1b[K"), "the bar is cleared at the end")

    def stderr_of(self, args, terminal):
        if not terminal:
            result = run_zuridurar(*args)
            self.assertEqual(result.returncode, 0)
            return result.stderr.decode()
        leader, follower = pty.openpty()
        with subprocess.Popen([ZURIDURAR, *args], stdout=subprocess.DEVNULL, stderr=follower) as process:
            os.close(follower)
            chunks = []
            while True:
                try:
                    chunk = os.read(leader, 4096)
                except OSError:  # the terminal is gone once the tool ends
                    break
                if not chunk:
                    break
                chunks.append(chunk)
            self.assertEqual(process.wait(timeout=120), 0)
        os.close(leader)
        return b"".join(chunks).decode()


if __name__ == "__main__":
    unittest.main()
