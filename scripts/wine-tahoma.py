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
Wine's tahomabd.ttf has bold advances but regular-weight outlines: with --bold the copy's
outlines are made bold within those advances (each contour moved outwards, as FreeType emboldens).

  wine-tahoma.py [--bold] SOURCE TARGET
"""
import math
import struct
import sys

# How far --bold moves each outline outwards, in font units (1/2048 em in Wine's Tahoma): stems
# come out about as wide as those of Windows' Tahoma Bold.
BOLD_STRENGTH = 70


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def parse_simple(g):
    nc = struct.unpack('>h', g[:2])[0]
    p = 10
    ends = list(struct.unpack('>%dH' % nc, g[p:p+2*nc])); p += 2*nc
    il = struct.unpack('>H', g[p:p+2])[0]; p += 2
    instr = g[p:p+il]; p += il
    npts = ends[-1] + 1 if nc else 0
    flags = []
    while len(flags) < npts:
        f = g[p]; p += 1
        flags.append(f)
        if f & 8:
            r = g[p]; p += 1
            flags.extend([f] * r)
    xs = []; v = 0
    for f in flags:
        if f & 2:
            dx = g[p]; p += 1
            v += dx if f & 16 else -dx
        elif not (f & 16):
            v += struct.unpack('>h', g[p:p+2])[0]; p += 2
        xs.append(v)
    ys = []; v = 0
    for f in flags:
        if f & 4:
            dy = g[p]; p += 1
            v += dy if f & 32 else -dy
        elif not (f & 32):
            v += struct.unpack('>h', g[p:p+2])[0]; p += 2
        ys.append(v)
    return ends, instr, [f & 1 for f in flags], xs, ys

def area(xs, ys, idx):
    return sum(xs[idx[k-1]]*ys[i] - xs[i]*ys[idx[k-1]] for k, i in enumerate(idx)) / 2

def embolden(ends, xs, ys, s):
    nx, ny = list(xs), list(ys)
    # The glyph's own orientation: its largest contour is an outer one, clockwise in TrueType.
    contours = []; start = 0
    for end in ends:
        contours.append(list(range(start, end + 1))); start = end + 1
    largest = max(contours, key=lambda idx: abs(area(xs, ys, idx)))
    if area(xs, ys, largest) > 0:
        s = -s
    start = 0
    for end in ends:
        idx = list(range(start, end + 1)); n = len(idx)
        for k, i in enumerate(idx):
            pi, ni = idx[k-1], idx[(k+1) % n]
            ax, ay = xs[i]-xs[pi], ys[i]-ys[pi]
            bx, by = xs[ni]-xs[i], ys[ni]-ys[i]
            la, lb = math.hypot(ax, ay), math.hypot(bx, by)
            if la == 0 or lb == 0:
                continue
            # outward (left) normals of clockwise contours, y up
            n1 = (-ay/la, ax/la); n2 = (-by/lb, bx/lb)
            dot = n1[0]*n2[0] + n1[1]*n2[1]
            if dot < -0.9:
                continue
            f = s / (1 + dot)
            nx[i] = round(xs[i] + f*(n1[0]+n2[0])); ny[i] = round(ys[i] + f*(n1[1]+n2[1]))
        start = end + 1
    return nx, ny

def encode_simple(ends, instr, oncurve, xs, ys):
    out = bytearray(struct.pack('>hhhhh', len(ends), min(xs), min(ys), max(xs), max(ys)))
    out += struct.pack('>%dH' % len(ends), *ends)
    out += struct.pack('>H', len(instr)) + instr
    out += bytes(oncurve)
    px = 0
    for x in xs: out += struct.pack('>h', x - px); px = x
    py = 0
    for y in ys: out += struct.pack('>h', y - py); py = y
    return out

def embolden_font(tables, strength):
    """Simple glyphs emboldened; composites follow their parts; advances stay."""
    head = tables[b'head']; loc_long = struct.unpack('>h', head[50:52])[0] == 1
    n = struct.unpack('>H', tables[b'maxp'][4:6])[0]
    loca = tables[b'loca']
    offs = (struct.unpack('>%dI' % (n+1), loca[:4*(n+1)]) if loc_long else
            [o*2 for o in struct.unpack('>%dH' % (n+1), loca[:2*(n+1)])])
    glyf = tables[b'glyf']
    nhm = struct.unpack('>H', tables[b'hhea'][34:36])[0]
    hmtx = tables[b'hmtx']
    newg = bytearray(); newoffs = []
    for gi in range(n):
        g = bytes(glyf[offs[gi]:offs[gi+1]])
        newoffs.append(len(newg))
        if len(g) >= 10 and struct.unpack('>h', g[:2])[0] > 0:
            ends, instr, on, xs, ys = parse_simple(g)
            xs, ys = embolden(ends, xs, ys, strength)
            g = bytes(encode_simple(ends, instr, on, xs, ys))
            if gi < nhm:
                hmtx[4*gi+2:4*gi+4] = struct.pack('>h', min(xs))
        newg += g + b'\0' * (-len(g) % 4)
    newoffs.append(len(newg))
    tables[b'glyf'] = newg
    tables[b'loca'] = bytearray(struct.pack('>%dI' % (n+1), *newoffs))
    head[50:52] = struct.pack('>h', 1)


def main(source, target, bold=False):
    with open(source, "rb") as f:
        font = f.read()
    version, count = struct.unpack(">IH", font[:6])
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables[tag] = bytearray(font[offset:offset + length])
    for tag in (b"EBDT", b"EBLC", b"EBSC", b"BDF "):
        tables.pop(tag, None)
    if bold:
        embolden_font(tables, BOLD_STRENGTH)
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
    args = sys.argv[1:]
    bold = args[:1] == ["--bold"]
    if bold:
        args = args[1:]
    if len(args) != 2:
        sys.exit("usage: " + __doc__.rstrip().rsplit("\n", 1)[-1].strip())
    main(args[0], args[1], bold)
