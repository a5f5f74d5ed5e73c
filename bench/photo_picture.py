"""The PNG benchmarks' photo-like picture: smooth shapes with fine grain,
which deflate packs about as well as a photo.

    photo_picture.py WIDTH HEIGHT FOLDER

writes FOLDER/photo.png and FOLDER/photo-alpha.png (the same with a
gradient alpha)."""
import sys

from PIL import Image, ImageFilter


def main():
    width, height, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    noise = Image.effect_noise((width, height), 90).filter(ImageFilter.GaussianBlur(2))
    grain = Image.effect_noise((width, height), 12)
    red = Image.blend(Image.linear_gradient("L").resize((width, height)), noise, 0.5)
    green = Image.blend(Image.radial_gradient("L").resize((width, height)), grain, 0.3)
    blue = Image.blend(noise.transpose(Image.Transpose.FLIP_LEFT_RIGHT), grain, 0.2)
    photo = Image.merge("RGB", (red, green, blue))
    photo.save(folder + "/photo.png")
    rgba = photo.copy()
    rgba.putalpha(Image.linear_gradient("L").rotate(90).resize((width, height)))
    rgba.save(folder + "/photo-alpha.png")


if __name__ == "__main__":
    main()
