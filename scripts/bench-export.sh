#!/usr/bin/env bash
# Speed and memory of command-line exports against the loop a user writes against ODBC: ROWS
# rows of bench.rows1m_note (10 mixed columns and an unbounded text column) exported to CSV, TSV,
# JSON, XML, HTML and an SQL script through session files with the release build, and read by
# scripts/bench/plain_fetch.c (every column as SQL_C_CHAR text, 256 rows a block set before the
# statement runs, a process of its own). Both run at the driver's defaults (psqlODBC's prefetch
# of 100 rows) and at Fetch=1000. Rounds are interleaved (each round runs everything once), and
# each export's share of the plain loop is taken within its round, by wall time and by CPU time
# (user and system of the process), then the medians over the rounds are printed beside the
# goals: text exports at least 0.9 of the plain loop, the SQL script at least 0.8. The machine
# may be shared: CPU-time shares move least with what else runs. A machine check goes with the
# figures: each round also runs the plain loop at the defaults beside one busy process. On a
# machine whose processors slow each other (virtual processors sharing cores) that loop is
# slower too, and so is an export, whose fetching and converting threads run at once.
#   bench-export.sh [ROWS [ROUNDS]]   (ROWS at most 1000000, the default; ROUNDS 3 unless given)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
rounds=${2:-3}
brannoch=$PWD/build/release/app/brannoch
[ -x "$brannoch" ] || ./scripts/build.sh release

source ./scripts/bench-common.sh
eval "$(./scripts/services/postgres.sh start)"
export PGPASSWORD=secret
bench_rows1m_note_table
query="select * from bench.rows1m_note where id <= $rows"

out=$(mktemp -d)
trap 'kill "${busy:-}" 2>/dev/null || true; rm -rf "$out"' EXIT
plain=$(bench_plain_fetch "$out")
bench_odbc_settings "$out"
settings=(default 1000)
kinds=(Csv Tsv Json Xml Html Sql)

for kind in "${kinds[@]}"; do
  cat >"$out/$kind.ulq" <<INI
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
done

for round in $(seq "$rounds"); do
  for setting in "${settings[@]}"; do
    export ODBCINI=$out/odbc-$setting.ini
    timed "$out/plain-$setting" "$plain" "DSN=$BRANNOCH_TEST_DSN;UID=db2inst1;PWD=secret;" "$query"
    if [ "$setting" = default ]; then
      (while :; do :; done) &
      busy=$!
      timed "$out/plain-busy" "$plain" "DSN=$BRANNOCH_TEST_DSN;UID=db2inst1;PWD=secret;" "$query"
      kill "$busy"
      wait "$busy" 2>/dev/null || true
      busy=
    fi
    for kind in "${kinds[@]}"; do
      timed "$out/$kind-$setting" "$brannoch" session="$out/$kind.ulq" logfile="$out/bench.log" \
        db2_server="$BRANNOCH_TEST_DSN" db2_username=db2inst1 db2_password=secret
      rm -f "$out/bench.$kind"
    done
  done
  echo "round $round of $rounds done" >&2
done

/usr/bin/python3 - "$out" "$rows" "$rounds" "${kinds[@]}" <<'PY'
import statistics, sys
out, rows, rounds, kinds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
def runs(name):
    return [tuple(float(v) for v in line.split()) for line in open(f"{out}/{name}")]
print(f"{rows} rows of bench.rows1m_note, medians of {rounds} interleaved rounds")
for setting in ("default", "1000"):
    plain = runs(f"plain-{setting}")
    label = "driver defaults (Fetch=100)" if setting == "default" else "Fetch=1000"
    print(f"\n{label}:")
    wall = statistics.median(r[0] for r in plain)
    cpu = statistics.median(r[1] for r in plain)
    print(f"  {'plain loop':10} {rows / wall:>10,.0f} rows/s  wall {wall:6.2f} s  cpu {cpu:6.2f} s"
          f"  peak {max(r[2] for r in plain) / 1024:6.1f} MB")
    for kind in kinds:
        ours = runs(f"{kind}-{setting}")
        wall = statistics.median(r[0] for r in ours)
        cpu = statistics.median(r[1] for r in ours)
        # Shares taken round by round against the plain loop of the same round.
        by_wall = statistics.median(p[0] / o[0] for p, o in zip(plain, ours))
        by_cpu = statistics.median(p[1] / o[1] for p, o in zip(plain, ours))
        goal = 0.8 if kind == "Sql" else 0.9
        verdict = "met" if by_wall >= goal else "NOT met"
        print(f"  {kind:10} {rows / wall:>10,.0f} rows/s  wall {wall:6.2f} s  cpu {cpu:6.2f} s"
              f"  peak {max(r[2] for r in ours) / 1024:6.1f} MB  share of the plain loop: wall"
              f" {by_wall:.2f}, cpu {by_cpu:.2f} (goal >= {goal} by wall: {verdict})")
    if setting == "default":
        busy = runs("plain-busy")
        by_wall = statistics.median(p[0] / b[0] for p, b in zip(plain, busy))
        by_cpu = statistics.median(p[1] / b[1] for p, b in zip(plain, busy))
        print(f"  machine check: the plain loop beside one busy process, wall"
              f" {statistics.median(r[0] for r in busy):.2f} s, cpu"
              f" {statistics.median(r[1] for r in busy):.2f} s: the loop alone takes {by_wall:.2f}"
              f" of that by wall, {by_cpu:.2f} by cpu (1.00 where processors do not slow each"
              f" other)")
PY
