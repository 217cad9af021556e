#!/usr/bin/env bash
# Speed and memory of reading an .xls workbook against FreeXL, in one run: python3-xlwt writes
# the benchmark rows of tools/common/BenchRows.h (65,535 of them under their header: one full
# BIFF8 sheet); the peer program (scripts/bench/xls_read_peer.c) reads every cell with FreeXL,
# and `sstool xls sheets` (release build) reads the whole workbook through the component.
# Wall time of each whole process; peak RSS from /usr/bin/time.
#   bench-xls-read.sh [ROWS]     (default 65535)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-65535}
sstool=${SSTOOL:-$PWD/build/release/bin/sstool}
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc -O2 -o "$out/xls_read_peer" scripts/bench/xls_read_peer.c -lfreexl

/usr/bin/python3 - "$rows" "$out/rows.xls" <<'PY'
import hashlib, sys
import xlwt
rows, path = int(sys.argv[1]), sys.argv[2]
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Data")
for col, name in enumerate("id amount category name date qty ratio group hash flag".split()):
    sheet.write(0, col, name)
for i in range(1, rows + 1):
    row = sheet.row(i)
    for col, value in enumerate((i, ((i * 7919) % 100000) / 100, f"item-{(i * 37) % 1000:03d}",
                                 f"name-{i}", 36526 + i % 9000, (i * 13) % 1000, i / 7.0,
                                 f"grp-{(i * 7) % 100:02d}", hashlib.md5(str(i).encode()).hexdigest(),
                                 i % 10)):
        row.write(col, value)
    if i % 1000 == 0:
        sheet.flush_row_data()
book.save(path)
PY

bench_measure_in "$out" "$((rows + 1))" 20

measure "FreeXL" "$out/xls_read_peer" "$out/rows.xls"
measure "sstool xls sheets" "$sstool" xls sheets "$out/rows.xls"
grep -q "^Data	$((rows + 1))\$" "$out/stdout" || { echo "sstool read a different row count" >&2; exit 1; }
python3 - "${seconds[FreeXL]}" "${seconds[sstool xls sheets]}" "${rss[FreeXL]}" \
  "${rss[sstool xls sheets]}" <<'PY'
import sys
peer_s, ours_s, peer_rss, ours_rss = (float(v) for v in sys.argv[1:])
print(f"speed vs FreeXL: {peer_s / ours_s:.2f}x (goal >= 1)")
print(f"peak RSS vs FreeXL: {ours_rss / peer_rss:.2f} (goal <= 2)")
PY
