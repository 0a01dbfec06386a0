"""The console desk drawn in perspective behind the controls."""

import cairo
import numpy as np

from layout import METERS, VU_SCALE, WIN_H, rgb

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


def draw_vu_meter(ctx, meter):
    """A meter's face with its printed scale. The plug-in draws the needle, from the same
    pivot and along the same angles."""
    x0, y0, x1, y1 = meter["face"]
    rounded_rect(ctx, x0, y0, x1, y1, 2.5)
    fill(ctx, PALETTE["face"])
    cx, pivot = meter["pivot"]
    radius = meter["needleLength"] + 2.5
    angles = [np.radians(a) for a in VU_SCALE["angles"]]
    sweep = angles[-1]
    ctx.save()
    rounded_rect(ctx, x0, y0, x1, y1, 2.5)
    ctx.clip()
    # Scale arc with a red zone at the top end.
    ctx.set_line_width(0.9)
    ctx.new_path()
    ctx.arc(cx, pivot, radius - 8, -np.pi / 2 + angles[0], -np.pi / 2 + sweep * 0.45)
    ctx.set_source_rgb(*PALETTE["ink"])
    ctx.stroke()
    ctx.set_line_width(1.8)
    ctx.arc(cx, pivot, radius - 7.55, -np.pi / 2 + sweep * 0.45, -np.pi / 2 + sweep)
    ctx.set_source_rgb(*PALETTE["peak"])
    ctx.stroke()
    for i, angle in enumerate(angles):
        a = -np.pi / 2 + angle
        long = i % 2 == 0
        r0, r1 = radius - 8, radius - (3.5 if long else 5.5)
        ctx.move_to(cx + r0 * np.cos(a), pivot + r0 * np.sin(a))
        ctx.line_to(cx + r1 * np.cos(a), pivot + r1 * np.sin(a))
        ctx.set_line_width(0.7 if long else 0.5)
        ctx.set_source_rgb(*(PALETTE["peak"] if VU_SCALE["marks"][i] > 0 else PALETTE["ink"]))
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
    for meter in METERS:
        draw_vu_meter(ctx, meter)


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
