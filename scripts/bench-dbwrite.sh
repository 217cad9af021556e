#!/usr/bin/env bash
# Speed and memory of the database writers, the text file reader and the download, with the
# release build (-DBRANNOCH_BENCHMARKS=ON) against the test database:
#  - 200,000 rows x 10 mixed columns written one by one (engine DB2, a commit every 1000 rows)
#    against a plain prepared INSERT loop over ODBC with the same commits, in the same run, and
#    the batch strategies against a plain parameter-array loop (arrays of 1000 rows, every
#    value as SQL_C_CHAR text); wall and CPU time, in interleaved rounds;
#  - peak memory of `dbtool dbwrite` from a CSV file of 100,000 and of 200,000 rows;
#  - the text file reader over 1,000,000 rows against Python's csv module over the same file;
#  - peak memory of `dbtool download` of a 500 MB file from a local HTTP server.
#   bench-dbwrite.sh [ROUNDS]   (3 unless given; the writers run in interleaved rounds, medians)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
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

# The writers and their plain peers in interleaved rounds (each round runs them all once, each
# in a process of its own, so that none inherits another's heap or peak memory); each writer's
# share of its peer is taken within its round, by wall time and by CPU time, and the medians are
# printed beside the goal (at least 90 % of the peer). The machine may be shared: CPU-time shares
# move least with what else runs.
writers=(BM_PlainPreparedInsert BM_PlainParamArray BM_WriterOneByOne BM_WriterBatchOperate
  BM_WriterLoader BM_WriterValuesArray)
for round in $(seq "$rounds"); do
  for name in "${writers[@]}"; do
    "$bench" --benchmark_format=json --benchmark_filter="^$name/" \
      >"$out/round-$round-$name.json" 2>/dev/null
  done
  echo "round $round of $rounds done" >&2
done
"$bench" --benchmark_format=json --benchmark_filter='^BM_TxtFileReader' >"$out/reader.json" 2>/dev/null
/usr/bin/python3 - "$out" "$rounds" "${writers[@]}" <<'PY'
import json, statistics, sys
out, rounds, writers = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
per_round = []
for round in range(1, rounds + 1):
    per_round.append({name: json.load(open(f"{out}/round-{round}-{name}.json"))["benchmarks"][0]
                      for name in writers})
# Rows one at a time against the plain per-row loop; the batch strategies against the plain
# parameter-array loop.
peers = {"BM_WriterBatchOperate": "BM_PlainParamArray", "BM_WriterLoader": "BM_PlainParamArray"}
print(f"medians of {rounds} interleaved rounds")
for name in per_round[0]:
    rate = statistics.median(r[name]["rows/s"] for r in per_round)
    cpu = statistics.median(r[name]["cpu_time"] for r in per_round) / 1000
    peak = max(r[name]["maxrss_kB"] for r in per_round) / 1024
    line = f"{name:24} {rate:>12,.0f} rows/s  cpu {cpu:6.2f} s  maxrss {peak:6.1f} MB"
    if name.startswith("BM_Writer"):
        peer = peers.get(name, "BM_PlainPreparedInsert")
        by_wall = statistics.median(r[name]["rows/s"] / r[peer]["rows/s"] for r in per_round)
        by_cpu = statistics.median(r[peer]["cpu_time"] / r[name]["cpu_time"] for r in per_round)
        line += f"  share of {peer[3:]}: wall {by_wall:.2f}, cpu {by_cpu:.2f}"
        if name in peers:
            line += f" (goal >= 0.9: {'met' if by_wall >= 0.9 else 'NOT met'})"
    print(line)
reader = json.load(open(f"{out}/reader.json"))["benchmarks"][0]
print(f"{'BM_TxtFileReader':24} {reader['rows/s']:>12,.0f} rows/s")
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
