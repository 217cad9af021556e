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

eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
psql -X -q -h 127.0.0.1 -p "$BRANNOCH_TEST_PGPORT" -U db2inst1 -d sample -v ON_ERROR_STOP=1 <<SQL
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own: registry store, application data and the update check stay out of it.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export XDG_RUNTIME_DIR=$work/home QT_QPA_PLATFORM=offscreen BRANNOCH_SERVICE_URL=http://127.0.0.1:9/
mkdir -p "$XDG_CONFIG_HOME/Tarvolin"
printf '[Software\\Tarvolin\\Brannoch]\nNotNotifyUpdate=-1\nNotShowLaunch=-1\n' \
  >"$XDG_CONFIG_HOME/Tarvolin/registry.ini"

# Rows per second between the log's "Start Convert" and "End Convert" lines.
rate() {
  python3 - "$1" "$2" <<'PY'
import datetime, sys
stamps = {}
for line in open(sys.argv[1], encoding="utf-8"):
    for word in ("Start Convert", "End Convert"):
        if line.rstrip().endswith("] " + word):
            stamps[word] = datetime.datetime.strptime(line[1:24], "%Y-%m-%d %H:%M:%S:%f")
seconds = (stamps["End Convert"] - stamps["Start Convert"]).total_seconds()
print(round(int(sys.argv[2]) / seconds))
PY
}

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
  cmd_rate=$(rate "$work/cmd.log" "$rows")
  cmd_rss=$(( $(cat "$work/rss") / 1024 ))
  rm -f "$work/bench.csv" "$work/run.log"

  cat >"$work/script.txt" <<UI
wait "Logon - Brannoch"
pick "Logon - Brannoch" rgProtocol Standard
set "Logon - Brannoch" edtServer $BRANNOCH_TEST_DSN
set "Logon - Brannoch" edtUsername db2inst1
set "Logon - Brannoch" edtPassword secret
click "Logon - Brannoch" btnConnect
gone "Logon - Brannoch"
answer OK $session
menu "Brannoch -- *" File/Open Session/Export Query To File Session
wait "Summary"
click "Summary" btnNext
wait "Convert"
click "Convert" btnClose
gone "Convert"
quit
UI
  /usr/bin/time -f "%M" -o "$work/rss" "$uitool" --timeout 900 run "$work/script.txt" >"$work/events"
  lines=$(wc -l <"$work/bench.csv")
  [ "$lines" -eq $((rows + 1)) ] || { echo "the wizard wrote $lines lines" >&2; exit 1; }
  wiz_rate=$(rate "$work/run.log" "$rows")
  wiz_rss=$(( $(cat "$work/rss") / 1024 ))
  rm -f "$work/bench.csv" "$work/run.log"
  printf '%8s rows: command line %7s rows/s, %4s MB;  wizard %7s rows/s (%s%%), %4s MB\n' \
    "$rows" "$cmd_rate" "$cmd_rss" "$wiz_rate" \
    "$(python3 -c "print(round(100 * $wiz_rate / $cmd_rate))")" "$wiz_rss"
done
