#!/usr/bin/env bash
# Speed and memory of the XLSX writer against libxlsxwriter, in one run: the peer program
# (scripts/bench/cells_peer.c) writes the benchmark rows of tools/common/BenchRows.h in
# constant_memory mode and in its default mode; `sstool xlsx write` (release build) writes the
# same rows from a CSV file through the exporter's Excel writer, CSV reading included (numeric
# columns 1,2,5,6,7,10). Then `brannoch` exports the 1,000,000-row x 10-column table of the
# test database (the one of bench-export.sh) to an .xlsx with RecordLimit 0. Wall time of each
# whole process; peak RSS from /usr/bin/time.
#   bench-xlsx.sh [ROWS]     (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-1000000}
sstool=$PWD/build/release/bin/sstool
brannoch=$PWD/build/release/app/brannoch
[ -x "$sstool" ] && [ -x "$brannoch" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc -O2 -o "$out/cells_peer" scripts/bench/cells_peer.c -lxlsxwriter -lnettle

# The benchmark rows as CSV, numbers in their shortest round-trip form.
python3 - "$rows" "$out/rows.csv" <<'PY'
import hashlib, sys
rows, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w", encoding="utf-8", newline="") as out:
    out.write("id,amount,category,name,date,qty,ratio,group,hash,flag\n")
    for i in range(1, rows + 1):
        digest = hashlib.md5(str(i).encode()).hexdigest()
        out.write(f"{i},{repr(((i * 7919) % 100000) / 100)},item-{(i * 37) % 1000:03d},name-{i},"
                  f"{36526 + i % 9000},{(i * 13) % 1000},{repr(i / 7.0)},grp-{(i * 7) % 100:02d},"
                  f"{digest},{i % 10}\n")
PY

# Nothing mislaid: the rows of a written workbook are counted, and the ids of column A summed,
# by Python's own zip reader (one header row per sheet), and its first data row read by openpyxl:
# one of the table's ids (the query has no order, and the server may start its scan anywhere).
check_rows() {
  /usr/bin/python3 - "$rows" "$1" <<'PY'
import re, sys, zipfile
import openpyxl
rows, path = int(sys.argv[1]), sys.argv[2]
count, sheets, total = 0, 0, 0
cell_a = re.compile(rb'<c r="A\d+"[^>]*>\s*<v>(\d+)</v>')
with zipfile.ZipFile(path) as book:
    for name in book.namelist():
        if not re.fullmatch(r"xl/worksheets/sheet\d+\.xml", name):
            continue
        sheets += 1
        rest = b""
        with book.open(name) as part:
            while chunk := part.read(1 << 22):
                data = rest + chunk
                cut = data.rfind(b"</row>") + len(b"</row>")
                whole, rest = data[:cut], data[cut:]
                count += whole.count(b"<row ")
                total += sum(int(v) for v in cell_a.findall(whole))
count -= sheets
first = next(openpyxl.load_workbook(path, read_only=True)["Data"].iter_rows(
    min_row=2, max_row=2, values_only=True))
if count != rows or total != rows * (rows + 1) // 2 or not 1 <= first[0] <= rows:
    sys.exit(f"{path}: {count} rows, ids summing to {total}, first id {first[0]}; "
             f"expected {rows} rows, ids 1..{rows}")
print(f"{path.rsplit('/', 1)[-1]}: {count} rows read back whole")
PY
}

bench_measure_in "$out" "$rows" 28

measure "peer constant_memory" "$out/cells_peer" "$out/constant.xlsx" "$rows" constant
measure "peer default" "$out/cells_peer" "$out/default.xlsx" "$rows" default
measure "sstool xlsx write" "$sstool" xlsx write "$out/ours.xlsx" --sheet Data --csv "$out/rows.csv" \
  --numeric 1,2,5,6,7,10
check_rows "$out/ours.xlsx"
python3 - "${seconds[peer constant_memory]}" "${seconds[sstool xlsx write]}" \
  "${rss[peer default]}" "${rss[sstool xlsx write]}" <<'PY'
import sys
peer_s, ours_s, peer_rss, ours_rss = (float(v) for v in sys.argv[1:])
print(f"speed vs peer constant_memory: {peer_s / ours_s:.2f}x (goal >= 2)")
print(f"peak RSS vs peer default: {ours_rss / peer_rss:.3f} (goal <= 0.333)")
PY

# The database export: the table of bench-export.sh, whole, into one sheet.
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
bench_rows1m_table
cat >"$out/bench.ulq" <<INI
[Unload]
ConvertType=QueryToSelectFile
SourceType=Query
DestType=Excel
Sql=select * from bench.rows1m where id <= $rows
DestFile=$out/db.xlsx
SheetName=Data
RecordLimit=0
ReplaceExistFile=1
INI
measure "brannoch Excel session" "$brannoch" session="$out/bench.ulq" logfile="$out/bench.log" \
  db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
check_rows "$out/db.xlsx"
python3 - "${seconds[peer constant_memory]}" "${seconds[brannoch Excel session]}" \
  "${rss[peer default]}" "${rss[brannoch Excel session]}" <<'PY'
import sys
peer_s, ours_s, peer_rss, ours_rss = (float(v) for v in sys.argv[1:])
print(f"brannoch session speed vs peer constant_memory: {peer_s / ours_s:.2f}x (goal >= 2)")
print(f"brannoch peak RSS vs peer default: {ours_rss / peer_rss:.3f} (goal <= 0.333)")
PY
