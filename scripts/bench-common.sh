# What the benchmark scripts share; sourced after they `cd` to the repository. The database
# functions want the postgres service started (its variables and PGPASSWORD in the environment).

# The ten mixed columns every benchmark table is made of, over generate_series(1, ROWS).
bench_mixed_select() {
  cat <<SQL
select n::bigint as id, (n % 1000)::integer as qty, (n * 1.25)::numeric(14,2) as price,
  ('name ' || n)::varchar(30) as name, md5(n::text)::varchar(40) as hash,
  (date '2020-01-01' + (n % 1000)) as day,
  (timestamp '2020-01-01 00:00:00' + n * interval '1 second') as stamp,
  (n / 7.0)::double precision as ratio, ('C' || (n % 10))::varchar(3) as code,
  (n % 100)::smallint as small
from generate_series(1, $1) as n;
SQL
}

bench_psql() {
  psql -X -q -h 127.0.0.1 -p "$BRANNOCH_TEST_PGPORT" -U db2inst1 -d sample -v ON_ERROR_STOP=1 "$@"
}

# bench.rows1m, the 1,000,000-row table of the export, Excel and window benchmarks; made once.
bench_rows1m_table() {
  {
    echo "create schema if not exists bench;"
    echo "create unlogged table if not exists bench.rows1m as"
    bench_mixed_select 1000000
  } | bench_psql
}

# bench.rows1m_note, bench.rows1m with an unbounded text column more ("note", 7 to 52
# characters): the table of the database export benchmarks, whose rows are wide as a driver
# describes them although their values are short. Made once.
bench_rows1m_note_table() {
  bench_rows1m_table
  bench_psql <<SQL
create unlogged table if not exists bench.rows1m_note as
select r.*, ('note ' || r.id || ' ' || repeat(chr(97 + (r.id % 26)::integer), (r.id % 40)::integer))::text
  as note
from bench.rows1m as r;
SQL
}

# The plain ODBC loop of the database export benchmarks (scripts/bench/plain_fetch.c), built
# into FOLDER: prints its path.
bench_plain_fetch() {
  cc -O2 -o "$1/plain_fetch" scripts/bench/plain_fetch.c -lodbc
  echo "$1/plain_fetch"
}

# The plain ODBC INSERT loop of the database writer benchmarks (scripts/bench/plain_insert.c),
# built into FOLDER: prints its path.
bench_plain_insert() {
  cc -O2 -o "$1/plain_insert" scripts/bench/plain_insert.c -lodbc
  echo "$1/plain_insert"
}

# Two odbc.ini files in FOLDER for the test DSN: odbc-default.ini with the driver's own prefetch
# (psqlODBC's 100 rows; the test DSN's Fetch left out), odbc-1000.ini with Fetch=1000.
# UseDeclareFetch stays in both: without it the driver reads a whole result before its first row.
bench_odbc_settings() {
  grep -v '^Fetch=' "$ODBCINI" >"$1/odbc-default.ini"
  { grep -v '^Fetch=' "$ODBCINI"; echo "Fetch=1000"; } >"$1/odbc-1000.ini"
}

# timed FILE COMMAND...: runs COMMAND (standard output to /dev/null) and appends "wall cpu kb" to
# FILE: seconds of wall time, seconds of CPU time (user and system) and the peak RSS.
timed() {
  local file=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$file.one" "$@" >/dev/null
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$file.one" >>"$file"
}

# A home of its own below WORK for runs with windows: registry store, application data and the
# update check stay out of the user's; offscreen windows.
bench_window_home() {
  export HOME=$1/home XDG_CONFIG_HOME=$1/home/config XDG_DATA_HOME=$1/home/data
  export XDG_RUNTIME_DIR=$1/home QT_QPA_PLATFORM=offscreen BRANNOCH_SERVICE_URL=http://127.0.0.1:9/
  mkdir -p "$XDG_CONFIG_HOME/Tarvolin"
  printf '[Software\\Tarvolin\\Brannoch]\nNotNotifyUpdate=-1\nNotShowLaunch=-1\n' \
    >"$XDG_CONFIG_HOME/Tarvolin/registry.ini"
}

