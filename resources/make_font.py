#!/usr/bin/env python3
"""Makes the editor's typeface: Nunito Sans, condensed bold, as a static TrueType font.

Usage: make_font.py VARIABLE_FONT.woff2 OUTPUT.ttf

The variable font's axes are pinned at the instance below; the names are set
so that the face identifies itself as "Nunito Sans" "Condensed Bold".
"""

import os
import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

AXES = {"wght": 700, "wdth": 75, "opsz": 12, "YTLC": 500}

FAMILY = "Nunito Sans"
STYLE = "Condensed Bold"
NAMES = {
    1: FAMILY + " Condensed",          # legacy family: bold is its style-linked member
    2: "Bold",
    4: FAMILY + " " + STYLE,
    6: "NunitoSansCondensed-Bold",
    16: FAMILY,
    17: STYLE,
}
WIDTH_CLASS_CONDENSED = 3      # OS/2 usWidthClass for 75 % width
FS_SELECTION_BOLD = 1 << 5
FS_SELECTION_REGULAR = 1 << 6
MAC_STYLE_BOLD = 1 << 0


def make_font(source, target):
    # Keep the source's timestamp so that the same input always gives the same bytes.
    varfont = TTFont(source, recalcTimestamp=False)
    axes = {a.axisTag for a in varfont["fvar"].axes}
    if axes != set(AXES):
        raise SystemExit("unexpected axes %s in %s" % (sorted(axes), source))

    font = instancer.instantiateVariableFont(varfont, AXES)
    font.flavor = None   # plain TrueType, not WOFF2

    name = font["name"]
    for name_id in (3, 16, 17, 21, 22, 25):
        name.removeNames(nameID=name_id)
    for name_id, text in NAMES.items():
        name.setName(text, name_id, 3, 1, 0x409)   # Windows, Unicode BMP, en-US
    name.setName("%.3f;%s" % (font["head"].fontRevision, NAMES[6]), 3, 3, 1, 0x409)

    os2 = font["OS/2"]
    os2.usWeightClass = AXES["wght"]
    os2.usWidthClass = WIDTH_CLASS_CONDENSED
    os2.fsSelection = (os2.fsSelection | FS_SELECTION_BOLD) & ~FS_SELECTION_REGULAR
    font["head"].macStyle |= MAC_STYLE_BOLD

    # Written beside the target and renamed, so that an interrupted build never
    # leaves a truncated font that looks up to date.
    partial = target + ".partial"
    font.save(partial)
    check = TTFont(partial)
    if check.sfntVersion != "\x00\x01\x00\x00" or "glyf" not in check or "fvar" in check:
        raise SystemExit("instancing did not give a static TrueType font")
    os.replace(partial, target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    make_font(sys.argv[1], sys.argv[2])
