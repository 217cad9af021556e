#!/usr/bin/env bash
# The SQL window on a 1,000,000-row result against the command line's TSV export of the same
# query, in one run (bench.rows1m of the test database, 10 mixed columns):
# - opening: "select * from" the table in a query window until its first rows and the record
#   count show; peak memory of the whole uitool process (/usr/bin/time);
# - copying all of it (corner click, Copy) to the clipboard seam, written out with clipsave:
#   the copy's seconds are the difference between a uitool run that opens, copies and saves
#   and one that only opens, so program start, logon and the query count on neither side;
# - the command line: rows per second between the log's "Start Convert" and "End Convert".
#   bench-sql-window.sh [release|asan]   (release by default; offscreen windows)
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
brannoch=$PWD/build/$config/app/brannoch
uitool=$PWD/build/$config/bin/uitool
[ -x "$brannoch" ] && [ -x "$uitool" ] || ./scripts/build.sh "$config" uitool brannoch

source ./scripts/bench-common.sh
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
bench_rows1m_table

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_window_home "$work"
rows=1000000
sql="select * from bench.rows1m"

cat >"$work/bench.ulq" <<INI
[Unload]
ConvertType=QueryToSelectFile
SourceType=Query
DestType=Tsv
FileType=Tsv
Sql=$sql
DestFile=$work/bench.tsv
Encoding=UTF-8
DestDelimiter=TAB
DestQuotedBy=None
DestHeader=-1
INI
"$brannoch" session="$work/bench.ulq" logfile="$work/cmd.log" \
  db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
cmd_rate=$(bench_log_rate "$work/cmd.log" "$rows")
rm -f "$work/bench.tsv"

window() {  # $1: extra script lines after the result shows; prints seconds and peak MB
  cat >"$work/script.txt" <<UI
$(bench_logon)
menu "Brannoch -- *" File/Sql Query
wait " Query"
set " Query" edtSql $sql
click " Query" tbRun
click " Query" btnWrap
dump " Query" $work/open.json
$1
quit
UI
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$uitool" --timeout 900 run "$work/script.txt" >/dev/null
  end=$(date +%s.%N)
  echo "$(python3 -c "print($end - $start)") $(( $(cat "$work/rss") / 1024 ))"
}
read -r open_seconds open_mb < <(window "")
status=$(python3 -c "
import json, sys
dump = json.load(open('$work/open.json'))
print([w['text'] for w in dump['widgets'] if w['name'] == 'SqlStatusBar'][0])")
read -r copy_seconds copy_mb < <(window "gridclick \" Query\" SqlGrid corner
menu \" Query\" SqlGrid/Copy
clipsave $work/copy.txt")
lines=$(python3 -c "print(open('$work/copy.txt', 'rb').read().count(b'\r\n'))")
[ "$lines" -eq $((rows + 1)) ] || { echo "the copy holds $lines lines" >&2; exit 1; }
copy_rate=$(python3 -c "print(round($rows / max($copy_seconds - $open_seconds, 0.001)))")
printf 'open: status "%s", peak %s MB\n' "$status" "$open_mb"
printf 'copy all: %s rows/s (peak %s MB); command line TSV: %s rows/s; ratio %s%%\n' \
  "$copy_rate" "$copy_mb" "$cmd_rate" "$(python3 -c "print(round(100 * $copy_rate / $cmd_rate))")"
