"""The command-line contract of `sstool formula` and `sstool biff`: outputs and exit codes.

Usage: formula_cli.py SSTOOL
"""
import subprocess
import sys


def run(sstool, *args):
    result = subprocess.run([sstool, *args], capture_output=True, text=True)
    return result.returncode, result.stdout.rstrip("\n"), result.stderr.rstrip("\n")


CASES = [
    (("formula", "encode", "1+2"), 0, "89 01 00 00 00 89 02 00 00 00 03", ""),
    (("formula", "encode", "--sheets", "A,B,C", "C!$B$3"), 0, "A2 02 00 00 80 01 80 02", ""),
    (("formula", "decode", "--sheets", "A,B,My Sheet", "A6 00 00 00 00 01 00 00 00 00 00 01 00 02"),
     0, "'My Sheet'!A1:B2", ""),
    (("formula", "roundtrip", "--sheets", "Sheet1,It's", "SUM('It''s'!A:A)"), 0, "SUM('It''s'!A:A)", ""),
    (("formula", "shift", "A1+$A$1", "1", "2"), 0, "B3+$A$1", ""),
    (("formula", "tokens", "-1"), 0, "xttNeg\nxttNumber 1", ""),
    (("biff", "decode", "1E0100 1E0200 03"), 0, "1+2", ""),
    (("biff", "encode", "--sheets", "Data,My Sheet", "--names", "Rate", "'My Sheet'!B2*rate"), 0,
     "5A 01 00 01 00 01 C0 43 01 00 00 00 05", ""),
    (("biff", "decode", "--sheets", "Data,My Sheet", "--names", "Rate",
      "5A 01 00 01 00 01 C0 43 01 00 00 00 05"), 0, "'My Sheet'!B2*Rate", ""),
    # A sheet of another workbook takes the entry after those of the sheets; whole rows and
    # array constants (their values after the tokens).
    (("biff", "encode", "--sheets", "Data", "'C:\\Data\\[Book1.xls]Sheet1'!A1+Data!$1:$1"), 0,
     "5A 01 00 00 00 00 C0 5B 00 00 00 00 00 00 00 00 FF 00 03", ""),
    (("biff", "encode", "{1,\"a\"}"), 0,
     "40 00 00 00 00 00 00 00 01 00 00 01 00 00 00 00 00 00 F0 3F 02 01 00 01 61 00", ""),
    (("biff", "encode", "1 2"), 2, "", "Error in formula"),
    (("biff", "encode", "Data!A1"), 2, "", "Error in formula Data!A1\nUnknown name DATA"),
    (("formula", "encode", "Sheet2!A1"), 2, "", 'E4016: Uknown sheet name "Sheet2"'),
    (("formula", "encode", "{1,2;3}"), 2, "", "E4022: Array constant columns not the same on each row"),
    (("formula", "decode", "03"), 2, "", "Empty decode stack"),
]


def main():
    sstool = sys.argv[1]
    failures = 0
    for args, code, out, err in CASES:
        got = run(sstool, *args)
        if got != (code, out, err):
            failures += 1
            print(f"{args}: expected {(code, out, err)!r}, got {got!r}")
    print("ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