# Rows per second between a log's "Start Convert" and "End Convert" lines: LOG ROWS.
bench_log_rate() {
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

# measure NAME COMMAND...: runs COMMAND once, its standard output into OUT/stdout, and prints
# NAME, the rows per second, the seconds and the peak RSS (from /usr/bin/time); the seconds and
# the KB stay in seconds[NAME] and rss[NAME] for the ratios. `bench_measure_in OUT ROWS WIDTH`
# says first where its files go, how many rows one run handles and how wide NAME is printed.
declare -gA seconds rss
bench_measure_in() {
  bench_measure_out=$1 bench_measure_rows=$2 bench_measure_width=$3
}
measure() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$bench_measure_out/rss" "$@" >"$bench_measure_out/stdout"
  end=$(date +%s.%N)
  seconds[$name]=$(python3 -c "print(float('$end') - float('$start'))")
  rss[$name]=$(cat "$bench_measure_out/rss")
  python3 -c "import sys; s=float(sys.argv[2]); print(f'{sys.argv[1]:<{int(sys.argv[4])}} {int(sys.argv[5]) / s:>12,.0f} rows/s {s:7.2f} s  peak RSS {int(sys.argv[3]) / 1024:8.1f} MB')" \
    "$name" "${seconds[$name]}" "${rss[$name]}" "$bench_measure_width" "$bench_measure_rows"
}

# The uitool lines that log on to the test database in the window the program opens with.
bench_logon() {
  cat <<UI
wait "Logon - Brannoch"
pick "Logon - Brannoch" rgProtocol Standard
set "Logon - Brannoch" edtServer $BRANNOCH_TEST_DSN
set "Logon - Brannoch" edtUsername db2inst1
set "Logon - Brannoch" edtPassword secret
click "Logon - Brannoch" btnConnect
gone "Logon - Brannoch"
UI
}

# bench_session_script SESSION ITEM: the uitool script that logs on, opens SESSION with the
# File/Open Session/ITEM menu item, runs it from the summary page and quits once the run page
# is closed.
bench_session_script() {
  cat <<UI
$(bench_logon)
answer OK $1
menu "Brannoch -- *" File/Open Session/$2
wait "Summary"
click "Summary" btnNext
wait "Convert"
click "Convert" btnClose
gone "Convert"
quit
UI
}

# Interleaved rounds. `bench_rounds_in OUT` says where the files go; then each round calls
# `bench_round NAME COMMAND...` for every contender in turn, which runs COMMAND once (its
# standard output into OUT/stdout) and adds its wall seconds, its CPU seconds (user + system,
# children included) and its peak RSS (KB) from /usr/bin/time to walls[NAME], cpus[NAME] and
# rsss[NAME]. CPU time moves little when other work loads the machine; wall time moves a lot.
declare -gA walls cpus rsss
bench_rounds_in() {
  bench_rounds_out=$1
  walls=() cpus=() rsss=()
}
bench_round() {
  local name=$1 start end kb user sys
  shift
  start=$(date +%s.%N)
  /usr/bin/time -f "%M %U %S" -o "$bench_rounds_out/time" "$@" >"$bench_rounds_out/stdout"
  end=$(date +%s.%N)
  read -r kb user sys <"$bench_rounds_out/time"
  walls[$name]+=" $(python3 -c "print($end - $start)")"
  cpus[$name]+=" $(python3 -c "print($user + $sys)")"
  rsss[$name]+=" $kb"
}

# bench_summary ROWS NAME...: per NAME the medians of its rounds (rows per second by wall time;
# none with ROWS 0).
bench_summary() {
  local rows=$1 name
  shift
  for name in "$@"; do
    python3 - "$name" "$rows" "${walls[$name]}" "${cpus[$name]}" "${rsss[$name]}" <<'PY'
import statistics, sys
name, rows = sys.argv[1], int(sys.argv[2])
wall, cpu, rss = (statistics.median(float(v) for v in arg.split()) for arg in sys.argv[3:6])
rate = f"{rows / wall:>11,.0f} rows/s  " if rows else ""
print(f"  {name:<36} {rate}wall {wall:7.2f} s  CPU {cpu:7.2f} s  peak RSS {rss / 1024:7.1f} MB")
PY
  done
}

