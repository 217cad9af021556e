#!/usr/bin/env bash
# Speed and memory of command-line exports: exports ROWS rows x 10 mixed columns of the test
# database to CSV, TSV, JSON, XML, HTML and an SQL script through session files with the release
# build, and in the same run times
# `psql \copy (...) to ... csv` of the same query and, when the database benchmark is built
# (-DBRANNOCH_BENCHMARKS=ON), the plain block-fetch ODBC read of the 1,000,000 rows.
#   bench-export.sh [ROWS]     (at most 1000000, the default; run 100000 too: memory stays flat)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
brannoch=$PWD/build/release/app/brannoch
[ -x "$brannoch" ] || ./scripts/build.sh release

eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
psql_db() { psql -X -q -h 127.0.0.1 -p "$BRANNOCH_TEST_PGPORT" -U db2inst1 -d sample "$@"; }

# The same table the database benchmark reads (database/bench), so the three figures compare.
psql_db -v ON_ERROR_STOP=1 <<SQL
create schema if not exists bench;
create unlogged table if not exists bench.rows1m as
select n::bigint as id, (n % 1000)::integer as qty, (n * 1.25)::numeric(14,2) as price,
  ('name ' || n)::varchar(30) as name, md5(n::text)::varchar(40) as hash,
  (date '2020-01-01' + (n % 1000)) as day,
  (timestamp '2020-01-01 00:00:00' + n * interval '1 second') as stamp,
  (n / 7.0)::double precision as ratio, ('C' || (n % 10))::varchar(3) as code,
  (n % 100)::smallint as small
from generate_series(1, 1000000) as n;
SQL
query="select * from bench.rows1m where id <= $rows"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now() { date +%s.%N; }
rate() { python3 -c "import sys; print(round($rows / (float(sys.argv[2]) - float(sys.argv[1]))))" "$1" "$2"; }

# The plain block-fetch ODBC loop first: the figures below are shares of its rate.
bench=build/release/database/brannoch_database_bench
plain=""
if [ -x "$bench" ]; then
  "$bench" --benchmark_filter=PlainOdbc --benchmark_format=json >"$out/plain.json" 2>/dev/null
  plain=$(python3 -c "import json,sys; b=json.load(open(sys.argv[1]))['benchmarks'][0]; print(round(b['rows/s']))" "$out/plain.json")
  echo "plain ODBC loop:    $plain rows/s (1,000,000 rows)"
else
  echo "plain ODBC loop:    build with -DBRANNOCH_BENCHMARKS=ON for database/bench"
fi

start=$(now)
psql_db -c "\\copy ($query) to '$out/psql.csv' csv"
end=$(now)
echo "psql \\copy:         $(rate "$start" "$end") rows/s"

# Every text format through a session file, as a user runs it.
for kind in Csv Tsv Json Xml Html Sql; do
  cat >"$out/bench.ulq" <<INI
[Unload]
ConvertType=QueryToSelectFile
SourceType=Query
DestType=$kind
FileType=$kind
Sql=$query
DestFile=$out/bench.$kind
Encoding=UTF-8
DestDelimiter=,
DestQuotedBy="
DestQuotedNumber=0
JsonFormat=JSON Lines
DestDBType=PostgreSQL
DestTable=ROWS1M
INI
  start=$(now)
  /usr/bin/time -f "%M" -o "$out/rss" "$brannoch" session="$out/bench.ulq" logfile="$out/bench.log" \
    db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
  end=$(now)
  r=$(rate "$start" "$end")
  share=""
  [ -n "$plain" ] && share=$(python3 -c "print(f'{100 * $r / $plain:.0f}% of the plain loop')")
  printf '%-6s %9s rows/s  %s  peak memory %s MB\n' "$kind" "$r" "$share" "$(( $(cat "$out/rss") / 1024 ))"
  rm -f "$out/bench.$kind"
done
