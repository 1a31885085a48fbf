#!/usr/bin/env python3
"""Writes the Windows icon (vexor.ico) from the application icon's PNGs.

Every size goes into the .ico as the PNG itself, which Windows Vista and later read; the
PNGs stay the one source of the picture (make_icons.sh draws them). Run again after they change:
    python3 scripts/windows/make_ico.py
"""
import pathlib
import struct
import sys

ICONS = pathlib.Path(__file__).resolve().parents[2] / "src" / "app" / "resources" / "icons"
SIZES = (16, 32, 48, 256)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data: bytes, name: str) -> tuple[int, int]:
    # The IHDR chunk comes first, right after the signature: length, type, width, height.
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit(f"make_ico: {name} is not a PNG")
    return struct.unpack(">II", data[16:24])


def main() -> None:
    images = []
    for size in SIZES:
        path = ICONS / f"vexor-{size}.png"
        data = path.read_bytes()
        if png_size(data, path.name) != (size, size):
            sys.exit(f"make_ico: {path.name} is not {size}x{size}")
        images.append((size, data))

    header = struct.pack("<HHH", 0, 1, len(images))  # reserved, type 1 = icon, count
    offset = len(header) + 16 * len(images)
    entries, payload = b"", b""
    for size, data in images:
        # A width or height of 256 is written as 0; 32 bits per pixel, one plane.
        dim = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(payload))
        payload += data
    (ICONS / "vexor.ico").write_bytes(header + entries + payload)


if __name__ == "__main__":
    main()
