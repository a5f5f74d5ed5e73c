"""SGI and RLA decode speed and peak memory, ours against Pillow and
OpenImageIO's oiiotool, on a large picture with flat stretches, gradients
and a band of noise. Run by hand from the repository:

    cmake -S . -B build -DPERLINDRE_BUILD_BENCH=ON && cmake --build build --target sgi_rla_bench
    /usr/bin/python3 bench/sgi_rla_bench.py build/bench/sgi_rla_bench

SGI run-length files are written by ImageMagick (8 bits) and netpbm's
pnmtosgi (16 bits), RLA files by oiiotool. Each decoder runs in its own
process, so the peak memory is its own. Speeds are MB of file per second of
processor time (user and system, the least of five runs), less the time
the same process takes over a 1 x 1 file of the same kind (its start-up):
on a shared machine wall-clock times say more about the other work than
about the decoders. oiiotool reads the file at once (-i:now=1).
"""
import os
import subprocess
import sys
import tempfile
import time

PILLOW_DECODE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pillow_decode.py")
PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench_picture.py")


def output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()


def run(*command):
    subprocess.run(command, capture_output=True, check=True)


def cpu(command, repeat=5):
    """The least processor time (user and system) of a process running
    command, and the largest peak resident memory in MB."""
    best, peak = 1e300, 0
    for _ in range(repeat):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        if status:
            raise RuntimeError(f"{command} failed")
        best = min(best, usage.ru_utime + usage.ru_stime)
        peak = max(peak, usage.ru_maxrss / 1024)
    return best, peak


def speed(command, path, tiny, *after):
    """command FILE after... decoding path, less its start-up over tiny."""
    seconds, peak = cpu(command + [path, *after])
    start_up, _ = cpu(command + [tiny, *after])
    return "%.0f MB/s, peak %.0f MB" % (os.path.getsize(path) / max(seconds - start_up, 1e-3) / 1e6, peak)


def main():
    ours = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bench/sgi_rla_bench")
    width, height = 4000, 3000
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, PICTURE, str(width), str(height), folder], check=True)
        f = lambda name: os.path.join(folder, name)
        run("convert", f("rgb.png"), "-compress", "RLE", f("rgb.sgi"))
        run("convert", f("rgba.png"), "-compress", "RLE", f("rgba.sgi"))
        run("convert", f("rgb.png"), "-depth", "16", f("rgb16.ppm"))
        with open(f("rgb16.sgi"), "wb") as out:
            out.write(subprocess.run(["pnmtosgi", "-rle", f("rgb16.ppm")], check=True, capture_output=True).stdout)
        run("convert", f("tiny.png"), "-compress", "RLE", f("tiny.sgi"))
        run("oiiotool", f("rgb.png"), "-d", "uint8", "-o", f("rgb.rla"))
        run("oiiotool", f("rgba.png"), "-d", "uint8", "-o", f("rgba.rla"))
        run("oiiotool", f("rgb.png"), "-d", "uint16", "-o", f("rgb16.rla"))
        run("oiiotool", f("tiny.png"), "-o", f("tiny.rla"))
        pillow = output(sys.executable, "-c", "import PIL; print(PIL.__version__)")
        oiio = output("oiiotool", "--version")
        print("| file, %d x %d | size | ZuridurAr | Pillow %s | oiiotool %s |" % (width, height, pillow, oiio))
        print("|---|---|---|---|---|")
        rows = [("SGI RGB, 8 bits, run-length", "rgb.sgi", True), ("SGI RGBA, 8 bits, run-length", "rgba.sgi", True),
                ("SGI RGB, 16 bits, run-length", "rgb16.sgi", True), ("RLA RGB, 8 bits", "rgb.rla", False),
                ("RLA RGB and matte, 8 bits", "rgba.rla", False), ("RLA RGB, 16 bits", "rgb16.rla", False)]
        for label, name, sgi in rows:
            path = f(name)
            tiny = f("tiny.sgi" if sgi else "tiny.rla")
            print("| %s | %.0f MB | %s | %s | %s |" % (
                label, os.path.getsize(path) / 1e6, speed([ours], path, tiny, "1"),
                speed([sys.executable, PILLOW_DECODE], path, tiny, "1") if sgi else "-",
                speed(["oiiotool", "-i:now=1"], path, tiny)))


if __name__ == "__main__":
    main()
