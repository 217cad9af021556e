#!/usr/bin/env bash
# Speed and memory of a window-mode export into an .xlsx workbook against the command line, in
# one run: the same table session (1,000,000 rows x 10 mixed columns of the test database) runs
# from the command line and through the table wizard driven by uitool (logon, File/Open Session,
# the summary page's Next, Close once the run has ended). Rows per second come from each run's
# own log lines, "Start Convert" to "End Convert"; peak memory is the whole process's
# (/usr/bin/time), and also above each side's peak for the same session on an empty table. Then the time the Excel page takes to list the sheets of a 200,000-row
# workbook (a wizard that names it, less the same wizard naming a missing file) against
# `sstool xlsx sheets` on it.
#   bench-excel-wizard.sh            (release build; offscreen windows)
set -euo pipefail
cd "$(dirname "$0")/.."
brannoch=$PWD/build/release/app/brannoch
uitool=$PWD/build/release/bin/uitool
sstool=$PWD/build/release/bin/sstool
[ -x "$brannoch" ] && [ -x "$uitool" ] && [ -x "$sstool" ] || ./scripts/build.sh release

source ./scripts/bench-common.sh
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
bench_rows1m_table
bench_psql <<SQL
create unlogged table if not exists bench.rows200k as
select * from bench.rows1m where id <= 200000;
SQL

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bench_window_home "$work"

# Data rows of the workbook: each sheet's rows less its header.
rows_in() {
  "$sstool" xlsx sheets "$1" | awk -F'\t' '$2 > 0 { sum += $2 - 1 } END { print sum + 0 }'
}
logon=$(bench_logon)

session=$work/bench.uld
rows=1000000
cat >"$session" <<INI
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Excel
SourceSchema=bench
SourceTable=rows1m
DestFile=$work/bench.xlsx
SheetName=rows1m
SaveType=Replace
RecordLimit=1048576
ReplaceExistFile=-1
LogFile=$work/run.log
INI
/usr/bin/time -f "%M" -o "$work/rss" "$brannoch" session="$session" logfile="$work/cmd.log" \
  db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
[ "$(rows_in "$work/bench.xlsx")" -eq $rows ] || { echo "command line rows differ" >&2; exit 1; }
cmd_rate=$(bench_log_rate "$work/cmd.log" "$rows")
cmd_rss=$(( $(cat "$work/rss") / 1024 ))
rm -f "$work/bench.xlsx" "$work/bench.xlsx.bak" "$work/run.log"

bench_session_script "$session" "Export Table To File Session" >"$work/script.txt"
/usr/bin/time -f "%M" -o "$work/rss" "$uitool" --timeout 1800 run "$work/script.txt" >"$work/events"
[ "$(rows_in "$work/bench.xlsx")" -eq $rows ] || { echo "wizard rows differ" >&2; exit 1; }
wiz_rate=$(bench_log_rate "$work/run.log" "$rows")
wiz_rss=$(( $(cat "$work/rss") / 1024 ))
printf '%8s rows to .xlsx: command line %7s rows/s, %4s MB;  wizard %7s rows/s (%s%%), %4s MB\n' \
  "$rows" "$cmd_rate" "$cmd_rss" "$wiz_rate" \
  "$(python3 -c "print(round(100 * $wiz_rate / $cmd_rate))")" "$wiz_rss"

# Like with like: each side's peak for the same session on an empty table is its baseline (for
# the window process: Qt, fonts, the main window and the wizard's pages; for the command line:
# its start and logon); the export's own memory is the peak above it.
bench_psql <<SQL
create unlogged table if not exists bench.rows0 as select * from bench.rows1m where false;
SQL
sed -e 's/rows1m/rows0/g' -e "s#$work/bench.xlsx#$work/empty.xlsx#" "$session" >"$work/empty.uld"
/usr/bin/time -f "%M" -o "$work/rss" "$brannoch" session="$work/empty.uld" \
  db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
cmd_base=$(( $(cat "$work/rss") / 1024 ))
sed "s#answer OK $session#answer OK $work/empty.uld#" "$work/script.txt" >"$work/empty.txt"
/usr/bin/time -f "%M" -o "$work/rss" "$uitool" --timeout 600 run "$work/empty.txt" >/dev/null
wiz_base=$(( $(cat "$work/rss") / 1024 ))
printf 'empty table: command line %4s MB, wizard %4s MB;  above them: command line %4s MB, wizard %4s MB (%+d MB)\n' \
  "$cmd_base" "$wiz_base" $((cmd_rss - cmd_base)) $((wiz_rss - wiz_base)) \
  $(( (wiz_rss - wiz_base) - (cmd_rss - cmd_base) ))

# The sheet list of a 200,000-row workbook.
sed -e 's/rows1m/rows200k/g' -e "s#$work/bench.xlsx#$work/list.xlsx#" "$session" >"$work/list.uld"
"$brannoch" session="$work/list.uld" db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 \
  db2_password=secret
page() {
  cat >"$work/page.txt" <<UI
$logon
menu "Brannoch -- *" File/Export Table To File
wait "Select Convert Type"
pick "Select Convert Type" rgTargetFormat Excel
click "Select Convert Type" btnNext
wait "Source"
pick "Source" cbbSourceSchema bench
pick "Source" cbbSourceTable rows200k
click "Source" btnNext
wait "Target"
set "Target" edtDataFile $1
dump "Target" $work/page.json
key "Target" Escape
gone "Target"
quit
UI
  local start end
  start=$(date +%s.%N)
  "$uitool" --timeout 600 run "$work/page.txt" >/dev/null
  end=$(date +%s.%N)
  python3 -c "print($end - $start)"
}
best() {  # the fastest of three runs
  local best=""
  for _ in 1 2 3; do
    local t; t=$("$@")
    best=$(python3 -c "print(min(float('$t'), float('${best:-$t}')))")
  done
  echo "$best"
}
base=$(best page "$work/missing.xlsx")
named=$(best page "$work/list.xlsx")
python3 -c "import json,sys; w=[w for w in json.load(open('$work/page.json'))['widgets'] if w['name']=='cbbSheetName'][0]; assert w['items']==['rows200k'], w"
sheets_time() {
  local start end
  start=$(date +%s.%N)
  "$sstool" xlsx sheets "$work/list.xlsx" >/dev/null
  end=$(date +%s.%N)
  python3 -c "print($end - $start)"
}
sst=$(best sheets_time)
python3 -c "
page = $named - $base
print('sheet list of a 200,000-row workbook: page %.2f s, sstool xlsx sheets %.2f s (%.2fx)' % (page, $sst, page / $sst))"
