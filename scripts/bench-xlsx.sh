#!/usr/bin/env bash
# Speed and memory of the XLSX writer against libxlsxwriter: the peer program
# (scripts/bench/cells_peer.c) writes the benchmark rows of tools/common/BenchRows.h in
# constant_memory mode and in its default mode; `sstool xlsx write` (release build) writes the
# same rows from a CSV file through the exporter's Excel writer, CSV reading included (numeric
# columns 1,2,5,6,7,10); `brannoch` exports bench.rows1m_note of the test database (the table of
# bench-export.sh: ten mixed columns and an unbounded text column) to an .xlsx with RecordLimit 0,
# at the driver's defaults (psqlODBC's prefetch of 100 rows) and at Fetch=1000. Rounds are
# interleaved (each runs every program once); wall and CPU time (user and system) of each whole
# process, peak RSS from /usr/bin/time; the session's speed against the peer's constant_memory
# mode is taken round by round, and the medians are printed beside the goals: at least 2x by
# wall time and 1.5x by CPU time, memory flat (about 130 MB).
#   bench-xlsx.sh [ROWS [ROUNDS]]     (default 1000000 rows, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-1000000}
rounds=${2:-3}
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

eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
bench_rows1m_note_table
bench_odbc_settings "$out"
cat >"$out/bench.ulq" <<INI
[Unload]
ConvertType=QueryToSelectFile
SourceType=Query
DestType=Excel
Sql=select * from bench.rows1m_note where id <= $rows
DestFile=$out/db.xlsx
SheetName=Data
RecordLimit=0
ReplaceExistFile=1
INI

for round in $(seq "$rounds"); do
  timed "$out/peer-constant" "$out/cells_peer" "$out/constant.xlsx" "$rows" constant
  timed "$out/peer-default" "$out/cells_peer" "$out/default.xlsx" "$rows" default
  timed "$out/sstool" "$sstool" xlsx write "$out/ours.xlsx" --sheet Data --csv "$out/rows.csv" \
    --numeric 1,2,5,6,7,10
  for setting in default 1000; do
    export ODBCINI=$out/odbc-$setting.ini
    timed "$out/session-$setting" "$brannoch" \
      session="$out/bench.ulq" logfile="$out/bench.log" db2_server="$BRANNOCH_TEST_DSN" \
      db2_username=db2inst1 db2_password=secret
  done
  echo "round $round of $rounds done" >&2
done
check_rows "$out/ours.xlsx"
check_rows "$out/db.xlsx"

/usr/bin/python3 - "$out" "$rows" "$rounds" <<'PY'
import statistics, sys
out, rows, rounds = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def runs(name):
    return [tuple(float(v) for v in line.split()) for line in open(f"{out}/{name}")]
peer = runs("peer-constant")
print(f"{rows} rows, medians of {rounds} interleaved rounds")
names = [("peer-constant", "peer constant_memory"), ("peer-default", "peer default"),
         ("sstool", "sstool xlsx write"), ("session-default", "session, driver defaults"),
         ("session-1000", "session, Fetch=1000")]
for name, label in names:
    ours = runs(name)
    wall = statistics.median(r[0] for r in ours)
    cpu = statistics.median(r[1] for r in ours)
    line = (f"{label:26} {rows / wall:>10,.0f} rows/s  wall {wall:6.2f} s  cpu {cpu:6.2f} s"
            f"  peak {max(r[2] for r in ours) / 1024:6.1f} MB")
    if name != "peer-constant" and not name.startswith("peer"):
        by_wall = statistics.median(p[0] / o[0] for p, o in zip(peer, ours))
        by_cpu = statistics.median(p[1] / o[1] for p, o in zip(peer, ours))
        line += f"  vs peer constant_memory: wall {by_wall:.2f}x, cpu {by_cpu:.2f}x"
        if name.startswith("session"):
            met = by_wall >= 2 and by_cpu >= 1.5
            line += f" (goal >= 2x wall, >= 1.5x cpu: {'met' if met else 'NOT met'})"
    print(line)
PY
