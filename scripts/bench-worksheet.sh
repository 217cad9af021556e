#!/usr/bin/env bash
# Read and write speed of the worksheet classes against the raw XML reader and writer, in one
# run: a sheet part of ROWS rows x 10 columns (numbers, shared-string indexes, some styles and
# formulas) goes through `sstool xml copy` (the reader's events into memory, the writer out of
# it) and `sstool part worksheet`, both with --timing (release build). Read MB/s is the part's
# size over the read time, write MB/s the output's size over the write time; peak RSS from
# /usr/bin/time.
#   bench-worksheet.sh [ROWS]     (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
sstool=$PWD/build/release/bin/sstool
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 - "$rows" "$out/sheet.xml" <<'PY'
import sys
rows, path = int(sys.argv[1]), sys.argv[2]
letters = "ABCDEFGHIJ"
with open(path, "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            f'<dimension ref="A1:J{rows}"/><sheetData>')
    for r in range(1, rows + 1):
        cells = []
        for c, letter in enumerate(letters):
            ref = f"{letter}{r}"
            if c in (1, 5):
                cells.append(f'<c r="{ref}" t="s"><v>{(r * 7 + c) % 5000}</v></c>')
            elif c == 9 and r % 10 == 0:
                cells.append(f'<c r="{ref}" s="2"><f>SUM(A{r}:I{r})</f><v>{r * 3.5}</v></c>')
            elif c % 3 == 0:
                cells.append(f'<c r="{ref}" s="1"><v>{r * 1.25 + c}</v></c>')
            else:
                cells.append(f'<c r="{ref}"><v>{r + c}</v></c>')
        f.write(f'<row r="{r}" spans="1:10">' + "".join(cells) + "</row>")
    f.write("</sheetData></worksheet>")
PY

declare -A read_s write_s rss
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%M" -o "$out/rss" "$@" 2>"$out/stderr" >/dev/null || { cat "$out/stderr"; exit 1; }
  read_s[$name]=$(tail -n 2 "$out/stderr" | awk '$1 == "read" {print $2}')
  write_s[$name]=$(tail -n 3 "$out/stderr" | awk '$1 == "write" {print $2}')
  rss[$name]=$(tail -n 1 "$out/rss")
}
measure raw "$sstool" xml copy "$out/sheet.xml" "$out/raw.xml" --timing
measure part "$sstool" part worksheet "$out/sheet.xml" "$out/part.xml" --timing
python3 - "$(stat -c %s "$out/sheet.xml")" "$(stat -c %s "$out/raw.xml")" \
  "$(stat -c %s "$out/part.xml")" "${read_s[raw]}" "${write_s[raw]}" "${read_s[part]}" \
  "${write_s[part]}" "${rss[raw]}" "${rss[part]}" <<'PY'
import sys
size_in, size_raw, size_part = (int(v) for v in sys.argv[1:4])
raw_read, raw_write, part_read, part_write = (float(v) for v in sys.argv[4:8])
raw_rss, part_rss = (int(v) / 1024 for v in sys.argv[8:10])
mb = 1024 * 1024
print(f"input {size_in / mb:.1f} MB")
print(f"raw   read {size_in / mb / raw_read:8.1f} MB/s  write {size_raw / mb / raw_write:8.1f} MB/s"
      f"  peak RSS {raw_rss:8.1f} MB")
print(f"part  read {size_in / mb / part_read:8.1f} MB/s  write {size_part / mb / part_write:8.1f} MB/s"
      f"  peak RSS {part_rss:8.1f} MB")
print(f"part / raw: read {raw_read / part_read:.0%}, write "
      f"{(size_part / part_write) / (size_raw / raw_write):.0%} (goal >= 50% each)")
PY
