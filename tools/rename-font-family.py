#!/usr/bin/env python3
"""Copy a TrueType font under a new family name.

The styles ask for a family by name, so the shipped file must carry that
name in its name table, not the one its designer gave it.
"""
import argparse
import sys

from fontTools.ttLib import TTFont

# Family, unique ID, full name, PostScript name, typographic family, WWS family.
RENAMED_IDS = (1, 3, 4, 6, 16, 21)
POSTSCRIPT_ID = 6


def old_family(font, path):
    name = font["name"]
    for name_id in (16, 1):
        record = name.getName(name_id, 3, 1, 0x409) or name.getName(name_id, 1, 0, 0)
        if record is not None:
            return record.toUnicode()
    sys.exit(f"{path}: no family name to replace")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--family", required=True, help="new family name")
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()

    # Keeping the time stamp makes the output identical from one build to the next.
    font = TTFont(args.input, recalcTimestamp=False)
    old = old_family(font, args.input)
    for record in font["name"].names:
        if record.nameID in RENAMED_IDS:
            text = record.toUnicode()
            if record.nameID == POSTSCRIPT_ID:
                text = text.replace(old.replace(" ", ""), args.family.replace(" ", ""))
            else:
                text = text.replace(old, args.family)
            record.string = text
    font.save(args.output)


if __name__ == "__main__":
    main()
