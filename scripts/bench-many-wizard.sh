#!/usr/bin/env bash
# Speed and memory of "Export Tables To Files" in the window mode against the command line, in
# one run: the same .ula session (20 tables of 50,000 rows x 10 mixed columns of the test
# database, one CSV file each) is run from the command line and through the wizard driven by
# uitool (logon, File/Open Session, the summary page's Next, Close once the run has ended).
# Rows per second come from each run's own log lines, "Start Convert" to "End Convert" (the
# command line's logfile=, the session's LogFile for the wizard), so program start, logon and
# windows count on neither side; peak memory is the whole process's (/usr/bin/time), and also
# above each side's peak for the same session on empty tables.
#   bench-many-wizard.sh       (release build; offscreen windows)
set -euo pipefail
cd "$(dirname "$0")/.."
brannoch=$PWD/build/release/app/brannoch
uitool=$PWD/build/release/bin/uitool
[ -x "$brannoch" ] && [ -x "$uitool" ] || ./scripts/build.sh release

tables=20
rows=50000
source ./scripts/bench-common.sh
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
{
  echo "create schema if not exists benchmany;"
  for n in $(seq -w 1 $tables); do
    echo "create unlogged table if not exists benchmany.t$n as"
    bench_mixed_select "$rows"
  done
} | bench_psql

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_window_home "$work"


check() {
  local files lines
  files=$(find "$work/out" -name '*.csv' | wc -l)
  lines=$(cat "$work"/out/*.csv | wc -l)
  [ "$files" -eq $tables ] && [ "$lines" -eq $((tables * (rows + 1))) ] ||
    { echo "$1 wrote $files files, $lines lines" >&2; exit 1; }
  rm -rf "$work/out"
}

session=$work/bench.ula
items=$(seq -s, -f 'T%02g' 1 $tables)
cat >"$session" <<INI
[Unload]
ConvertType=TableSetToSelectFileSet
SourceType=TableSet
DestType=CsvSet
SourceSchema=benchmany
SelectedItems=${items,,}
DestFolder=$work/out
Encoding=UTF-8
DestDelimiter=,
DestQuotedBy="
DestHeader=1
FileType=csv
LogFile=$work/run.log
INI
total=$((tables * rows))
/usr/bin/time -f "%M" -o "$work/rss" "$brannoch" session="$session" logfile="$work/cmd.log" \
  db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
check "the command line"
cmd_rate=$(bench_log_rate "$work/cmd.log" "$total")
cmd_rss=$(( $(cat "$work/rss") / 1024 ))
rm -f "$work/run.log"

bench_session_script "$session" "Export Tables To Files Session" >"$work/script.txt"
/usr/bin/time -f "%M" -o "$work/rss" "$uitool" --timeout 900 run "$work/script.txt" >"$work/events"
check "the wizard"
wiz_rate=$(bench_log_rate "$work/run.log" "$total")
wiz_rss=$(( $(cat "$work/rss") / 1024 ))
printf '%s tables x %s rows: command line %7s rows/s, %4s MB;  wizard %7s rows/s (%s%%), %4s MB\n' \
  "$tables" "$rows" "$cmd_rate" "$cmd_rss" "$wiz_rate" \
  "$(python3 -c "print(round(100 * $wiz_rate / $cmd_rate))")" "$wiz_rss"

# Like with like: each side's peak for the same session on 20 empty tables is its baseline (for
# the window process: Qt, fonts, the main window and the wizard's pages); the export's own
# memory is the peak above it.
{
  echo "create schema if not exists benchmany0;"
  for n in $(seq -w 1 $tables); do
    echo "create unlogged table if not exists benchmany0.t$n as select * from benchmany.t$n where false;"
  done
} | bench_psql
sed -e 's/^SourceSchema=benchmany$/SourceSchema=benchmany0/' "$session" >"$work/empty.ula"
/usr/bin/time -f "%M" -o "$work/rss" "$brannoch" session="$work/empty.ula" \
  db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
cmd_base=$(( $(cat "$work/rss") / 1024 ))
rm -rf "$work/out"
sed "s#answer OK $session#answer OK $work/empty.ula#" "$work/script.txt" >"$work/empty.txt"
/usr/bin/time -f "%M" -o "$work/rss" "$uitool" --timeout 600 run "$work/empty.txt" >/dev/null
wiz_base=$(( $(cat "$work/rss") / 1024 ))
printf 'empty tables: command line %4s MB, wizard %4s MB;  above them: command line %4s MB, wizard %4s MB (%+d MB)\n' \
  "$cmd_base" "$wiz_base" $((cmd_rss - cmd_base)) $((wiz_rss - wiz_base)) \
  $(( (wiz_rss - wiz_base) - (cmd_rss - cmd_base) ))
