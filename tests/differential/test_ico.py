"""Windows icons: files written now (by Pillow, by ImageMagick, and put
together here from bitmaps they write, with real AND masks) and the corpus,
decoded by zuridurar and by Pillow."""
import io
import os
import struct
import tempfile
import unittest

from oracle import DifferentialCase, Image, cached_oracle, decode_ours, need
from pictures import run, source_picture


@cached_oracle("pillow")
def decode_pillow_size(path, size=None):
    """Pillow's decode of the icon's largest image, or of the one of size."""
    from PIL import Image as PILImage
    with PILImage.open(path) as im:
        if size:
            im.size = size
        im.load()
        rgba = im.convert("RGBA")
        return Image(rgba.width, rgba.height, rgba.tobytes())


def and_mask(picture):
    """1 where the picture is transparent, rows bottom-up, padded to 4 bytes."""
    width, height = picture.size
    stride = (width + 31) // 32 * 4
    alpha = picture.getchannel("A")
    out = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(stride)
        for x in range(width):
            if alpha.getpixel((x, y)) < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def icon_image(dib, picture, bit_count):
    """A bitmap image of an icon: the DIB with its height doubled, then the
    AND mask of the picture (none for 32-bit images, which carry alpha)."""
    dib = bytearray(dib)
    height, = struct.unpack_from("<i", dib, 8)
    struct.pack_into("<i", dib, 8, 2 * height)
    return bytes(dib) + (b"" if bit_count == 32 else and_mask(picture))


def icon_file(images):
    """images: (width, height, bit count, bytes of the image)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, height, bits, data in images:
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(data for *_, data in images)


class WrittenNow(DifferentialCase):
    def setUp(self):
        self.tmp = self.enterContext(tempfile.TemporaryDirectory())

    def pillow_dib(self, picture, mode):
        buffer = io.BytesIO()
        picture.convert(mode).save(buffer, "DIB")
        return buffer.getvalue()

    def magick_dib(self, picture, *options):
        source, target = os.path.join(self.tmp, "source.png"), os.path.join(self.tmp, "magick.bmp")
        picture.save(source)
        run("convert", source, "-alpha", "off", *options, f"BMP3:{target}")
        with open(target, "rb") as f:
            return f.read()[14:]  # no file header in an icon

    def image(self, size, bits):
        """An icon image of a picture with alpha, in depth bits."""
        picture = source_picture(size, size, alpha=True)
        if bits == 4:
            need("convert")
            dib = self.magick_dib(picture, "-colors", "16")
        else:
            dib = self.pillow_dib(picture, {1: "1", 8: "P", 24: "RGB", 32: "RGBA"}[bits])
        return (size, size, bits, icon_image(dib, picture, bits))

    def check(self, name, data, label):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        self.assertSamePixels(decode_ours(path), decode_pillow_size(path), 0, label)
        return path

    def test_every_depth_with_its_mask(self):
        for bits in (1, 4, 8, 24, 32):
            with self.subTest(bits=bits):
                self.check("depth.ico", icon_file([self.image(21, bits)]), f"{bits}-bit")

    def test_the_largest_then_the_deepest_is_shown(self):
        images = [self.image(16, 32), self.image(48, 8), self.image(48, 24), self.image(32, 32)]
        path = self.check("several.ico", icon_file(images), "several images")
        self.assertEqual(decode_ours(path).width, 48)
        self.check("256.ico", icon_file([self.image(16, 8), self.image(256, 24)]), "256 pixels, stored as 0")

    def test_written_by_pillow_and_magick(self):
        picture = source_picture(64, 64, alpha=True)
        path = os.path.join(self.tmp, "pillow.ico")
        picture.save(path, sizes=[(16, 16), (32, 32), (48, 48)], bitmap_format="bmp")
        self.assertSamePixels(decode_ours(path), decode_pillow_size(path), 0, "Pillow")
        need("convert")
        source, magick = os.path.join(self.tmp, "source.png"), os.path.join(self.tmp, "magick.ico")
        picture.save(source)
        run("convert", source, "-define", "icon:auto-resize=48,32,16", magick)
        self.assertSamePixels(decode_ours(magick), decode_pillow_size(magick), 0, "ImageMagick")

    def test_png_images(self):
        picture = source_picture(64, 64, alpha=True)
        buffer = io.BytesIO()
        picture.save(buffer, "PNG")
        png = (64, 64, 32, buffer.getvalue())
        self.check("mixed.ico", icon_file([png, self.image(32, 24)]), "PNG image")
        self.check("png.ico", icon_file([png]), "PNG image")


class Corpus(DifferentialCase):
    def test_every_file(self):
        self.checkCorpus("ico", lambda path, label: self.assertSamePixels(decode_ours(path), decode_pillow_size(path),
                                                                          0, label))

    def test_truncated_files_end_cleanly(self):
        self.checkCorpusTruncations("ico", ("python.ico", "hopper_mask.ico"))


if __name__ == "__main__":
    unittest.main()
