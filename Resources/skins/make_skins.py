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

import json
import os
import sys

import cairo
import numpy as np
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont
from PIL import Image

SCALE = 2

# The window's layout, shared with the editor.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window-layout.json")) as f:
    LAYOUT = json.load(f)

WIN_W, WIN_H = LAYOUT["width"], LAYOUT["height"]
SKIN_W, SKIN_H = WIN_W * SCALE, WIN_H * SCALE

SKIN_TYPES = {
    "S": 0xFF00BDBD,
    "N": 0xFFD4862B,
    "A": 0xFFDD5267,
    "W": 0xFF4249DD,
    "T": 0xFF9F9F9F,
}

# (centre x, centre y, diameter, caption) in window pixels.
DISCS = [(*c["disc"]["centre"], c["disc"]["diameter"], c["disc"]["caption"])
         for c in LAYOUT["controls"] if "disc" in c]

# Areas the plug-in paints its own controls on: (x0, y0, x1, y1).
CONTROL_AREAS = [tuple(c["calmArea"]) for c in LAYOUT["controls"]]

CENTRE_X = 400.0
WHITE = (1.0, 1.0, 1.0)


def rgb(hex_value):
    return tuple(((hex_value >> shift) & 0xFF) / 255.0 for shift in (16, 8, 0))


# ---------------------------------------------------------------- text

class _CairoPen(BasePen):
    def __init__(self, ctx):
        super().__init__(None)
        self.ctx = ctx

    def _moveTo(self, p):
        self.ctx.move_to(*p)

    def _lineTo(self, p):
        self.ctx.line_to(*p)

    def _curveToOne(self, p1, p2, p3):
        self.ctx.curve_to(*p1, *p2, *p3)

    def _closePath(self):
        self.ctx.close_path()


class Font:
    def __init__(self, path):
        self.tt = TTFont(path)
        self.glyphs = self.tt.getGlyphSet()
        self.cmap = self.tt.getBestCmap()
        self.cap_height = self.tt["OS/2"].sCapHeight
        self.pair_tables = self._kerning_subtables()

    def _kerning_subtables(self):
        if "GPOS" not in self.tt:
            return []
        gpos = self.tt["GPOS"].table
        indices = sorted({i for rec in gpos.FeatureList.FeatureRecord
                          if rec.FeatureTag == "kern"
                          for i in rec.Feature.LookupListIndex})
        lookups = []
        for index in indices:
            lookup = gpos.LookupList.Lookup[index]
            subtables = [st.ExtSubTable if lookup.LookupType == 9 else st
                         for st in lookup.SubTable]
            lookups.append([st for st in subtables if st.LookupType == 2])
        return lookups

    def kerning(self, left, right):
        total = 0
        for subtables in self.pair_tables:
            for st in subtables:
                if left not in st.Coverage.glyphs:
                    continue
                total += self._pair_value(st, left, right)
                break
        return total

    @staticmethod
    def _pair_value(st, left, right):
        if st.Format == 1:
            pair_set = st.PairSet[st.Coverage.glyphs.index(left)]
            for record in pair_set.PairValueRecord:
                if record.SecondGlyph == right:
                    return getattr(record.Value1, "XAdvance", 0) or 0
            return 0
        first = st.ClassDef1.classDefs.get(left, 0)
        second = st.ClassDef2.classDefs.get(right, 0)
        value = st.Class1Record[first].Class2Record[second].Value1
        return getattr(value, "XAdvance", 0) or 0

    def glyph_name(self, char):
        return self.cmap[ord(char)]


def text_path(ctx, font, text, cap_px, tracking, x, baseline):
    """Appends the outline of text to the path; tracking is in cap heights."""
    scale = cap_px / font.cap_height
    pen = _CairoPen(ctx)
    names = [font.glyph_name(c) for c in text]
    pen_x = 0.0
    for i, name in enumerate(names):
        if i:
            pen_x += font.kerning(names[i - 1], name) + tracking * font.cap_height
        ctx.save()
        ctx.translate(x + pen_x * scale, baseline)
        ctx.scale(scale, -scale)
        font.glyphs[name].draw(pen)
        ctx.restore()
        pen_x += font.glyphs[name].width


