#!/usr/bin/python3
"""Renders the five Morvane Analog Console background skins.

The skin is drawn at twice the size of the 800 x 400 plug-in window, so all
layout below is in window pixels and scaled by SCALE when rendered. The soft
background (sky, glow, smoke) is computed in floating point with numpy and
dithered once at the end; the crisp vector parts are drawn with cairo.
Text is set from the exact font files given on the command line, glyph by
glyph with the fonts' own kerning, so the result does not depend on
fontconfig or on which other fonts happen to be installed.

Usage: make_skins.py OUT_DIR SERIF_FONT DISPLAY_FONT LABEL_FONT
"""

import os
import sys

import cairo
import numpy as np
from PIL import Image

from background import background, disc_shadow, window_grid
from desk import draw_console
from layout import CENTRE_X, DISCS, SCALE, SKIN_H, SKIN_W, WHITE, rgb
from lettering import Font, draw_text

SKIN_TYPES = {
    "S": 0xFF00BDBD,
    "N": 0xFFD4862B,
    "A": 0xFFDD5267,
    "W": 0xFF4249DD,
    "T": 0xFF9F9F9F,
}


# ---------------------------------------------------------------- foreground

def draw_disc(ctx, cx, cy, diameter, colour):
    r = diameter / 2
    ctx.new_path()
    ctx.arc(cx, cy, r, 0, 2 * np.pi)
    ctx.set_source_rgb(*WHITE)
    ctx.fill()
    ctx.arc(cx, cy, r - 1.0, 0, 2 * np.pi)
    ctx.set_source_rgb(*colour)
    ctx.fill()


def draw_titles(ctx, fonts):
    draw_text(ctx, fonts["display"], "MORVANE", 25, 0.17, 45, WHITE, centre_x=CENTRE_X)
    draw_text(ctx, fonts["label"], "ANALOG CONSOLE", 11, 0.42, 71, WHITE, centre_x=CENTRE_X)
    draw_text(ctx, fonts["serif"], "TESSIVO", 12, 0.55, 31, WHITE, left=16.5)


def draw_type_badge(ctx, fonts, letter, colour):
    """'TYPE' and the letter on a small disc, balancing the maker's name."""
    cx, cy, r = 775.0, 25.0, 9.5
    ctx.arc(cx, cy, r, 0, 2 * np.pi)
    ctx.set_source_rgb(*WHITE)
    ctx.fill()
    ctx.arc(cx, cy, r - 1.0, 0, 2 * np.pi)
    ctx.set_source_rgb(*colour)
    ctx.fill()
    draw_text(ctx, fonts["label"], letter, 10, 0.0, 30, WHITE, centre_x=cx)
    draw_text(ctx, fonts["label"], "TYPE", 8, 0.3, 29, WHITE, right=cx - r - 7)


def draw_captions(ctx, fonts):
    for cx, _, diameter, caption in DISCS:
        large = diameter > 100
        cap, baseline = (12, 255) if large else (8, 368)
        draw_text(ctx, fonts["label"], caption, cap, 0.2 if large else 0.16, baseline, WHITE, centre_x=cx)


def foreground(fonts, letter, disc_colour):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, SKIN_W, SKIN_H)
    ctx = cairo.Context(surface)
    ctx.scale(SCALE, SCALE)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    draw_console(ctx)
    for cx, cy, diameter, _ in DISCS:
        draw_disc(ctx, cx, cy, diameter, disc_colour)
    draw_captions(ctx, fonts)
    draw_titles(ctx, fonts)
    draw_type_badge(ctx, fonts, letter, disc_colour)
    surface.flush()
    bgra = np.ndarray((SKIN_H, SKIN_W, 4), np.uint8, surface.get_data()).astype(np.float32) / 255
    return bgra[..., 2::-1], bgra[..., 3]


# ---------------------------------------------------------------- output

def compose(back, fore_premultiplied, fore_alpha, rng):
    colour = fore_premultiplied + back * (1 - fore_alpha)[..., None]
    # Dither only what the soft background contributes, so flat fills stay exact.
    noise = (rng.random(fore_alpha.shape, np.float32) - rng.random(fore_alpha.shape, np.float32))
    colour = colour * 255 + (noise * (1 - fore_alpha))[..., None]
    rgba = np.empty((SKIN_H, SKIN_W, 4), np.uint8)
    rgba[..., :3] = np.clip(np.rint(colour), 0, 255)
    rgba[..., 3] = 255
    return rgba


def write_png(rgba, path):
    tmp = path + ".tmp"
    Image.fromarray(rgba, "RGBA").save(tmp, format="PNG", optimize=True)
    os.replace(tmp, path)


def main(out_dir, font_paths):
    for path in font_paths.values():
        if not os.path.isfile(path):
            sys.exit(f"make_skins: font file not found: {path}")
    fonts = {role: Font(path) for role, path in font_paths.items()}
    xs, ys = window_grid()
    back = background() * (1 - disc_shadow(xs, ys))[..., None]
    for letter, argb in SKIN_TYPES.items():
        fore, alpha = foreground(fonts, letter, rgb(argb & 0xFFFFFF))
        # The same dither in every skin keeps them identical outside the discs.
        rgba = compose(back, fore, alpha, np.random.default_rng(0xD1CE))
        write_png(rgba, os.path.join(out_dir, f"skin{letter}.png"))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: make_skins.py OUT_DIR SERIF_FONT DISPLAY_FONT LABEL_FONT")
    main(sys.argv[1], dict(zip(("serif", "display", "label"), sys.argv[2:])))