# bench_ratio PEER OURS GOAL: the peer's time over ours in each round, the median of those
# ratios by wall time and by CPU time, and the goal they are held to (a text). Beside each median
# go the lowest and highest round and the ratio of the two medians that bench_summary prints: on
# a loaded machine one contender's rounds can differ by a third, and then the median of the
# per-round ratios and the ratio of the medians part ways. A note says so when the rounds spread
# more than 15 %: no single figure is to be trusted then (more rounds, or a quieter machine).
bench_ratio() {
  python3 - "$1" "$2" "$3" "${walls[$1]}" "${walls[$2]}" "${cpus[$1]}" "${cpus[$2]}" <<'PY'
import statistics, sys
peer, ours, goal = sys.argv[1:4]
peer_wall, ours_wall, peer_cpu, ours_cpu = ([float(v) for v in arg.split()] for arg in sys.argv[4:8])
def share(peer_times, ours_times, what):
    ratios = [p / o for p, o in zip(peer_times, ours_times)]
    of_medians = statistics.median(peer_times) / statistics.median(ours_times)
    text = (f"{statistics.median(ratios):.2f}x by {what} (rounds {min(ratios):.2f} to "
            f"{max(ratios):.2f}, medians' ratio {of_medians:.2f})")
    return text, max(ratios) > 1.15 * min(ratios)
wall, wall_wide = share(peer_wall, ours_wall, "wall time")
cpu, cpu_wide = share(peer_cpu, ours_cpu, "CPU time")
print(f"  {ours} vs {peer}: {wall}, {cpu} ({goal})")
if wall_wide or cpu_wide:
    print("    the rounds differ by more than 15 %: run more rounds or on a quieter machine")
PY
}

# bench_xls_rows DIR ROWS: the rows of tools/common/BenchRows.h under their header, as DIR/rows.csv
# (for sstool) and as DIR/rows.py (bench_rows(ROWS) yields the header, then the rows), and
# DIR/xlwt_write.py ROWS OUT DIR, which writes them with python3-xlwt cell by cell
# (Worksheet.write, its rows flushed every 1,000) in sheets of 65,536 rows, as the exporter splits
# them.
bench_xls_rows() {
  cat >"$1/rows.py" <<'PY'
import hashlib


def bench_rows(rows):
    yield "id amount category name date qty ratio group hash flag".split()
    for i in range(1, rows + 1):
        yield (i, ((i * 7919) % 100000) / 100, f"item-{(i * 37) % 1000:03d}", f"name-{i}",
               36526 + i % 9000, (i * 13) % 1000, i / 7.0, f"grp-{(i * 7) % 100:02d}",
               hashlib.md5(str(i).encode()).hexdigest(), i % 10)
PY
  cat >"$1/xlwt_write.py" <<'PY'
import sys
import xlwt
sys.path.insert(0, sys.argv[3])
from rows import bench_rows
SHEET_ROWS = 65536
book = xlwt.Workbook(encoding="utf-8")
rows = bench_rows(int(sys.argv[1]))
header = next(rows)
sheet, sheets, r = None, 0, SHEET_ROWS
for values in rows:
    if r == SHEET_ROWS:
        sheets += 1
        sheet = book.add_sheet("Data" if sheets == 1 else f"Data_{sheets}")
        for c, name in enumerate(header):
            sheet.write(0, c, name)
        r = 1
    for c, value in enumerate(values):
        sheet.write(r, c, value)
    r += 1
    if r % 1000 == 0:
        sheet.flush_row_data()
book.save(sys.argv[2])
PY
  /usr/bin/python3 - "$1" "$2" <<'PY'
import csv, sys
sys.path.insert(0, sys.argv[1])
from rows import bench_rows
with open(sys.argv[1] + "/rows.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows(bench_rows(int(sys.argv[2])))
PY
}
