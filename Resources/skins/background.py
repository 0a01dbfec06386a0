"""The soft background: sky, glow and smoke, in floating point."""

import numpy as np
from PIL import Image

from layout import CENTRE_X, CONTROL_AREAS, DISCS, SCALE, SKIN_H, SKIN_W, WIN_H, WIN_W, rgb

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
