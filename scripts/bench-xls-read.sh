#!/usr/bin/env bash
# Speed and memory of reading .xls workbooks against FreeXL, in one run, on two files of the
# same values: the benchmark rows of tools/common/BenchRows.h in sheets of 65,536 rows (a header
# and 65,535 rows each), written by `sstool xls write` (the program's own file, through the
# exporter's writer) and by python3-xlwt. The peer program (scripts/bench/xls_read_peer.c) reads
# every cell of every sheet with FreeXL; `sstool xls sheets` (release build) reads the whole
# workbook through the component. The readers run in turns, ROUNDS times; each prints the
# medians of its wall time, CPU time (user + system) and peak RSS, and the ratios are the
# medians of the ratios of each round, by wall time and by CPU time.
# Goal: >= 1.5x FreeXL on every file.
#   bench-xls-read.sh [ROWS]     (default 300000; ROUNDS in the environment, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-300000}
rounds=${ROUNDS:-5}
sstool=${SSTOOL:-$PWD/build/release/bin/sstool}
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc -O2 -o "$out/xls_read_peer" scripts/bench/xls_read_peer.c -lfreexl

bench_xls_rows "$out" "$rows"
/usr/bin/python3 "$out/xlwt_write.py" "$rows" "$out/xlwt.xls" "$out"
"$sstool" xls write "$out/ours.xls" --sheet Data --csv "$out/rows.csv" --numeric 1,2,5,6,7,10

# Every sheet's rows, as sstool lists them ("NAME<TAB>ROWS"), are the rows written: the values
# under one header per sheet.
check_rows() {
  python3 - "$rows" "$out/stdout" "$1" <<'PY'
import sys
rows, listing, file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
counts = [int(line.rsplit("\t", 1)[1]) for line in open(listing) if "\t" in line]
if sum(counts) - len(counts) != rows:
    sys.exit(f"sstool read {counts} rows from {file}; expected {rows} under their headers")
PY
}

bench_rounds_in "$out"
for round in $(seq "$rounds"); do
  for file in ours xlwt; do
    bench_round "FreeXL, $file.xls" "$out/xls_read_peer" "$out/$file.xls"
    bench_round "sstool xls sheets, $file.xls" "$sstool" xls sheets "$out/$file.xls"
    [ "$round" -eq 1 ] && check_rows "$file.xls"
  done
done
echo "$rows rows, medians of $rounds rounds:"
bench_summary "$rows" "FreeXL, ours.xls" "sstool xls sheets, ours.xls" "FreeXL, xlwt.xls" \
  "sstool xls sheets, xlwt.xls"
bench_ratio "FreeXL, ours.xls" "sstool xls sheets, ours.xls" "goal >= 1.5x"
bench_ratio "FreeXL, xlwt.xls" "sstool xls sheets, xlwt.xls" "goal >= 1.5x"
python3 - "${rsss[FreeXL, ours.xls]}" "${rsss[sstool xls sheets, ours.xls]}" <<'PY'
import statistics, sys
peer, ours = (statistics.median(float(v) for v in arg.split()) for arg in sys.argv[1:3])
print(f"  peak RSS of sstool vs FreeXL, ours.xls: {ours / peer:.2f} (goal <= 2)")
PY
