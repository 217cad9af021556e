#!/usr/bin/env bash
# Speed and memory of the database writers, the text file reader and the download, with the
# release build (-DBRANNOCH_BENCHMARKS=ON) against the test database:
#  - 200,000 rows x 10 mixed columns written one by one (engine DB2, a commit every 1000 rows)
#    against a plain prepared INSERT loop over ODBC with the same commits, in the same run, and
#    the batch strategies against a plain parameter-array loop (arrays of 1000 rows);
#  - peak memory of `dbtool dbwrite` from a CSV file of 100,000 and of 200,000 rows;
#  - the text file reader over 1,000,000 rows against Python's csv module over the same file;
#  - peak memory of `dbtool download` of a 500 MB file from a local HTTP server.
#   bench-dbwrite.sh
set -euo pipefail
cd "$(dirname "$0")/.."
release=$PWD/build/release
if [ ! -x "$release/conversion/brannoch_conversion_bench" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRANNOCH_BENCHMARKS=ON >/dev/null
  cmake --build build/release -j "${BRANNOCH_JOBS:-2}" --target brannoch_conversion_bench dbtool
fi
bench=$release/conversion/brannoch_conversion_bench
dbtool=$release/tools/dbtool/dbtool

eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
out=$(mktemp -d)
trap 'kill "${server:-}" 2>/dev/null || true; rm -rf "$out"' EXIT

"$bench" --benchmark_format=json >"$out/bench.json" 2>/dev/null
/usr/bin/python3 - "$out/bench.json" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
# Rows one at a time against the plain per-row loop; the batch strategies against the plain
# parameter-array loop (goal: at least 90 %).
peers = {"BM_WriterBatchOperate": "BM_PlainParamArray", "BM_WriterLoader": "BM_PlainParamArray"}
for name, run in runs.items():
    share = ""
    if name.startswith("BM_Writer"):
        peer = peers.get(name, "BM_PlainPreparedInsert")
        share = f"  ({run['rows/s'] / runs[peer]['rows/s']:.0%} of {peer[3:]})"
    print(f"{name:24} {run['rows/s']:>12,.0f} rows/s  maxrss {run['maxrss_kB'] / 1024:6.1f} MB{share}")
PY

# Python's csv module over the file the reader benchmark read.
csvfile=$(ls -t "${TMPDIR:-/tmp}"/brannoch_bench_rows_1000000.csv | head -1)
/usr/bin/python3 - "$csvfile" <<'PY'
import csv, sys, time
start = time.perf_counter()
rows = 0
with open(sys.argv[1], newline="", encoding="utf-8") as handle:
    reader = csv.reader(handle)
    next(reader)
    for row in reader:
        rows += 1
print(f"{'python csv':24} {rows / (time.perf_counter() - start):>12,.0f} rows/s")
PY

# Peak memory of a whole dbwrite run (reader, loop, writer) at two sizes: it must not grow.
psql -X -q -h 127.0.0.1 -p "$BRANNOCH_TEST_PGPORT" -U db2inst1 -d sample -c \
  "set client_min_messages = warning; drop table if exists bench.dbwrite; create unlogged table bench.dbwrite (like bench.write10)"
target="DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=$BRANNOCH_TEST_PGPORT;DATABASE=sample;UID=db2inst1;PWD=secret;"
for rows in 100000 200000; do
  head -n $((rows + 1)) "$csvfile" >"$out/rows.txt"
  psql -X -q -h 127.0.0.1 -p "$BRANNOCH_TEST_PGPORT" -U db2inst1 -d sample -c "truncate bench.dbwrite"
  /usr/bin/time -f "%M" -o "$out/rss" "$dbtool" dbwrite --file "$out/rows.txt" --target "$target" \
    --engine DB2 --table bench.dbwrite >"$out/status"
  echo "dbwrite $rows rows:       $(cat "$out/status"), peak memory $(( $(cat "$out/rss") / 1024 )) MB"
done

# A 500 MB download: the body goes to the file as it arrives.
mkdir -p "$out/www"
truncate -s 500M "$out/www/big.bin"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$out/www" && exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
server=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
/usr/bin/time -f "%M %e" -o "$out/rss" "$dbtool" download "http://127.0.0.1:$port/big.bin" "$out/big.bin" >/dev/null
cmp "$out/www/big.bin" "$out/big.bin"
read -r rss seconds <"$out/rss"
echo "download 500 MB:         peak memory $((rss / 1024)) MB, $seconds s, identical"
