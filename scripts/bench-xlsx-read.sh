#!/usr/bin/env bash
# Reading speed and memory of the XLSX reader against openpyxl, in one run: the libxlsxwriter
# peer program (scripts/bench/cells_peer.c) writes the benchmark workbook in its default mode
# (shared strings); openpyxl load_workbook(read_only=True) iterates every row of it; `sstool xlsx
# sheets` (release build) reads the whole workbook and prints "Sheet1<TAB>ROWS+1". Wall time of
# each whole process; peak RSS from /usr/bin/time.
#   bench-xlsx-read.sh [ROWS]     (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-1000000}
sstool=${SSTOOL:-$PWD/build/release/bin/sstool}
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc -O2 -o "$out/cells_peer" scripts/bench/cells_peer.c -lxlsxwriter -lnettle
"$out/cells_peer" "$out/default.xlsx" "$rows" default

bench_measure_in "$out" "$((rows + 1))" 22

measure "openpyxl read_only" /usr/bin/python3 -c "
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
print(sum(1 for _ in book.active.iter_rows(values_only=True)))" "$out/default.xlsx"
[ "$(cat "$out/stdout")" = "$((rows + 1))" ] || { echo "openpyxl read $(cat "$out/stdout") rows"; exit 1; }
measure "sstool xlsx sheets" "$sstool" xlsx sheets "$out/default.xlsx"
[ "$(cat "$out/stdout")" = "$(printf 'Sheet1\t%d' $((rows + 1)))" ] ||
  { echo "sstool printed: $(cat "$out/stdout")"; exit 1; }
python3 -c "import sys; print(f'speed vs openpyxl: {float(sys.argv[1]) / float(sys.argv[2]):.1f}x (goal >= 10)')" \
  "${seconds[openpyxl read_only]}" "${seconds[sstool xlsx sheets]}"
