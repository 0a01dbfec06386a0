"""The window's layout in window pixels, shared with the editor through
window-layout.json, and the colours every part of the skin uses."""

import json
import os

SCALE = 2

# The window's layout, shared with the editor.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window-layout.json")) as f:
    LAYOUT = json.load(f)

WIN_W, WIN_H = LAYOUT["width"], LAYOUT["height"]
SKIN_W, SKIN_H = WIN_W * SCALE, WIN_H * SCALE

# (centre x, centre y, diameter, caption) in window pixels.
DISCS = [(*c["disc"]["centre"], c["disc"]["diameter"], c["disc"]["caption"])
         for c in LAYOUT["controls"] if "disc" in c]

# Areas the plug-in paints its own controls on: (x0, y0, x1, y1).
CONTROL_AREAS = [tuple(c["calmArea"]) for c in LAYOUT["controls"]]

# The VU meters' faces, needle pivots and lengths, and their shared scale.
METERS = LAYOUT["meters"]
VU_SCALE = LAYOUT["vuScale"]

CENTRE_X = 400.0
WHITE = (1.0, 1.0, 1.0)


def rgb(hex_value):
    return tuple(((hex_value >> shift) & 0xFF) / 255.0 for shift in (16, 8, 0))
