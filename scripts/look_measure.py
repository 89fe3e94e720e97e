#!/usr/bin/env python3
"""Image measures for scripts/measure-look.sh, on PNG files the game wrote offscreen.

  look_measure.py framing IMAGE UI_FRACTION   share of key-coloured (magenta) pixels below the UI band,
                                              the empty band under the lowest content row, and the
                                              content's box: its span (width over the screen's, or
                                              height over the area's below the UI, the larger) and
                                              where its middle lies in the area below the UI
  look_measure.py line IMAGE...               contrast of the drag line against the pixels beside it
  look_measure.py banner IMAGE...             contrast of the banner's fill, outline and the scene behind

Contrast is the WCAG ratio (L1 + 0.05) / (L2 + 0.05) of relative luminances. The line and banner
are found by their colours (the scene's own values); each prints the frame with the most of them.
Pixels are read through ImageMagick's convert.
"""
import statistics
import subprocess
import sys

LINE = (0x2B, 0x1E, 0x4A)
BANNER_FILL = (255, 196, 46)
BANNER_OUTLINE = (43, 26, 77)
CONVERT = "/usr/bin/convert"


def read(path):
    size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True, capture_output=True, text=True)
    w, h = (int(v) for v in size.stdout.split())
    raw = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return w, h, raw


def luminance(rgb):
    def lin(c):
        c /= 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = rgb
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def contrast(a, b):
    hi, lo = max(a, b), min(a, b)
    return (hi + 0.05) / (lo + 0.05)


def near(px, colour, tolerance):
    return sum((px[i] - colour[i]) ** 2 for i in range(3)) <= tolerance * tolerance


def mask_of(w, h, raw, colour, tolerance, rows):
    mask = bytearray(w * h)
    for y in range(rows[0], rows[1]):
        base = y * w
        for x in range(w):
            o = (base + x) * 3
            if near(raw[o:o + 3], colour, tolerance):
                mask[base + x] = 1
    return mask


def dilate(mask, w, h, r):
    """Square dilation by r pixels: a horizontal then a vertical running window."""
    tmp = bytearray(w * h)
    for y in range(h):
        row = y * w
        count = sum(mask[row:row + min(r, w)])
        for x in range(w):
            if x + r < w:
                count += mask[row + x + r]
            if x - r - 1 >= 0:
                count -= mask[row + x - r - 1]
            tmp[row + x] = 1 if count else 0
    out = bytearray(w * h)
    for x in range(w):
        count = sum(tmp[y * w + x] for y in range(min(r, h)))
        for y in range(h):
            if y + r < h:
                count += tmp[(y + r) * w + x]
            if y - r - 1 >= 0:
                count -= tmp[(y - r - 1) * w + x]
            out[y * w + x] = 1 if count else 0
    return out


def share_near(path, colour, tolerance, top, bottom):
    """Share of pixels within `tolerance` of `colour` in the rows from top to bottom (fractions),
    counted by ImageMagick, so that frames can be chosen without reading each in Python."""
    hexcolour = "#%02X%02X%02X" % colour
    fuzz = 100.0 * tolerance / (255.0 * 3 ** 0.5)
    size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True, capture_output=True, text=True)
    w, h = (int(v) for v in size.stdout.split())
    y0, y1 = int(h * top), int(h * bottom)
    out = subprocess.run([CONVERT, path, "-crop", f"{w}x{y1 - y0}+0+{y0}", "+repage", "-fuzz", f"{fuzz:.2f}%",
                          "-fill", "#000000", "+opaque", hexcolour, "-fill", "#FFFFFF", "-opaque", hexcolour,
                          "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"],
                         check=True, capture_output=True, text=True)
    return float(out.stdout or 0)


def best_frame(paths, colour, tolerance, top, bottom):
    shares = [(share_near(p, colour, tolerance, top, bottom), p) for p in paths]
    return max(shares) if shares else (0.0, None)


def median_luminance(raw, indices):
    return statistics.median(luminance(raw[i * 3:i * 3 + 3]) for i in indices)


