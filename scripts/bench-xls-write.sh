#!/usr/bin/env bash
# Speed and memory of writing .xls workbooks against python3-xlwt, in one run, in sheets of
# 65,536 rows (a header and 65,535 rows each, as the exporter splits them):
#   - python3-xlwt writes the benchmark rows of tools/common/BenchRows.h cell by cell
#     (Worksheet.write, its rows flushed every 1,000);
#   - `sstool xls write` (release build) writes the same rows from a CSV file through the
#     exporter's writer, columns 1, 2, 5, 6, 7 and 10 numeric, reading the CSV included: the
#     engine alone;
#   - `brannoch` exports that many rows of the 1,000,000-row table of the test database (the
#     one of bench-export.sh) to an .xls, through psqlODBC at the driver's defaults and at
#     Fetch=1000: the session a user waits for (sizes up to 1,000,000 rows).
# The contenders run in turns, ROUNDS times per size; each prints the medians of its wall time,
# CPU time (user + system) and peak RSS, and the ratios to xlwt are the medians of the ratios of
# each round, by wall time and by CPU time (the machine may be busy with other work).
# Goals: the session >= 10x python3-xlwt; memory flat (the same peak at every size).
#   bench-xls-write.sh [ROWS...]     (default 1000000 3000000; ROUNDS in the environment, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 3000000)
rounds=${ROUNDS:-3}
sstool=${SSTOOL:-$PWD/build/release/bin/sstool}
brannoch=${BRANNOCH:-$PWD/build/release/app/brannoch}
[ -x "$sstool" ] && [ -x "$brannoch" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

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

# Nothing mislaid by the session: every sheet's rows under its header, counted and their ids
# (column A) summed by xlrd.
check_session() {
  /usr/bin/python3 - "$out/db.xls" "$1" <<'PY'
import sys
import xlrd
path, rows = sys.argv[1], int(sys.argv[2])
book = xlrd.open_workbook(path, on_demand=True)
count, total = 0, 0
for name in book.sheet_names():
    sheet = book.sheet_by_name(name)
    assert sheet.cell_value(0, 0) == "id", (name, sheet.cell_value(0, 0))
    count += sheet.nrows - 1
    total += sum(int(v) for v in sheet.col_values(0, 1))
    book.unload_sheet(name)
if count != rows or total != rows * (rows + 1) // 2:
    sys.exit(f"{path}: {count} rows, ids summing to {total}; expected {rows} rows, ids 1..{rows}")
PY
}

# The session's database: the table of bench-export.sh, and beside the tests' DSN (Fetch=1000)
# one at the driver's defaults.
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
bench_rows1m_table
cp "$ODBCINI" "$out/odbc.ini"
printf '\n[BENCH_DEFAULTS]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%s\nDatabase=sample\nUseDeclareFetch=1\n' \
  "$BRANNOCH_TEST_PGPORT" >>"$out/odbc.ini"
export ODBCINI=$out/odbc.ini
# session_for ROWS: the session file of an export of the table's first ROWS rows, which
# "${session[@]}" db2_server=DSN runs.
session_for() {
  cat >"$out/bench.ulq" <<INI
[Unload]
ConvertType=QueryToSelectFile
SourceType=Query
DestType=Excel
Sql=select * from bench.rows1m where id <= $1
DestFile=$out/db.xls
SheetName=Data
RecordLimit=0
ReplaceExistFile=1
INI
}
session=("$brannoch" session="$out/bench.ulq" logfile="$out/bench.log" db2_username=db2inst1
  db2_password=secret)

for rows in "${sizes[@]}"; do
  bench_xls_rows "$out" "$rows"
  bench_rounds_in "$out"
  names=("python3-xlwt" "sstool xls write (engine)")
  [ "$rows" -le 1000000 ] && names+=("brannoch session, driver defaults" "brannoch session, Fetch=1000")
  for round in $(seq "$rounds"); do
    bench_round "python3-xlwt" /usr/bin/python3 "$out/xlwt_write.py" "$rows" "$out/xlwt.xls" "$out"
    bench_round "sstool xls write (engine)" "$sstool" xls write "$out/ours.xls" --sheet Data \
      --csv "$out/rows.csv" --numeric 1,2,5,6,7,10
    [ "$round" -eq 1 ] && check "$rows"
    rm -f "$out/ours.xls" "$out/xlwt.xls"
    [ "$rows" -le 1000000 ] || continue
    session_for "$rows"
    bench_round "brannoch session, driver defaults" "${session[@]}" db2_server=BENCH_DEFAULTS
    [ "$round" -eq 1 ] && check_session "$rows"
    bench_round "brannoch session, Fetch=1000" "${session[@]}" db2_server="$BRANNOCH_TEST_DSN"
    rm -f "$out/db.xls"
  done
  echo "$rows rows, medians of $rounds rounds:"
  bench_summary "$rows" "${names[@]}"
  bench_ratio "python3-xlwt" "sstool xls write (engine)" "no goal of its own"
  if [ "$rows" -le 1000000 ]; then
    bench_ratio "python3-xlwt" "brannoch session, driver defaults" "goal >= 10x"
    bench_ratio "python3-xlwt" "brannoch session, Fetch=1000" "goal >= 10x"
  fi
done
echo "Memory goal: flat, the peak RSS the same at every size."
