#!/usr/bin/python3
"""Generates the element classes of one unit from its description files.

    generate.py FILE... --out DIR [--test-out DIR] [--include-dir FOLDER] [--depfile PATH]

The files are one unit: the one holding [unit] gives the unit's name. Writes DIR/<unit>.h, one
DIR/<file>.cpp per file and, with --test-out, <unit>RoundTripTest.cpp there; --depfile lists
every description read (the unit's and those of the units it imports) for the build.
Python 3 standard library only. A description error prints "FILE:LINE: message" and exits 1.
See tools/xpgcodegen/README.md for the description format.
"""

import argparse
import os
import sys

import emit
import emit_test
from model import DescriptionError, Unit

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def write_output(path, text):
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def descriptions_read(unit, seen=None):
    seen = seen if seen is not None else []
    for path in unit.paths:
        if os.path.abspath(path) not in seen:
            seen.append(os.path.abspath(path))
    for other in unit.imported:
        descriptions_read(other, seen)
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("descriptions", nargs="+")
    parser.add_argument("--out", required=True)
    parser.add_argument("--test-out")
    parser.add_argument("--include-dir", default="",
                        help="directory of the generated header as included (source-root form)")
    parser.add_argument("--source-root", default=SOURCE_ROOT)
    parser.add_argument("--depfile")
    args = parser.parse_args()
    try:
        unit = Unit(args.descriptions)
        files = emit.emit_unit(unit, args.include_dir, args.source_root)
        test = emit_test.emit_test(unit, args.include_dir)
    except DescriptionError as error:
        print(error, file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    outputs = []
    for name, text in files.items():
        outputs.append(os.path.join(args.out, name))
        write_output(outputs[-1], text)
    if args.test_out:
        os.makedirs(args.test_out, exist_ok=True)
        outputs.append(os.path.join(args.test_out, unit.name + "RoundTripTest.cpp"))
        write_output(outputs[-1], test)
    if args.depfile:
        deps = " ".join(p.replace(" ", "\\ ") for p in descriptions_read(unit))
        write_output(args.depfile, f"{outputs[0]}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
