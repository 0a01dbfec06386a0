"""Text set glyph by glyph from a font file, with the font's own kerning."""

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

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