def framing(path, ui_fraction):
    """Four figures of the level's first frame: the share of the area below the UI band that its
    content covers; the empty band at the bottom: the rows under the lowest row holding content
    (at least 0.5 % of the width), as a share of the screen height; and the box around those rows'
    content: its span, the larger of its width over the screen's and its height over the area's
    below the UI (a landscape screen is filled in height, a portrait one in width), and the height
    of its middle within the area below the UI (0 at the UI's edge, 1 at the bottom)."""
    w, h, raw = read(path)
    top = int(round(h * ui_fraction))
    keyed = 0
    lowest = highest = None
    left, right = w, -1
    for y in range(top, h):
        row = 0
        first = last = None
        for x in range(w):
            o = (y * w + x) * 3
            r, g, b = raw[o], raw[o + 1], raw[o + 2]
            # The key is magenta; blended edges count when mostly magenta.
            if r > 180 and b > 180 and g < 90:
                row += 1
                last = x
                if first is None:
                    first = x
        keyed += row
        if row >= 0.005 * w:
            lowest = y
            if highest is None:
                highest = y
            left, right = min(left, first), max(right, last)
    band = 1.0 if lowest is None else (h - 1 - lowest) / float(h)
    span = 0.0 if lowest is None else max((right - left + 1) / float(w), (lowest - highest + 1) / float(h - top))
    middle = 1.0 if lowest is None else ((highest + lowest) / 2.0 - top) / float(h - top)
    print(f"{keyed / float(w * (h - top)):.4f} {band:.4f} {span:.4f} {middle:.4f}")


def line(paths):
    best = None
    _, chosen = best_frame(paths, LINE, 60, 0.15, 1.0)
    for path in [chosen] if chosen else []:
        w, h, raw = read(path)
        # Below the UI band, where the drag happens.
        m = mask_of(w, h, raw, LINE, 60, (int(h * 0.15), h))
        count = sum(m)
        if count < 20 or (best and count <= best[0]):
            continue
        ring = dilate(m, w, h, 4)
        inner = dilate(m, w, h, 1)
        beside = [i for i in range(w * h) if ring[i] and not inner[i]]
        on = [i for i in range(w * h) if m[i]]
        best = (count, path, contrast(median_luminance(raw, on), median_luminance(raw, beside)))
    if not best:
        print("none")
        return
    print(f"{best[2]:.2f} {best[0]} {best[1]}")


def banner(paths):
    best = None
    _, chosen = best_frame(paths, BANNER_OUTLINE, 40, 0.12, 0.45)
    for path in [chosen] if chosen else []:
        w, h, raw = read(path)
        # The banner's band, above the play area.
        rows = (int(h * 0.12), int(h * 0.45))
        fill = mask_of(w, h, raw, BANNER_FILL, 40, rows)
        outline = mask_of(w, h, raw, BANNER_OUTLINE, 40, rows)
        # Fill pixels count only inside the outline, so yellow props and confetti stay out.
        near_outline = dilate(outline, w, h, 6)
        fill = bytearray(1 if fill[i] and near_outline[i] else 0 for i in range(w * h))
        count = sum(fill)
        if count < 200 or (best and count <= best[0]):
            continue
        both = bytearray(1 if fill[i] or outline[i] else 0 for i in range(w * h))
        outer = dilate(both, w, h, 6)
        inner = dilate(both, w, h, 3)
        behind = [i for i in range(w * h) if outer[i] and not inner[i]]
        f = median_luminance(raw, [i for i in range(w * h) if fill[i]])
        o = median_luminance(raw, [i for i in range(w * h) if outline[i]])
        s = median_luminance(raw, behind)
        best = (count, path, contrast(f, o), contrast(o, s), contrast(f, s))
    if not best:
        print("none")
        return
    print(f"{best[2]:.2f} {best[3]:.2f} {best[4]:.2f} {best[0]} {best[1]}")


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    kind = sys.argv[1]
    if kind == "framing":
        framing(sys.argv[2], float(sys.argv[3]))
    elif kind == "line":
        line(sys.argv[2:])
    elif kind == "banner":
        banner(sys.argv[2:])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
