#!/usr/bin/env bash
# Speed and memory of the database writers, the text file reader and the download, with the
# release build (-DBRANNOCH_BENCHMARKS=ON) against the test database:
#  - 200,000 rows x 10 mixed columns written by each strategy of the database writer against
#    the INSERT loop a user writes against ODBC (scripts/bench/plain_insert.c, every value as
#    SQL_C_CHAR text, a process of its own): the batch strategies against its parameter arrays of
#    1000 rows, one by one (engine DB2, a commit every 1000 rows) against its prepared INSERT run
#    per row with the same commits. Rounds are interleaved (each round runs everything once, each
#    in a process of its own, so that none inherits another's heap or peak memory); each writer's
#    share of its peer is taken within its round, by wall time and by CPU time (user and system
#    of the process), and the medians are printed beside the goal (at least 0.9 of the peer). The
#    machine may be shared: CPU-time shares move least with what else runs. Every writer's table
#    must hold exactly the peer's rows (compared by psql);
#  - peak memory of `dbtool dbwrite` from a CSV file of 100,000 and of 200,000 rows;
#  - the text file reader over 1,000,000 rows against Python's csv module over the same file;
#  - peak memory of `dbtool download` of a 500 MB file from a local HTTP server.
#   bench-dbwrite.sh [ROUNDS]   (3 unless given)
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

source ./scripts/bench-common.sh
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
out=$(mktemp -d)
trap 'kill "${server:-}" 2>/dev/null || true; rm -rf "$out"' EXIT
plain=$(bench_plain_insert "$out")
rows=200000
connection="DSN=$BRANNOCH_TEST_DSN;UID=db2inst1;PWD=secret;"

# The table every contender writes, made anew before each run (outside its time), and what it
# holds after the run: the count and a digest of its rows in id order.
recreate() {
  bench_psql -c "set client_min_messages = warning; create schema if not exists bench;
    drop table if exists bench.write10; create unlogged table bench.write10 (id bigint,
    qty integer, price numeric(14,2), name varchar(30), hash varchar(40), day date,
    stamp timestamp, ratio double precision, code varchar(3), small smallint)"
}
written() {
  bench_psql -At -c "select count(*) || ' ' || md5(string_agg(t::text, E'\n' order by t.id))
    from bench.write10 as t"
}

# Plain_named: the array loop with a column list (psqlODBC reads the statement's text for every
# row of an array: with this list a run takes about a quarter more instructions in all). The
# writers leave the list out here, as the columns are the table's own in its order.
named='("id","qty","price","name","hash","day","stamp","ratio","code","small")'
writers=(Plain_array Plain_named WriterBatchOperate WriterLoader Plain_single WriterOneByOne
  WriterValuesArray)
bench_rounds_in "$out"
for round in $(seq "$rounds"); do
  for name in "${writers[@]}"; do
    recreate
    case $name in
      Plain_named) bench_round "$name" "$plain" "$connection" bench.write10 "$rows" array "$named" ;;
      Plain_*) bench_round "$name" "$plain" "$connection" bench.write10 "$rows" "${name#Plain_}" ;;
      *) bench_round "$name" "$bench" --benchmark_filter="^BM_$name/" ;;
    esac
    digest=$(written)
    case $name in
      Plain_array) expected=$digest ;;
      *) if [ "$digest" != "$expected" ]; then
           echo "$name wrote other rows than the plain loop: $digest, not $expected" >&2
           exit 1
         fi ;;
    esac
  done
  echo "round $round of $rounds done" >&2
done
echo "$rows rows x 10 columns into bench.write10, medians of $rounds interleaved rounds;"
echo "every writer's rows equal to the plain loop's (${expected%% *} rows)"
bench_summary "$rows" "${writers[@]}"
goal="goal >= 0.9 by CPU and by wall time"
bench_ratio Plain_array WriterBatchOperate "$goal"
bench_ratio Plain_array WriterLoader "$goal"
bench_ratio Plain_named WriterBatchOperate "the peer naming its columns"
bench_ratio Plain_named WriterLoader "the peer naming its columns"
bench_ratio Plain_single WriterOneByOne "$goal"
bench_ratio Plain_array WriterValuesArray "multi-row INSERTs: no goal"

"$bench" --benchmark_format=json --benchmark_filter='^BM_TxtFileReader' >"$out/reader.json" 2>/dev/null
/usr/bin/python3 - "$out/reader.json" <<'PY'
import json, sys
reader = json.load(open(sys.argv[1]))["benchmarks"][0]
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
