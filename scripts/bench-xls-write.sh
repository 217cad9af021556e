#!/usr/bin/env bash
# Speed and memory of writing an .xls workbook against python3-xlwt, in one run: the benchmark
# rows of tools/common/BenchRows.h, at 1,000,000 and 3,000,000 rows by default, in sheets of
# 65,536 rows (a header and 65,535 rows each, as the exporter splits them). xlwt writes them
# cell by cell (Worksheet.write, its rows flushed every 1,000); `sstool xls write` (release
# build) writes the same rows from a CSV file through the exporter's writer, columns 1, 2, 5, 6,
# 7 and 10 numeric, reading the CSV included. Wall time of each whole process; peak RSS from
# /usr/bin/time. The two run in turns, ROUNDS times per size, and the medians are reported (the
# machine may be busy with other work).
#   bench-xls-write.sh [ROWS...]     (default 1000000 3000000; ROUNDS in the environment, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 3000000)
rounds=${ROUNDS:-3}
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
cat >"$out/xlwt_write.py" <<'PY'
import sys
import xlwt
sys.path.insert(0, sys.argv[3])
from rows import bench_rows
SHEET_ROWS = 65536
book = xlwt.Workbook(encoding="utf-8")
rows = bench_rows(int(sys.argv[1]))
header = next(rows)
sheet, sheets, r = None, 0, SHEET_ROWS
for values in rows:
    if r == SHEET_ROWS:
        sheets += 1
        sheet = book.add_sheet("Data" if sheets == 1 else f"Data_{sheets}")
        for c, name in enumerate(header):
            sheet.write(0, c, name)
        r = 1
    for c, value in enumerate(values):
        sheet.write(r, c, value)
    r += 1
    if r % 1000 == 0:
        sheet.flush_row_data()
book.save(sys.argv[2])
PY

median() { python3 -c "import statistics, sys; print(statistics.median(map(float, sys.argv[1:])))" "$@"; }

# Runs the command, adding its wall seconds to seconds_NAME and its peak RSS (KiB) to rss_NAME.
declare -A seconds rss
measure() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$out/rss" "$@" >"$out/stdout"
  end=$(date +%s.%N)
  seconds[$name]+=" $(python3 -c "print(float('$end') - float('$start'))")"
  rss[$name]+=" $(cat "$out/rss")"
}

# The first and last rows of the first and last sheets, and the sheets' names and sizes, as
# xlrd reads the two workbooks, are the same.
check() {
  /usr/bin/python3 - "$out/ours.xls" "$out/xlwt.xls" "$1" <<'PY'
import sys
import xlrd
books = [xlrd.open_workbook(p, on_demand=True) for p in sys.argv[1:3]]
names = [book.sheet_names() for book in books]
assert sorted(names[0]) == sorted(names[1]), names
names[0] = names[1]
sizes = []
for name in (names[0][0], names[0][-1]):
    ours, peer = (book.sheet_by_name(name) for book in books)
    assert ours.nrows == peer.nrows, (name, ours.nrows, peer.nrows)
    for r in (0, 1, ours.nrows - 1):
        assert ours.row_values(r) == peer.row_values(r), (name, r, ours.row_values(r), peer.row_values(r))
    sizes.append(ours.nrows)
rows = 65535 * (len(names[0]) - 1) + sizes[-1] - 1
assert rows == int(sys.argv[3]), (rows, sys.argv[3])
PY
}

for rows in "${sizes[@]}"; do
  /usr/bin/python3 - "$rows" "$out" <<'PY'
import csv, sys
sys.path.insert(0, sys.argv[2])
from rows import bench_rows
with open(sys.argv[2] + "/rows.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows(bench_rows(int(sys.argv[1])))
PY
  seconds=()
  rss=()
  for round in $(seq "$rounds"); do
    measure xlwt /usr/bin/python3 "$out/xlwt_write.py" "$rows" "$out/xlwt.xls" "$out"
    measure ours "$sstool" xls write "$out/ours.xls" --sheet Data --csv "$out/rows.csv" \
      --numeric 1,2,5,6,7,10
    [ "$round" -eq 1 ] && check "$rows"
    rm -f "$out/ours.xls" "$out/xlwt.xls"
  done
  python3 - "$rows" "$rounds" "$(median ${seconds[xlwt]})" "$(median ${seconds[ours]})" \
    "$(median ${rss[xlwt]})" "$(median ${rss[ours]})" <<'PY'
import sys
rows, rounds = int(sys.argv[1]), int(sys.argv[2])
peer_s, ours_s, peer_rss, ours_rss = (float(v) for v in sys.argv[3:])
print(f"{rows:,} rows, medians of {rounds} rounds:")
for name, s, rss in (("python3-xlwt", peer_s, peer_rss), ("sstool xls write", ours_s, ours_rss)):
    print(f"  {name:<18} {rows / s:>12,.0f} rows/s {s:8.2f} s  peak RSS {rss / 1024:8.1f} MB")
print(f"  speed vs xlwt: {peer_s / ours_s:.2f}x (goal >= 5); peak RSS {ours_rss / 1024:.1f} MB "
      f"(goal < 150 MB)")
PY
done
