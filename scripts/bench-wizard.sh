#!/usr/bin/env bash
# Speed and memory of a window-mode export against the command line, in one run: the same query
# session (ROWS rows x 10 mixed columns of the test database into CSV) is run from the command
# line and through the query wizard driven by uitool (logon, File/Open Session, the summary
# page's Next, Close once the run has ended), each for 100,000 and for 1,000,000 rows.
# Rows per second come from each run's own log lines, "Start Convert" to "End Convert" (time
# stamps in milliseconds; the command line's logfile=, the session's LogFile for the wizard), so
# program start, logon and windows count on neither side; peak memory is the whole process's
# (/usr/bin/time).
#   bench-wizard.sh            (release build; offscreen windows)
set -euo pipefail
cd "$(dirname "$0")/.."
brannoch=$PWD/build/release/app/brannoch
uitool=$PWD/build/release/bin/uitool
[ -x "$brannoch" ] && [ -x "$uitool" ] || ./scripts/build.sh release

source ./scripts/bench-common.sh
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
bench_rows1m_table

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_window_home "$work"


for rows in 100000 1000000; do
  session=$work/bench$rows.ulq
  cat >"$session" <<INI
[Unload]
ConvertType=QueryToSelectFile
SourceType=Query
DestType=Csv
FileType=Csv
Sql=select * from bench.rows1m where id <= $rows
DestFile=$work/bench.csv
Encoding=UTF-8
DestDelimiter=,
DestQuotedBy="
DestHeader=-1
LogFile=$work/run.log
INI
  rm -f "$work/run.log" "$work/cmd.log"
  /usr/bin/time -f "%M" -o "$work/rss" "$brannoch" session="$session" logfile="$work/cmd.log" \
    db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
  lines=$(wc -l <"$work/bench.csv")
  [ "$lines" -eq $((rows + 1)) ] || { echo "command line wrote $lines lines" >&2; exit 1; }
  cmd_rate=$(bench_log_rate "$work/cmd.log" "$rows")
  cmd_rss=$(( $(cat "$work/rss") / 1024 ))
  rm -f "$work/bench.csv" "$work/run.log"

  bench_session_script "$session" "Export Query To File Session" >"$work/script.txt"
  /usr/bin/time -f "%M" -o "$work/rss" "$uitool" --timeout 900 run "$work/script.txt" >"$work/events"
  lines=$(wc -l <"$work/bench.csv")
  [ "$lines" -eq $((rows + 1)) ] || { echo "the wizard wrote $lines lines" >&2; exit 1; }
  wiz_rate=$(bench_log_rate "$work/run.log" "$rows")
  wiz_rss=$(( $(cat "$work/rss") / 1024 ))
  rm -f "$work/bench.csv" "$work/run.log"
  printf '%8s rows: command line %7s rows/s, %4s MB;  wizard %7s rows/s (%s%%), %4s MB\n' \
    "$rows" "$cmd_rate" "$cmd_rss" "$wiz_rate" \
    "$(python3 -c "print(round(100 * $wiz_rate / $cmd_rate))")" "$wiz_rss"
done
