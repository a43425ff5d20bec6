#!/usr/bin/env python3
"""Opens every image file the library wrote with independent readers (Pillow, and netpbm's
converters) and compares every pixel with what the writer was given.

usage: check_with_readers.py SAMPLE_WRITER DIRECTORY
The sample writer fills DIRECTORY with image files and their .expect companions."""

import glob
import os
import shutil
import subprocess
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit("Pillow (Debian package python3-pil) is missing: scripts/bootstrap.sh installs it")

CONVERTERS = {".ras": "rasttopnm", ".bmp": "bmptopnm"}


def expected(path):
    with open(path + ".expect", "rb") as f:
        mode, w, h = f.readline().split()
        return mode.decode(), int(w), int(h), f.read()


def with_pillow(path, mode):
    with Image.open(path) as img:
        return img.size, img.convert(mode).tobytes()


def pnm_token(data, pos):
    while data[pos:pos + 1].isspace() or data[pos:pos + 1] == b"#":
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    return data[pos:end], end


def with_netpbm(path, mode):
    tool = CONVERTERS[os.path.splitext(path)[1]]
    out = subprocess.run([tool, path], capture_output=True, check=True).stdout
    pos = 0
    fields = []
    for _ in range(4):
        token, pos = pnm_token(out, pos)
        fields.append(token)
    magic, w, h, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if maxval != 255:
        raise ValueError(f"maxval {maxval}")
    pixels = out[pos + 1:]
    if magic == b"P6" and mode == "L":
        rgb = pixels
        if any(rgb[i] != rgb[i + 1] or rgb[i] != rgb[i + 2] for i in range(0, len(rgb), 3)):
            raise ValueError("grey image read as colour")
        pixels = rgb[::3]
    elif magic not in (b"P5", b"P6"):
        raise ValueError(f"unexpected {magic!r}")
    return (w, h), pixels


def first_difference(got, want, width, channels):
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            pixel = i // channels
            return f"first difference at x={pixel % width} y={pixel // width}: {a} != {b}"
    return f"{len(got)} bytes read, {len(want)} expected"


def main():
    writer, directory = sys.argv[1], sys.argv[2]
    missing = [t for t in CONVERTERS.values() if shutil.which(t) is None]
    if missing:
        sys.exit(f"netpbm (Debian package netpbm) is missing: no {', '.join(missing)}; "
                 "scripts/bootstrap.sh installs it")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    subprocess.run([writer, directory], check=True)
    files = sorted(p for p in glob.glob(os.path.join(directory, "*")) if not p.endswith(".expect"))
    failed = 0
    for path in files:
        mode, w, h, want = expected(path)
        for reader, read in (("Pillow", with_pillow), ("netpbm", with_netpbm)):
            try:
                size, got = read(path, mode)
            except Exception as e:  # a reader that rejects the file is a failure to report
                print(f"FAIL {os.path.basename(path)}: {reader} cannot read it: {e}")
                failed += 1
                continue
            if size != (w, h) or got != want:
                detail = first_difference(got, want, w, 3 if mode == "RGB" else 1)
                print(f"FAIL {os.path.basename(path)}: {reader} reads {size}, "
                      f"expected {(w, h)}; {detail}")
                failed += 1
            else:
                print(f"ok   {os.path.basename(path)}: {reader}, {w} x {h} {mode}")
    print(f"{len(files)} files, {2 * len(files) - failed} of {2 * len(files)} reads match")
    return 1 if failed or not files else 0


if __name__ == "__main__":
    sys.exit(main())
