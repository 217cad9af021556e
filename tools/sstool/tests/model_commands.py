"""Drives sstool's image-store and model commands: picture sizes against PIL's, warnings for
unknown and broken pictures."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

SSTOOL = sys.argv[1]


def run(*args, expect=0, env=None):
    result = subprocess.run([SSTOOL, *args], capture_output=True, env=env)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result.stdout.decode("utf-8").splitlines(), result.stderr.decode("utf-8")


def check_image_add(folder):
    files = []
    for name, size, fmt, options in [
        ("wide.png", (70001, 2), "PNG", {}),
        ("tall.PNG", (3, 300), "PNG", {}),
        ("base.jpg", (123, 45), "JPEG", {}),
        ("prog.jpeg", (321, 54), "JPEG", {"progressive": True}),
        ("grey.jpg", (17, 71), "JPEG", {"optimize": True}),
    ]:
        path = os.path.join(folder, name)
        mode = "L" if name == "grey.jpg" else "RGB"
        Image.new(mode, size, 128).save(path, fmt, **options)
        files.append(path)
    gif = os.path.join(folder, "anim.gif")
    Image.new("RGB", (4, 4)).save(gif, "GIF")
    broken = os.path.join(folder, "broken.jpg")
    with open(files[2], "rb") as source:
        data = source.read()
    with open(broken, "wb") as target:
        target.write(data[:30])  # cut inside a segment

    lines, _ = run("image", "add", *files, gif, broken, files[0])
    expected = []
    for number, path in enumerate(files, start=1):
        with Image.open(path) as image:
            width, height = image.size
        extension = "png" if path.lower().endswith(".png") else "jpeg"
        expected.append(f"Image{number}.{extension}\t{width}\t{height}")
    expected.append(f'warning 3006: Unknown image type "{gif}"')
    expected.append("warning 3008: Image error")
    expected.append(expected[0])  # the same file again gives the first image
    assert lines == expected, lines


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_image_add(folder)
    print("ok")


if __name__ == "__main__":
    main()
