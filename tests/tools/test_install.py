"""`cmake --install` into a temporary prefix gives what users and their
desktops need: a CMake package another project builds against, the Qt
plugin, the thumbnailer and the desktop files, all working from there."""
import configparser
import glob
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from every_format import SAMPLES
from test_pcd import pack, place

BUILD = os.environ.get("PERLINDRE_BUILD", "")
CMAKE = os.environ.get("CMAKE", "cmake")
CONSUMER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "install", "consumer")
READER = os.environ.get("QT_IMAGE_READER", "")


def run(*command, **options):
    return subprocess.run(command, capture_output=True, timeout=600, **options)


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def desktop_entry(path, group):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser[group]


def mime_types(value):
    return [t for t in value.split(";") if t]


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("no build tree to install")
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        result = run(CMAKE, "--install", BUILD, "--prefix", cls.prefix)
        if result.returncode:
            cls.tmp.cleanup()
            raise AssertionError(result.stdout.decode() + result.stderr.decode())
        cls.photo_cd = os.path.join(cls.tmp.name, "pack.pcd")
        with open(cls.photo_cd, "wb") as f:
            f.write(pack(place, lambda x, y: 100 + x % 56, lambda x, y: 120 + y % 40))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def share(self, *parts):
        return os.path.join(self.prefix, "share", *parts)

    def test_a_project_outside_builds_against_the_package(self):
        consumer = os.path.join(self.tmp.name, "consumer")
        flags = []
        if cache_value("PERLINDRE_SANITIZE") in ("ON", "TRUE", "1"):
            # The installed library is instrumented: so must its users be linked.
            flags = ["-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined",
                     "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"]
        configure = run(CMAKE, "-S", CONSUMER, "-B", consumer, f"-DCMAKE_PREFIX_PATH={self.prefix}",
                        f"-DCMAKE_CXX_COMPILER={cache_value('CMAKE_CXX_COMPILER')}", *flags)
        self.assertEqual(configure.returncode, 0, configure.stderr.decode())
        build = run(CMAKE, "--build", consumer)
        self.assertEqual(build.returncode, 0, build.stdout.decode() + build.stderr.decode())
        for picture, expected in [(os.path.join(SAMPLES, "matte.rla"), "64x48 TRLAGraphic"),
                                  (self.photo_cd, "768x512 TPCDGraphic")]:
            with self.subTest(picture=os.path.basename(picture)):
                result = run(os.path.join(consumer, "consumer"), picture)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(result.stdout.decode().strip(), expected)

    def test_the_thumbnailer_entry_runs_the_installed_tool(self):
        entry = desktop_entry(self.share("thumbnailers", "zuridurar.thumbnailer"), "Thumbnailer Entry")
        out = os.path.join(self.tmp.name, "thumbnail.png")
        # As a file manager does: %s the size, %i the input, %o the output.
        command = [{"%s": "128", "%i": self.photo_cd, "%o": out}.get(w, w) for w in shlex.split(entry["Exec"])]
        env = dict(os.environ, PATH=os.path.join(self.prefix, "bin") + os.pathsep + os.environ["PATH"])
        result = run(*command, env=env)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        from PIL import Image as PILImage
        with PILImage.open(out) as im:
            self.assertEqual((im.format, im.size), ("PNG", (128, 85)))

    def test_every_mime_type_named_is_known_once_installed(self):
        mime = self.share("mime")
        update = shutil.which("update-mime-database")
        if not update:
            self.skipTest("shared-mime-info is not installed")
        result = run(update, mime)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        known = set()
        for folder in [mime, "/usr/share/mime"]:
            if os.path.exists(os.path.join(folder, "types")):
                with open(os.path.join(folder, "types"), encoding="utf-8") as f:
                    known |= set(f.read().split())
        with open(os.path.join(mime, "globs2"), encoding="utf-8") as f:
            globs = f.read()
        for pattern in ["image/x-paintshoppro:*.pspimage", "image/x-halo-cut:*.cut", "image/x-rla:*.rla",
                        "image/x-autodesk-cel:*.cel", "image/vnd.adobe.photoshop:*.psb"]:
            self.assertIn(pattern, globs)
        thumbnailer = desktop_entry(self.share("thumbnailers", "zuridurar.thumbnailer"), "Thumbnailer Entry")
        viewer = desktop_entry(self.share("applications", "perlindre.desktop"), "Desktop Entry")
        with open(os.path.join(os.path.dirname(CONSUMER), "..", "..", "qtplugin", "zuridurar.json")) as f:
            plugin = re.findall(r'"(\w+/[\w.+-]+)"', f.read())
        for named in mime_types(thumbnailer["MimeType"]) + mime_types(viewer["MimeType"]) + plugin:
            with self.subTest(mime_type=named):
                self.assertIn(named, known | {"inode/directory"})

    def test_the_desktop_entry_is_valid_and_french(self):
        path = self.share("applications", "perlindre.desktop")
        validate = shutil.which("desktop-file-validate")
        if validate:
            result = run(validate, path)
            self.assertEqual(result.stdout.decode() + result.stderr.decode(), "")
        entry = desktop_entry(path, "Desktop Entry")
        self.assertEqual(entry["Name"], "La Perlindre")
        self.assertTrue(os.path.exists(self.share("icons", "hicolor", "scalable", "apps", entry["Icon"] + ".svg")))

    def test_qt_programs_find_the_installed_plugin(self):
        if not READER:
            self.skipTest("the Qt plugin is not built")
        plugins = glob.glob(os.path.join(self.prefix, "**", "imageformats", "libzuridurar_imageformat.so"),
                            recursive=True)
        self.assertEqual(len(plugins), 1, plugins)
        env = dict(os.environ, QT_PLUGIN_PATH=os.path.dirname(os.path.dirname(plugins[0])))
        out = os.path.join(self.tmp.name, "qt.pam")
        result = run(READER, "read", self.photo_cd, out, env=env)
        self.assertEqual(result.returncode, 0, result.stderr.decode())


if __name__ == "__main__":
    unittest.main()
