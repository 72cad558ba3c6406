#!/usr/bin/env python3
"""Compares the end-to-end screenshots of two runs pixel by pixel.

Usage: compare_shots.py BEFORE_DIR AFTER_DIR

Every e2e_query*.bmp in BEFORE_DIR is compared with the file of the same name
in AFTER_DIR. The snapshot label shows the clock, so the rectangle named in
e2e_query.clock ("left top right bottom", screen pixels) of either run is left
out of the comparison of the picture it belongs to. Prints one line per
picture and exits non-zero when a picture is missing or differs.
"""
import pathlib
import struct
import sys


def read_bmp(path):
    data = path.read_bytes()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise ValueError(f"{path}: {bits}-bit, not 24-bit")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        # Bottom-up unless the height is negative.
        src = (abs(height) - 1 - y) if height > 0 else y
        start = offset + src * stride
        rows.append(data[start:start + width * 3])
    return width, abs(height), rows


def clock_box(path):
    box = path.with_suffix(".clock")
    if not box.exists():
        return None
    return tuple(int(v) for v in box.read_text().split())


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    before, after = (pathlib.Path(a) for a in sys.argv[1:])
    shots = sorted(before.glob("e2e_query*.bmp"))
    if not shots:
        print(f"no screenshots in {before}", file=sys.stderr)
        return 2
    failed = False
    for shot in shots:
        other = after / shot.name
        if not other.exists():
            print(f"{shot.name}: missing in {after}")
            failed = True
            continue
        w1, h1, a = read_bmp(shot)
        w2, h2, b = read_bmp(other)
        if (w1, h1) != (w2, h2):
            print(f"{shot.name}: {w1}x{h1} against {w2}x{h2}")
            failed = True
            continue
        masks = [m for m in (clock_box(shot), clock_box(other)) if m]
        differ = 0
        for y in range(h1):
            if a[y] == b[y]:
                continue
            for x in range(w1):
                if a[y][3 * x:3 * x + 3] == b[y][3 * x:3 * x + 3]:
                    continue
                if any(l <= x < r and t <= y < bt for l, t, r, bt in masks):
                    continue
                differ += 1
        left_out = "; the clock label left out" if masks else ""
        if differ:
            print(f"{shot.name}: {differ} pixels differ{left_out}")
            failed = True
        else:
            print(f"{shot.name}: identical, {w1}x{h1}{left_out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
