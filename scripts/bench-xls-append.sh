#!/usr/bin/env bash
# Memory and time of appending one row to a large workbook, .xls beside .xlsx, in one run:
# `sstool xls write` and `sstool xlsx write` (release build) write the benchmark rows of
# tools/common/BenchRows.h (ROWS of them: at 1,000,000 sixteen .xls sheets of 65,536 rows, one
# .xlsx sheet); then `sstool xls export` and `sstool xlsx export --mode append` (the exporter's
# writer, as an Excel session that appends) append one row to sheet "Data" of a copy of each.
# The two appends run in turns, ROUNDS times; each prints the medians of its wall time, CPU
# time (user + system) and peak RSS. The .xls workbook appended to is read back once by xlrd:
# the row went after the last one, and every other cell kept its value.
# Goal: the .xls append < 300 MB peak RSS, as the .xlsx append.
#   bench-xls-append.sh [ROWS]     (default 1000000; ROUNDS in the environment, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-1000000}
rounds=${ROUNDS:-3}
sstool=${SSTOOL:-$PWD/build/release/bin/sstool}
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

bench_xls_rows "$out" "$rows"
printf '%s\n' id,amount,category,name,date,qty,ratio,group,hash,flag \
  "0,1.5,appended,one more row,1,2,0.25,g,h,3" >"$out/one.csv"
numeric=(--numeric 1,2,5,6,7,10)
"$sstool" xls write "$out/big.xls" --sheet Data --csv "$out/rows.csv" "${numeric[@]}"
"$sstool" xlsx write "$out/big.xlsx" --sheet Data --csv "$out/rows.csv" "${numeric[@]}"

# The appended workbook holds the source's sheets with their values, and the row after the last
# row of the one sheet that was not full (the rows went on through the numbered sheets).
check_append() {
  /usr/bin/python3 - "$out/big.xls" "$out/appended.xls" <<'PY'
import sys
import xlrd
before, after = (xlrd.open_workbook(p, on_demand=True) for p in sys.argv[1:3])
names = before.sheet_names()
assert after.sheet_names() == names, (names, after.sheet_names())
for name in names:
    old, new = before.sheet_by_name(name), after.sheet_by_name(name)
    grown = old.nrows < 65536
    assert new.nrows == old.nrows + grown, (name, old.nrows, new.nrows)
    for r in range(old.nrows):
        if old.row_values(r) != new.row_values(r):
            sys.exit(f"{name} row {r + 1}: {old.row_values(r)} became {new.row_values(r)}")
    if grown:
        last = new.row_values(new.nrows - 1)
        assert last == [0, 1.5, "appended", "one more row", 1, 2, 0.25, "g", "h", 3], last
    before.unload_sheet(name)
    after.unload_sheet(name)
PY
}

bench_rounds_in "$out"
for round in $(seq "$rounds"); do
  cp "$out/big.xls" "$out/appended.xls"
  bench_round ".xls append" "$sstool" xls export --file "$out/appended.xls" --sheet Data \
    --mode append --csv "$out/one.csv" "${numeric[@]}"
  [ "$round" -eq 1 ] && check_append
  cp "$out/big.xlsx" "$out/appended.xlsx"
  bench_round ".xlsx append" "$sstool" xlsx export --file "$out/appended.xlsx" --sheet Data \
    --mode append --csv "$out/one.csv" "${numeric[@]}"
done
echo "one row appended to $rows rows, medians of $rounds rounds:"
bench_summary 0 ".xls append" ".xlsx append"
python3 - "${rsss[.xls append]}" "${rsss[.xlsx append]}" <<'PY'
import statistics, sys
xls, xlsx = (statistics.median(float(v) for v in arg.split()) / 1024 for arg in sys.argv[1:3])
print(f"  peak RSS of the .xls append: {xls:.1f} MB (goal < 300 MB; the .xlsx append {xlsx:.1f} MB)")
PY
