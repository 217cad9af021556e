#!/usr/bin/env bash
# Rows per second and peak memory of command-line exports at scale: `brannoch` (release build)
# exports the first 1, 5 and 10 million rows of a 10-column table of the test database (the
# columns of bench-export.sh) to CSV and to XLSX (RecordLimit 0: a new sheet every 1,048,575
# rows), one run each, and prints a markdown table with the machine it ran on.
#   bench-scale.sh [MILLIONS...]   (default: 1 5 10)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 5 10)
brannoch=$PWD/build/release/app/brannoch
[ -x "$brannoch" ] || ./scripts/build.sh release

eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
largest=0
for size in "${sizes[@]}"; do [ "$size" -gt "$largest" ] && largest=$size; done
# The table grows to the largest size asked for; rows already there are kept.
psql -X -q -h 127.0.0.1 -p "$BRANNOCH_TEST_PGPORT" -U db2inst1 -d sample -v ON_ERROR_STOP=1 <<SQL
create schema if not exists bench;
create unlogged table if not exists bench.rows_scale (id bigint, qty integer, price numeric(14,2),
  name varchar(30), hash varchar(40), day date, stamp timestamp, ratio double precision,
  code varchar(3), small smallint);
insert into bench.rows_scale
select n, (n % 1000)::integer, n * 1.25, 'name ' || n, md5(n::text),
  date '2020-01-01' + (n % 1000)::integer, timestamp '2020-01-01 00:00:00' + n * interval '1 second',
  n / 7.0, 'C' || (n % 10), (n % 100)::smallint
from generate_series((select coalesce(max(id), 0) + 1 from bench.rows_scale),
                     $largest * 1000000) as n;
SQL

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpu=$(grep -m1 "model name" /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
memory=$(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)
echo "Machine: $cpu, $(nproc) cores, $memory, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo
echo "| Rows | Format | Rows per second | Peak memory | File size |"
echo "|---:|---|---:|---:|---:|"
for size in "${sizes[@]}"; do
  rows=$((size * 1000000))
  for kind in Csv Excel; do
    extension=$([ "$kind" = Excel ] && echo xlsx || echo csv)
    cat >"$out/scale.ulq" <<INI
[Unload]
ConvertType=QueryToSelectFile
SourceType=Query
DestType=$kind
FileType=$kind
Sql=select * from bench.rows_scale where id <= $rows
DestFile=$out/scale.$extension
Encoding=UTF-8
DestDelimiter=,
DestQuotedBy="
DestQuotedNumber=0
SheetName=Data
RecordLimit=0
ReplaceExistFile=1
INI
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$out/rss" "$brannoch" session="$out/scale.ulq" \
      logfile="$out/scale.log" db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 \
      db2_password=secret
    end=$(date +%s.%N)
    python3 - "$rows" "$kind" "$start" "$end" "$(cat "$out/rss")" \
      "$(stat -c %s "$out/scale.$extension")" <<'PY'
import sys
rows, kind, start, end, rss, size = sys.argv[1:]
rate = int(rows) / (float(end) - float(start))
print(f"| {int(rows):,} | {'XLSX' if kind == 'Excel' else 'CSV'} | {rate:,.0f} | "
      f"{int(rss) / 1024:,.0f} MB | {int(size) / 1048576:,.0f} MB |")
PY
    # Nothing mislaid: the rows are counted and the first one read back by Python's own readers.
    /usr/bin/python3 - "$rows" "$out/scale.$extension" <<'PY'
import csv, hashlib, re, sys, zipfile
rows, path = int(sys.argv[1]), sys.argv[2]
expected = ["1", "name 1", hashlib.md5(b"1").hexdigest()]
if path.endswith(".csv"):
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)  # no header line
        first = next(reader)
        count = 1 + sum(1 for _ in reader)
    got = [first[0], first[3], first[4]]
else:
    import openpyxl
    count = 0
    with zipfile.ZipFile(path) as book:
        for name in book.namelist():
            if re.fullmatch(r"xl/worksheets/sheet\d+\.xml", name):
                tail = b""
                with book.open(name) as part:
                    while chunk := part.read(1 << 22):
                        count += (tail + chunk).count(b"<row ") - tail.count(b"<row ")
                        tail = chunk[-4:]
    count -= count // 1048576 + (1 if count % 1048576 else 0)  # a header per sheet
    sheet = openpyxl.load_workbook(path, read_only=True)["Data"]
    first = next(sheet.iter_rows(min_row=2, max_row=2, values_only=True))
    got = [str(first[0]), first[3], first[4]]
if count != rows or got != expected:
    sys.exit(f"{path}: {count} rows, first {got}; expected {rows} rows, first {expected}")
PY
    rm -f "$out/scale.$extension"
  done
done
