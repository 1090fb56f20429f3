#!/usr/bin/env python3
"""Copies Wine's own Tahoma (Debian's fonts-wine, LGPL) so that Wine lays text out in it as
Windows does in Tahoma, with the same widths.

Wine's tahoma.ttf and tahomabd.ttf carry no hinting instructions, so FreeType auto-hints them in
Wine's GDI, and the auto-hinter widens each glyph's advance at small sizes: "Время бодрствования:"
at 11 px takes 118 px instead of Windows' 115, and the window's labels cut their last letters.
Their bitmap strikes (8 to 16 px) are wider still, and their gasp table asks for unsmoothed text
below 17 px. The copy has no bitmap strikes, asks for smoothing at every size, and marks itself
as instructed, so that FreeType draws the outlines unhinted with their own (metric-compatible)
advances; its revision is one higher, so that Wine takes it over the original of the same name.

  wine-tahoma.py SOURCE TARGET
"""
import struct
import sys


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def main(source, target):
    with open(source, "rb") as f:
        font = f.read()
    version, count = struct.unpack(">IH", font[:6])
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables[tag] = bytearray(font[offset:offset + length])
    for tag in (b"EBDT", b"EBLC", b"EBSC", b"BDF "):
        tables.pop(tag, None)
    # One range up to the largest size: grid-fitted and smoothed.
    tables[b"gasp"] = bytearray(struct.pack(">HHHH", 0, 1, 0xFFFF, 0x0003))
    # maxSizeOfInstructions 0 is what makes FreeType auto-hint a TrueType font.
    maxp = tables[b"maxp"]
    if struct.unpack(">I", maxp[:4])[0] >= 0x00010000 and len(maxp) >= 28:
        maxp[26:28] = struct.pack(">H", max(1, struct.unpack(">H", maxp[26:28])[0]))
    head = tables[b"head"]
    head[4:8] = struct.pack(">I", struct.unpack(">I", head[4:8])[0] + 0x10000)
    head[8:12] = bytes(4)  # checkSumAdjustment, set once the whole file is known

    tags = sorted(tables)
    power = 1
    while power * 2 <= len(tags):
        power *= 2
    directory = bytearray(struct.pack(">IHHHH", version, len(tags), power * 16,
                                      power.bit_length() - 1, (len(tags) - power) * 16))
    body = bytearray()
    start = 12 + 16 * len(tags)
    head_offset = 0
    for tag in tags:
        data = bytes(tables[tag])
        if tag == b"head":
            head_offset = start + len(body)
        directory += struct.pack(">4sIII", tag, checksum(data), start + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    whole = directory + body
    whole[head_offset + 8:head_offset + 12] = struct.pack(
        ">I", (0xB1B0AFBA - checksum(bytes(whole))) & 0xFFFFFFFF)
    with open(target, "wb") as f:
        f.write(whole)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.rstrip().rsplit("\n", 1)[-1].strip())
    main(sys.argv[1], sys.argv[2])