def draw_text(ctx, font, text, cap_px, tracking, baseline, colour,
              centre_x=None, left=None, right=None):
    """Fills text whose ink is centred on centre_x, or starts at left, or ends at right."""
    ctx.new_path()
    text_path(ctx, font, text, cap_px, tracking, 0.0, baseline)
    x0, _, x1, _ = ctx.fill_extents()
    ctx.new_path()
    if centre_x is not None:
        shift = centre_x - (x0 + x1) / 2
    elif left is not None:
        shift = left - x0
    else:
        shift = right - x1
    text_path(ctx, font, text, cap_px, tracking, shift, baseline)
    ctx.set_source_rgb(*colour)
    ctx.fill()


# ---------------------------------------------------------------- soft background

def window_grid():
    ys, xs = np.mgrid[0:SKIN_H, 0:SKIN_W].astype(np.float32)
    return (xs + 0.5) / SCALE, (ys + 0.5) / SCALE


def smoothstep(e0, e1, v):
    t = np.clip((v - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def box_blur(a, radius):
    """Three box passes per axis: a cheap, smooth approximation of a gaussian."""
    for axis in (0, 1):
        for _ in range(3):
            pad = [(0, 0), (0, 0)]
            pad[axis] = (radius + 1, radius)
            c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis, dtype=np.float64)
            hi = np.take(c, np.arange(2 * radius + 1, c.shape[axis]), axis=axis)
            lo = np.take(c, np.arange(0, c.shape[axis] - 2 * radius - 1), axis=axis)
            a = ((hi - lo) / (2 * radius + 1)).astype(np.float32)
    return a


def value_noise(rng, cells_x, cells_y):
    """Smooth noise in [0, 1] over the skin, with about cells_x x cells_y features."""
    grid = rng.random((cells_y + 3, cells_x + 3)).astype(np.float32)
    img = Image.fromarray(grid, mode="F")
    big_w = SKIN_W * (cells_x + 3) // cells_x
    big_h = SKIN_H * (cells_y + 3) // cells_y
    big = np.asarray(img.resize((big_w, big_h), Image.BICUBIC))
    oy, ox = (big_h - SKIN_H) // 2, (big_w - SKIN_W) // 2
    return np.clip(big[oy:oy + SKIN_H, ox:ox + SKIN_W], 0.0, 1.0)


def fbm(rng, cells_x, cells_y, octaves):
    total = np.zeros((SKIN_H, SKIN_W), np.float32)
    amplitude, norm = 1.0, 0.0
    for o in range(octaves):
        total += amplitude * value_noise(rng, cells_x * 2 ** o, cells_y * 2 ** o)
        norm += amplitude
        amplitude *= 0.5
    return total / norm


def sample(field, xs, ys):
    """Bilinear read of a skin-sized field at window coordinates."""
    fx = np.clip(xs * SCALE - 0.5, 0, SKIN_W - 1.001)
    fy = np.clip(ys * SCALE - 0.5, 0, SKIN_H - 1.001)
    ix, iy = fx.astype(np.int32), fy.astype(np.int32)
    tx, ty = fx - ix, fy - iy
    top = field[iy, ix] * (1 - tx) + field[iy, ix + 1] * tx
    bottom = field[iy + 1, ix] * (1 - tx) + field[iy + 1, ix + 1] * tx
    return top * (1 - ty) + bottom * ty


def mix(a, b, t):
    return a + (b - a) * t[..., None]


def sky(xs, ys):
    top, middle, bottom = (np.array(rgb(c), np.float32) for c in (0x0F97E6, 0x13A4F1, 0x27B1F3))
    t = ys / WIN_H
    colour = np.where((t < 0.5)[..., None],
                      mix(top, middle, smoothstep(0, 0.5, t)),
                      mix(middle, bottom, smoothstep(0.5, 1.0, t)))
    # A gentle fall-off towards the corners keeps the eye in the middle.
    d = np.hypot((xs - CENTRE_X) / 520, (ys - 220) / 330)
    return colour * (1 - 0.10 * smoothstep(0.6, 1.25, d))[..., None]


def glow(colour, xs, ys):
    """Light behind the console illustration, strongest just above the desk."""
    d = np.hypot((xs - 397.5) / 150, (ys - 268) / 118)
    core = np.exp(-d * d * 1.4) * 0.62 + np.exp(-d * d * 0.35) * 0.16
    pale = np.array(rgb(0xD8F3FF), np.float32)
    return mix(colour, pale, core)


def control_calm(xs, ys, feather):
    """1 inside the control areas, fading out over feather window pixels."""
    calm = np.zeros_like(xs)
    for x0, y0, x1, y1 in CONTROL_AREAS:
        inside = (smoothstep(x0 - feather, x0, xs) * smoothstep(-x1 - feather, -x1, -xs) *
                  smoothstep(y0 - feather, y0, ys) * smoothstep(-y1 - feather, -y1, -ys))
        calm = np.maximum(calm, inside)
    return calm


# Smoke plumes: (side, start y, rise, reach, width, colour, opacity, phase).
# Each drifts in from its edge, rising and thinning as it goes.
PLUMES = [
    ("left", 60, 30, 120, 40, 0xF25A94, 0.70, 5.2),
    ("left", 175, 100, 170, 52, 0xFF7AB9, 0.92, 0.4),
    ("left", 265, 60, 135, 34, 0xEE3550, 0.95, 2.1),
    ("left", 415, 95, 190, 50, 0xFF9433, 0.95, 4.0),
    ("right", 130, 90, 160, 48, 0x2D44E6, 0.92, 1.3),
    ("right", 245, 40, 115, 30, 0x22B7C9, 0.75, 5.9),
    ("right", 345, 120, 170, 50, 0x1CC98A, 0.92, 3.3),
    ("right", 430, 60, 140, 40, 0x3047E4, 0.88, 0.2),
]


class SmokeField:
    """Shared turbulence, so all plumes curl the same way."""

    def __init__(self, rng, xs, ys):
        self.xs, self.ys = xs, ys
        self.warp_x = (fbm(rng, 6, 3, 4) - 0.5) * 46
        self.warp_y = (fbm(rng, 6, 3, 4) - 0.5) * 58
        self.texture = fbm(rng, 7, 4, 4)
        self.wisps = 1 - np.abs(2 * fbm(rng, 7, 4, 3) - 1)

    def plume(self, side, y0, rise, reach, width, phase):
        edge = self.xs if side == "left" else WIN_W - self.xs
        e = np.clip(edge + self.warp_x * (0.4 + edge / reach), 0, None)
        t = e / reach
        centre = y0 - rise * t + 16 * np.sin(e / 48 + phase) * np.clip(t, 0, 1)
        spread = width * (0.75 + 0.7 * t)
        d = (self.ys + self.warp_y * (0.5 + t) - centre) / spread
        body = np.exp(-d * d) * np.exp(-1.2 * t * t)
        grain = smoothstep(0.25, 0.75, self.texture)
        strands = smoothstep(0.82, 0.98, self.wisps) * np.exp(-d * d * 0.35)
        return np.clip(body * (0.78 + 0.3 * grain) + strands * 0.3 * np.exp(-t * t), 0, 1)


def add_smoke(colour, rng, xs, ys, calm):
    field = SmokeField(rng, xs, ys)
    white = np.ones(3, np.float32)
    for side, y0, rise, reach, width, tint, opacity, phase in PLUMES:
        density = field.plume(side, y0, rise, reach, width, phase)
        # Over the controls only the broad, quiet shape of the smoke remains.
        quiet = box_blur(density, 20) * 0.5
        density = density * (1 - calm) + quiet * calm
        # Lit from above: the upper edge of each plume catches a little light.
        above = np.vstack([np.repeat(density[:1], 8, axis=0), density[:-8]])
        lit = np.clip(density - above, 0, 1) * (1 - calm)
        shade = mix(np.array(rgb(tint), np.float32), white, np.clip(lit * 0.9, 0, 0.3))
        colour = mix(colour, shade, density * opacity)
    return colour


def background():
    rng = np.random.default_rng(0x5EED)
    xs, ys = window_grid()
    colour = glow(sky(xs, ys), xs, ys)
    return add_smoke(colour, rng, xs, ys, control_calm(xs, ys, 14))


def disc_shadow(xs, ys):
    """Soft shade cast just below each disc by the light above."""
    shade = np.zeros_like(xs)
    for cx, cy, diameter, _ in DISCS:
        r = diameter / 2
        d = np.hypot(xs - cx - 0.6, ys - cy - 3.2) - r
        shade = np.maximum(shade, (1 - smoothstep(-2.0, 5.5 + r * 0.03, d)) * 0.22)
    return shade


# ---------------------------------------------------------------- illustration

def homography(src, dst):
    rows, rhs = [], []
    for (u, v), (x, y) in zip(src, dst):
        rows.append([u, v, 1, 0, 0, 0, -u * x, -v * x])
        rows.append([0, 0, 0, u, v, 1, -u * y, -v * y])
        rhs += [x, y]
    h = np.linalg.solve(np.array(rows, float), np.array(rhs, float))
    return np.append(h, 1.0).reshape(3, 3)


class DeskPlane:
    """Maps flat desk coordinates (u across, v towards the viewer) to the window."""

    def __init__(self, width, depth, corners):
        self.width, self.depth = width, depth
        self.h = homography([(0, 0), (width, 0), (0, depth), (width, depth)], corners)

    def point(self, u, v):
        x, y, w = self.h @ (u, v, 1.0)
        return x / w, y / w

    def polygon(self, ctx, pts):
        """Straight lines stay straight in perspective, so mapping the corners is enough."""
        ctx.new_sub_path()
        for u, v in pts:
            ctx.line_to(*self.point(u, v))
        ctx.close_path()

    def rounded_rect(self, ctx, u0, v0, u1, v1, r):
        ctx.new_sub_path()
        n = 6
        corners = [(u1 - r, v0 + r, -90), (u1 - r, v1 - r, 0),
                   (u0 + r, v1 - r, 90), (u0 + r, v0 + r, 180)]
        first = True
        for cu, cv, start in corners:
            for s in range(n + 1):
                a = np.radians(start + 90 * s / n)
                x, y = self.point(cu + r * np.cos(a), cv + r * np.sin(a))
                (ctx.move_to if first else ctx.line_to)(x, y)
                first = False
        ctx.close_path()

    def ellipse(self, ctx, u, v, r):
        """A circle on the desk, drawn as its locally exact projected ellipse."""
        x, y = self.point(u, v)
        eps = 1e-3
        xu, yu = self.point(u + eps, v)
        xv, yv = self.point(u, v + eps)
        m = cairo.Matrix((xu - x) / eps, (yu - y) / eps, (xv - x) / eps, (yv - y) / eps, x, y)
        ctx.save()
        ctx.transform(m)
        ctx.new_sub_path()
        ctx.arc(0, 0, r, 0, 2 * np.pi)
        ctx.restore()


PALETTE = {
    "desk": rgb(0x1A5C99),
    "desk_lip": rgb(0x2C78B8),
    "cheek_inner": rgb(0x0F3F6C),
    "strip_gap": rgb(0x134C81),
    "slot": rgb(0x0B2E51),
    "armrest": rgb(0x103F6C),
    "armrest_top": rgb(0x3584C2),
    "front": rgb(0x0C3259),
    "bridge": rgb(0x0F4677),
    "bridge_top": rgb(0x2E77B6),
    "face": rgb(0xF3EEE0),
    "ink": rgb(0x23313F),
    "peak": rgb(0xD95A4E),
    "cap": rgb(0xE3F1FB),
    "cap_shade": rgb(0x9CC3E0),
    "pointer": rgb(0x14456F),
    "led": rgb(0x7FE6B0),
    "shadow": (0.02, 0.12, 0.24),
}


def fill(ctx, colour, alpha=1.0):
    ctx.set_source_rgba(*colour, alpha)
    ctx.fill()


def rounded_rect(ctx, x0, y0, x1, y1, r):
    ctx.new_sub_path()
    ctx.arc(x1 - r, y0 + r, r, -np.pi / 2, 0)
    ctx.arc(x1 - r, y1 - r, r, 0, np.pi / 2)
    ctx.arc(x0 + r, y1 - r, r, np.pi / 2, np.pi)
    ctx.arc(x0 + r, y0 + r, r, np.pi, 1.5 * np.pi)
    ctx.close_path()


def draw_vu_meter(ctx, x0, y0, x1, y1, level):
    rounded_rect(ctx, x0, y0, x1, y1, 2.5)
    fill(ctx, PALETTE["face"])
    cx, pivot = (x0 + x1) / 2, y1 + 9
    radius = y1 - y0 + 1
    sweep = np.radians(46)
    ctx.save()
    rounded_rect(ctx, x0, y0, x1, y1, 2.5)
    ctx.clip()
    # Scale arc with a red zone at the top end.
    ctx.set_line_width(0.9)
    ctx.new_path()
    ctx.arc(cx, pivot, radius - 8, -np.pi / 2 - sweep, -np.pi / 2 + sweep * 0.45)
    ctx.set_source_rgb(*PALETTE["ink"])
    ctx.stroke()
    ctx.set_line_width(1.8)
    ctx.arc(cx, pivot, radius - 7.55, -np.pi / 2 + sweep * 0.45, -np.pi / 2 + sweep)
    ctx.set_source_rgb(*PALETTE["peak"])
    ctx.stroke()
    for i in range(11):
        a = -np.pi / 2 - sweep + 2 * sweep * i / 10
        long = i % 2 == 0
        r0, r1 = radius - 8, radius - (3.5 if long else 5.5)
        ctx.move_to(cx + r0 * np.cos(a), pivot + r0 * np.sin(a))
        ctx.line_to(cx + r1 * np.cos(a), pivot + r1 * np.sin(a))
        ctx.set_line_width(0.7 if long else 0.5)
        ctx.set_source_rgb(*(PALETTE["peak"] if i > 7 else PALETTE["ink"]))
        ctx.stroke()
    a = -np.pi / 2 - sweep + 2 * sweep * level
    ctx.move_to(cx, pivot)
    ctx.line_to(cx + (radius - 2.5) * np.cos(a), pivot + (radius - 2.5) * np.sin(a))
    ctx.set_line_width(0.75)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgb(*PALETTE["ink"])
    ctx.stroke()
    ctx.arc(cx, y1 + 0.5, 5.0, np.pi, 2 * np.pi)
    fill(ctx, PALETTE["bridge"])
    ctx.restore()
    # The face sits recessed: the bezel casts a thin shade on its top edge.
    ctx.save()
    rounded_rect(ctx, x0, y0, x1, y1, 2.5)
    ctx.clip()
    ctx.rectangle(x0, y0, x1 - x0, 1.6)
    fill(ctx, PALETTE["shadow"], 0.18)
    ctx.restore()


def draw_meter_bridge(ctx):
    x0, x1, y0, y1 = 303.0, 492.0, 170.0, 224.0
    rounded_rect(ctx, x0, y0 + 3, x1, y1, 4)
    fill(ctx, PALETTE["bridge"])
    # Top face, seen from slightly above and lit from above.
    rounded_rect(ctx, x0, y0, x1, y0 + 6, 3)
    fill(ctx, PALETTE["bridge_top"])
    ctx.rectangle(x0, y0 + 5, x1 - x0, 1.0)
    fill(ctx, PALETTE["bridge"])
    draw_vu_meter(ctx, 313, 181, 393, 215, 0.58)
    draw_vu_meter(ctx, 402, 181, 482, 215, 0.66)


def draw_strip(ctx, plane, u, fader_pos, knob_angles, led_on):
    """One channel: signal LED, three knobs and a fader, drawn on the desk plane."""
    plane.rounded_rect(ctx, u + 0.08, 0.18, u + 0.92, plane.depth - 0.2, 0.12)
    fill(ctx, PALETTE["strip_gap"], 0.55)
    plane.ellipse(ctx, u + 0.5, 0.48, 0.085)
    fill(ctx, PALETTE["led"] if led_on else PALETTE["slot"], 1.0 if led_on else 0.8)
    for row, angle in enumerate(knob_angles):
        v = 1.05 + row * 0.78
        plane.ellipse(ctx, u + 0.5 + 0.02, v + 0.07, 0.26)
        fill(ctx, PALETTE["shadow"], 0.35)
        plane.ellipse(ctx, u + 0.5, v, 0.26)
        fill(ctx, PALETTE["cap_shade"])
        plane.ellipse(ctx, u + 0.5, v - 0.03, 0.22)
        fill(ctx, PALETTE["cap"])
        a = np.radians(angle - 90)
        x0, y0 = plane.point(u + 0.5 + 0.05 * np.cos(a), v - 0.03 + 0.05 * np.sin(a))
        x1, y1 = plane.point(u + 0.5 + 0.19 * np.cos(a), v - 0.03 + 0.19 * np.sin(a))
        ctx.move_to(x0, y0)
        ctx.line_to(x1, y1)
        ctx.set_line_width(0.85)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_source_rgb(*PALETTE["pointer"])
        ctx.stroke()
    slot_top, slot_bottom = 3.55, plane.depth - 0.55
    plane.rounded_rect(ctx, u + 0.44, slot_top, u + 0.56, slot_bottom, 0.06)
    fill(ctx, PALETTE["slot"])
    v = slot_top + 0.35 + (slot_bottom - slot_top - 0.7) * (1 - fader_pos)
    plane.rounded_rect(ctx, u + 0.22, v - 0.05, u + 0.78, v + 0.45, 0.08)
    fill(ctx, PALETTE["shadow"], 0.35)
    plane.rounded_rect(ctx, u + 0.24, v - 0.26, u + 0.76, v + 0.26, 0.08)
    fill(ctx, PALETTE["cap_shade"])
    plane.rounded_rect(ctx, u + 0.24, v - 0.26, u + 0.76, v + 0.16, 0.08)
    fill(ctx, PALETTE["cap"])
    plane.polygon(ctx, [(u + 0.26, v - 0.03), (u + 0.74, v - 0.03),
                         (u + 0.74, v + 0.03), (u + 0.26, v + 0.03)])
    fill(ctx, PALETTE["pointer"])


def draw_end_cheeks(ctx, plane):
    """Raised side rails: a lit top face and a shaded inner face on each side."""
    n, d = plane.width, plane.depth
    for top, inner in (((-0.55, -0.14), (-0.14, 0.0)), ((n + 0.14, n + 0.55), (n, n + 0.14))):
        plane.polygon(ctx, [(inner[0], -0.1), (inner[1], -0.1), (inner[1], d), (inner[0], d)])
        fill(ctx, PALETTE["cheek_inner"])
        plane.polygon(ctx, [(top[0], -0.25), (top[1], -0.25), (top[1], d), (top[0], d)])
        fill(ctx, PALETTE["desk_lip"])


def draw_console(ctx):
    draw_meter_bridge(ctx)
    strips = 8
    depth = 7.4
    plane = DeskPlane(strips, depth, [(305.0, 228.0), (490.0, 228.0), (283.0, 364.0), (512.0, 364.0)])
    # Desk surface with a lighter back lip where it meets the bridge.
    plane.polygon(ctx, [(0, 0), (strips, 0), (strips, depth), (0, depth)])
    fill(ctx, PALETTE["desk"])
    plane.polygon(ctx, [(0, 0), (strips, 0), (strips, 0.12), (0, 0.12)])
    fill(ctx, PALETTE["desk_lip"])
    faders = [0.62, 0.48, 0.7, 0.55, 0.4, 0.66, 0.52, 0.74]
    knobs = [(-60, 30, 100), (40, -20, -110), (-120, 60, 10), (0, -80, 130),
             (90, 15, -40), (-30, 110, 60), (70, -50, -10), (-100, 0, 80)]
    for i in range(strips):
        draw_strip(ctx, plane, float(i), faders[i], knobs[i], i % 3 != 2)
    # The bridge shades the back of the desk.
    grad = cairo.LinearGradient(0, 228, 0, 240)
    grad.add_color_stop_rgba(0, *PALETTE["shadow"], 0.35)
    grad.add_color_stop_rgba(1, *PALETTE["shadow"], 0.0)
    plane.polygon(ctx, [(0, 0), (strips, 0), (strips, 1.0), (0, 1.0)])
    ctx.set_source(grad)
    ctx.fill()
    draw_end_cheeks(ctx, plane)
    # Padded armrest across the front, then the desk front running out of frame.
    rounded_rect(ctx, 267.0, 362.0, 528.0, 381.0, 7.0)
    fill(ctx, PALETTE["armrest"])
    rounded_rect(ctx, 267.0, 362.0, 528.0, 369.0, 3.5)
    fill(ctx, PALETTE["armrest_top"])
    rounded_rect(ctx, 267.0, 364.5, 528.0, 381.0, 6.0)
    fill(ctx, PALETTE["armrest"])
    ctx.rectangle(272.0, 381.0, 251.0, WIN_H - 381.0)
    fill(ctx, PALETTE["front"])
    ctx.rectangle(272.0, 381.0, 251.0, 3.0)
    fill(ctx, PALETTE["shadow"], 0.45)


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
