#!/usr/bin/env bash
# Direct read and direct write against the stored ones, in one run. Read: the libxlsxwriter
# peer program (scripts/bench/cells_peer.c) writes the benchmark workbook; `sstool xlsx sheets`
# reads it into the cell store, `sstool xlsx read-direct --count` hands every cell to the
# read-cell event and keeps none. Write: the same rows as CSV; `sstool xlsx write` fills the
# cell store and writes it, `sstool xlsx write-direct` gives the writer the cells as it asks.
# Wall time of each whole process; peak RSS from /usr/bin/time (release build).
#   bench-xlsx-direct.sh [ROWS]     (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-1000000}
sstool=${SSTOOL:-$PWD/build/release/bin/sstool}
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc -O2 -o "$out/cells_peer" scripts/bench/cells_peer.c -lxlsxwriter -lnettle
"$out/cells_peer" "$out/peer.xlsx" "$rows" default

bench_measure_in "$out" "$((rows + 1))" 28

expected=$(printf 'Sheet1\t%d' $((rows + 1)))
measure "stored read (sheets)" "$sstool" xlsx sheets "$out/peer.xlsx"
[ "$(cat "$out/stdout")" = "$expected" ] || { echo "sheets printed: $(cat "$out/stdout")"; exit 1; }
measure "direct read (read-direct)" "$sstool" xlsx read-direct "$out/peer.xlsx" --count
[ "$(cat "$out/stdout")" = "$expected" ] || { echo "read-direct printed: $(cat "$out/stdout")"; exit 1; }

# The same rows as CSV: numbers in columns 1, 2, 5, 6, 7 and 10.
/usr/bin/python3 -c "
import csv, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
with open(sys.argv[2], 'w', newline='') as f:
    out = csv.writer(f)
    for row in book.active.iter_rows(values_only=True):
        out.writerow(['' if v is None else v for v in row])" "$out/peer.xlsx" "$out/rows.csv"
measure "stored write (write)" "$sstool" xlsx write "$out/stored.xlsx" --sheet Sheet1 \
  --csv "$out/rows.csv" --numeric 1,2,5,6,7,10
measure "direct write (write-direct)" "$sstool" xlsx write-direct "$out/direct.xlsx" \
  --sheet Sheet1 --csv "$out/rows.csv" --numeric 1,2,5,6,7,10
for written in stored direct; do
  "$sstool" xlsx sheets "$out/$written.xlsx" >"$out/stdout"
  [ "$(cat "$out/stdout")" = "$expected" ] || { echo "$written: $(cat "$out/stdout")"; exit 1; }
done
