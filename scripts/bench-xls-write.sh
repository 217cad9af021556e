#!/usr/bin/env bash
# Speed and memory of writing an .xls workbook against python3-xlwt, in one run: the benchmark
# rows of tools/common/BenchRows.h (65,535 of them under their header: one full BIFF8 sheet).
# xlwt writes them cell by cell (Worksheet.write); `sstool xls write` (release build) writes the
# same rows from a CSV file through the exporter's writer, columns 1, 2, 5, 6, 7 and 10 numeric,
# reading the CSV included. Wall time of each whole process; peak RSS from /usr/bin/time.
#   bench-xls-write.sh [ROWS]     (default 65535)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-65535}
sstool=${SSTOOL:-$PWD/build/release/bin/sstool}
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The rows of BenchRows.h, as the CSV that sstool reads and as the script xlwt runs.
cat >"$out/rows.py" <<'PY'
import hashlib


def bench_rows(rows):
    yield "id amount category name date qty ratio group hash flag".split()
    for i in range(1, rows + 1):
        yield (i, ((i * 7919) % 100000) / 100, f"item-{(i * 37) % 1000:03d}", f"name-{i}",
               36526 + i % 9000, (i * 13) % 1000, i / 7.0, f"grp-{(i * 7) % 100:02d}",
               hashlib.md5(str(i).encode()).hexdigest(), i % 10)
PY
/usr/bin/python3 - "$rows" "$out" <<'PY'
import csv, sys
sys.path.insert(0, sys.argv[2])
from rows import bench_rows
with open(sys.argv[2] + "/rows.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows(bench_rows(int(sys.argv[1])))
PY
cat >"$out/xlwt_write.py" <<'PY'
import sys
import xlwt
sys.path.insert(0, sys.argv[3])
from rows import bench_rows
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Data")
for r, values in enumerate(bench_rows(int(sys.argv[1]))):
    for c, value in enumerate(values):
        sheet.write(r, c, value)
    if r % 1000 == 0:
        sheet.flush_row_data()
book.save(sys.argv[2])
PY

bench_measure_in "$out" "$((rows + 1))" 20

measure "xlwt" /usr/bin/python3 "$out/xlwt_write.py" "$rows" "$out/xlwt.xls" "$out"
measure "sstool xls write" "$sstool" xls write "$out/ours.xls" --sheet Data --csv "$out/rows.csv" \
  --numeric 1,2,5,6,7,10
/usr/bin/python3 - "$out/ours.xls" "$out/xlwt.xls" "$rows" <<'PY'
import sys
import xlrd
ours, peer = (xlrd.open_workbook(p).sheet_by_index(0) for p in sys.argv[1:3])
assert ours.nrows == peer.nrows == int(sys.argv[3]) + 1, (ours.nrows, peer.nrows)
for r in (0, 1, ours.nrows - 1):
    assert ours.row_values(r) == peer.row_values(r), (r, ours.row_values(r), peer.row_values(r))
PY
python3 - "${seconds[xlwt]}" "${seconds[sstool xls write]}" "${rss[xlwt]}" \
  "${rss[sstool xls write]}" <<'PY'
import sys
peer_s, ours_s, peer_rss, ours_rss = (float(v) for v in sys.argv[1:])
print(f"speed vs xlwt: {peer_s / ours_s:.2f}x (goal >= 5)")
print(f"peak RSS vs xlwt: {ours_rss / peer_rss:.2f} (goal < 1)")
PY
