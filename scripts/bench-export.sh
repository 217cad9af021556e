#!/usr/bin/env bash
# Speed and memory of command-line exports: exports ROWS rows x 10 mixed columns of the test
# database to CSV, TSV, JSON, XML, HTML and an SQL script through session files with the release
# build, and in the same run times
# `psql \copy (...) to ... csv` of the same query and, when the database benchmark is built
# (-DBRANNOCH_BENCHMARKS=ON), the plain block-fetch ODBC read of the 1,000,000 rows. Both ODBC
# readers go through a data source with the driver's defaults (psqlODBC's own prefetch of 100
# rows; the test DSN's Fetch=1000 left out), so that the figures do not hang on a driver setting.
#   bench-export.sh [ROWS [ROUNDS]]   (ROWS at most 1000000, the default; run 100000 too: memory
#                                       stays flat. ROUNDS: 3 unless given; medians are reported)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
rounds=${2:-3}
brannoch=$PWD/build/release/app/brannoch
[ -x "$brannoch" ] || ./scripts/build.sh release

source ./scripts/bench-common.sh
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
psql_db() { psql -X -q -h 127.0.0.1 -p "$BRANNOCH_TEST_PGPORT" -U db2inst1 -d sample "$@"; }

# The same table the database benchmark reads (database/bench), so the three figures compare.
bench_rows1m_table
query="select * from bench.rows1m where id <= $rows"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The test data source without its Fetch setting; UseDeclareFetch stays (without it the driver
# reads the whole result into memory before the first row).
grep -v '^Fetch=' "$ODBCINI" >"$out/odbc.ini"
export ODBCINI=$out/odbc.ini

now() { date +%s.%N; }
rate() { python3 -c "import sys; print(round($rows / (float(sys.argv[2]) - float(sys.argv[1]))))" "$1" "$2"; }
median() { python3 -c "import statistics, sys; print(round(statistics.median(map(float, sys.argv[1:]))))" "$@"; }

kinds=(Csv Tsv Json Xml Html Sql)
bench=build/release/database/brannoch_database_bench
declare -A rates peaks shares
plains=()
copies=()

# One round: the plain block-fetch ODBC loop, psql \copy, then every text format through a
# session file, as a user runs it. A single run moves by 10-25% with whatever else the host
# runs, so the figures are the medians over the rounds, each format's share taken against the
# plain loop of its own round.
for round in $(seq "$rounds"); do
  plain=""
  if [ -x "$bench" ]; then
    "$bench" --benchmark_filter=PlainOdbc --benchmark_format=json >"$out/plain.json" 2>/dev/null
    plain=$(python3 -c "import json,sys; b=json.load(open(sys.argv[1]))['benchmarks'][0]; print(round(b['rows/s']))" "$out/plain.json")
    plains+=("$plain")
  fi

  start=$(now)
  psql_db -c "\\copy ($query) to '$out/psql.csv' csv"
  end=$(now)
  copies+=("$(rate "$start" "$end")")

  for kind in "${kinds[@]}"; do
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
    rates[$kind]+=" $r"
    peaks[$kind]+=" $(( $(cat "$out/rss") / 1024 ))"
    [ -n "$plain" ] && shares[$kind]+=" $(python3 -c "print(100 * $r / $plain)")"
    rm -f "$out/bench.$kind"
  done
done

echo "medians of $rounds rounds, $rows rows each:"
if [ ${#plains[@]} -gt 0 ]; then
  echo "plain ODBC loop:    $(median "${plains[@]}") rows/s  (rounds: ${plains[*]})"
else
  echo "plain ODBC loop:    build with -DBRANNOCH_BENCHMARKS=ON for database/bench"
fi
echo "psql \\copy:         $(median "${copies[@]}") rows/s"
for kind in "${kinds[@]}"; do
  share=""
  [ -n "${shares[$kind]:-}" ] && share="$(median ${shares[$kind]})% of the plain loop"
  printf '%-6s %9s rows/s  %s  peak memory %s MB  (rounds:%s)\n' "$kind" "$(median ${rates[$kind]})" \
    "$share" "$(python3 -c "import sys; print(max(map(int, sys.argv[1:])))" ${peaks[$kind]})" "${rates[$kind]}"
done
