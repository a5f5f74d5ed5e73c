"""The benchmarks' picture: flat stretches, gradients, a band of noise and an
ellipse, so that run-length codings meet runs and literals of both kinds.

    bench_picture.py WIDTH HEIGHT FOLDER

writes FOLDER/rgb.png and FOLDER/rgba.png (the same with a radial alpha)
and a one-pixel FOLDER/tiny.png, for start-up costs."""
import sys

from PIL import Image, ImageDraw


def main():
    width, height, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    gradient = Image.linear_gradient("L").resize((width, height))
    red = gradient.copy()
    red.paste(Image.effect_noise((width // 3, height), 64), (width // 3, 0))
    flat = Image.new("L", (width, height), 90)
    rgb = Image.merge("RGB", (red, gradient.transpose(Image.Transpose.ROTATE_180), flat))
    ImageDraw.Draw(rgb).ellipse((width // 10, height // 10, width // 2, height // 2), fill=(200, 30, 60))
    rgba = rgb.copy()
    rgba.putalpha(Image.radial_gradient("L").resize((width, height)))
    rgb.save(folder + "/rgb.png")
    rgba.save(folder + "/rgba.png")
    rgb.resize((1, 1)).save(folder + "/tiny.png")


if __name__ == "__main__":
    main()
