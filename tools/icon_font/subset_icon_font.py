#!/usr/bin/env python3
"""Cuts the icon font down to the glyphs the code names.

The icon font holds several thousand symbols, reached by name (a ligature of the name's letters) or
by code point; the application draws about two hundred. The font is cut to the symbols whose name
appears as a string literal (also with a style suffix such as "_rounded", which the views drop before
drawing), or whose code point appears as a hexadecimal literal or a \\u escape,
in the given source folders, together with their filled forms, the letters the names are spelled
with, and the ligature rules that lead to the kept symbols. A literal that happens to spell a symbol's
name keeps one symbol too many, which is harmless; a symbol whose name or code point is built at run
time must appear as a literal somewhere (a test that checks it is enough).

Writes the cut font only when the glyph set or the source font changed, so that a source edit that
names no new symbol leaves the font, and what is built from it, untouched.
"""
import argparse
import hashlib
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE_SUFFIXES = (".cpp", ".h")
NAME_LITERAL = re.compile(r'"([a-z0-9_]{2,})"')
CODE_POINT_LITERAL = re.compile(r"\b0x([eEfF][0-9a-fA-F]{3})\b|\\u([eEfF][0-9a-fA-F]{3})")
NAME_LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789_"


def scan(folders):
    names, code_points = set(), set()
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs[:] = [d for d in dirs if d != "node_modules"]
            for file in files:
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                with open(os.path.join(root, file), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                names.update(NAME_LITERAL.findall(text))
                for a, b in CODE_POINT_LITERAL.findall(text):
                    code_points.add(int(a or b, 16))
    return names, code_points


# Names written with the style of the font as a suffix ("receipt_long_rounded"); the views drop the
# suffix before they draw the glyph.
STYLE_SUFFIXES = ("_rounded", "_outlined", "_sharp")


def glyph_names_of(names):
    stems = {n[: -len(s)] for n in names for s in STYLE_SUFFIXES if n.endswith(s) and len(n) > len(s)}
    return set(names) | stems


def kept_glyphs(font, names, code_points):
    order = set(font.getGlyphOrder())
    cmap = font.getBestCmap()
    glyphs = {n for n in glyph_names_of(names) if n in order}
    glyphs.update(cmap[cp] for cp in code_points if cp in cmap)
    glyphs.update(g + ".fill" for g in list(glyphs) if g + ".fill" in order)
    glyphs.add(".notdef")
    return sorted(glyphs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sources", nargs="+", required=True, help="folders whose sources name the icons")
    ap.add_argument("--fonts", nargs="+", required=True, help="input fonts")
    ap.add_argument("--outputs", nargs="+", required=True, help="one output per input font")
    args = ap.parse_args()
    if len(args.fonts) != len(args.outputs):
        sys.exit("subset_icon_font: one output per input font")

    names, code_points = scan(args.sources)
    letters = [ord(c) for c in NAME_LETTERS]
    for source, output in zip(args.fonts, args.outputs):
        font = TTFont(source)
        glyphs = kept_glyphs(font, names, code_points)
        with open(source, "rb") as f:
            stamp = hashlib.sha256(f.read() + "\n".join(glyphs).encode()).hexdigest()
        stamp_file = output + ".glyphs"
        if os.path.exists(output) and os.path.exists(stamp_file):
            with open(stamp_file, encoding="utf-8") as f:
                if f.readline().strip() == stamp:
                    continue
        options = subset.Options()
        options.layout_closure = False  # only the ligatures that end in a kept symbol
        options.layout_features = ["*"]
        options.glyph_names = True  # the symbols keep their names
        options.name_IDs = ["*"]
        options.notdef_outline = True
        options.recalc_timestamp = False
        subsetter = subset.Subsetter(options)
        subsetter.populate(glyphs=glyphs, unicodes=letters + sorted(code_points))
        subsetter.subset(font)
        font.save(output + ".tmp")
        os.replace(output + ".tmp", output)
        with open(stamp_file, "w", encoding="utf-8") as f:
            f.write(stamp + "\n" + "\n".join(glyphs) + "\n")
        print(f"subset_icon_font: {os.path.basename(output)}: {len(glyphs)} glyphs, {os.path.getsize(output)} bytes")


if __name__ == "__main__":
    main()
