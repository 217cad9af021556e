#!/usr/bin/env bash
# The test database: a throwaway PostgreSQL 15 cluster that stands in for a DB2 server, reached
# through psqlODBC under a private odbc.ini (DSN "SAMPLE").
#   postgres.sh start   starts the cluster (or reuses a running one), loads tests/fixtures/ and
#                       prints the environment lines the tests need (eval them)
#   postgres.sh stop    stops the cluster when this script started it
#   postgres.sh env     prints the environment lines only
#   postgres.sh halt    stops the running cluster, keeping its data (a server gone midway)
#   postgres.sh resume  starts the halted cluster again on the same data and port
# BRANNOCH_TEST_PGPORT and BRANNOCH_SERVICE_DIR let several checkouts test side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

port=${BRANNOCH_TEST_PGPORT:-55432}
base=${BRANNOCH_SERVICE_DIR:-/tmp/brannoch-services}/postgres
data=$base/data
run=$base/run          # socket folder; the server listens on 127.0.0.1 and here only
odbc=$base/odbc
bin=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)

# PostgreSQL refuses to run as root: the cluster belongs to the user postgres then.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

print_env() {
  echo "export ODBCINI='$odbc/odbc.ini'"
  echo "export ODBCSYSINI='$odbc'"
  echo "export BRANNOCH_TEST_DSN=SAMPLE"
  echo "export BRANNOCH_TEST_PGHOST=127.0.0.1"
  echo "export BRANNOCH_TEST_PGPORT=$port"
  # UseDeclareFetch=1 as in the DSN: TCPIP logons read large results in bounded memory too.
  echo "export BRANNOCH_ODBC_TCPIP='DRIVER={PostgreSQL Unicode};SERVER=%HOST%;PORT=%PORT%;DATABASE=%DATABASE%;UID=%UID%;PWD=%PWD%;UseDeclareFetch=1;Fetch=1000;'"
}

write_odbc_files() {
  mkdir -p "$odbc"
  # CommLog=0: the system's driver entry writes a communication log per connection into /tmp.
  cat >"$odbc/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Description=PostgreSQL ODBC driver (Unicode version)
Driver=psqlodbcw.so
Debug=0
CommLog=0
EOF
  # UseDeclareFetch=1: without it psqlODBC reads the whole result into memory before the first row.
  cat >"$odbc/odbc.ini" <<EOF
[SAMPLE]
Driver=PostgreSQL Unicode
Servername=127.0.0.1
Port=$port
Database=sample
UseDeclareFetch=1
Fetch=1000
EOF
  chmod 0644 "$odbc"/*.ini
}

running() { [ -d "$data" ] && as_owner "$bin/pg_ctl" -D "$data" status >/dev/null 2>&1; }

superuser_sql() { as_owner "$bin/psql" -X -q -h "$run" -p "$port" -U postgres -v ON_ERROR_STOP=1 "$@"; }

load_fixtures() {
  for fixture in "$root"/tests/fixtures/*.sql; do
    PGOPTIONS="-c client_min_messages=warning" PGPASSWORD=secret "$bin/psql" -X -q -h 127.0.0.1 -p "$port" -U db2inst1 -d sample \
      -v ON_ERROR_STOP=1 -f "$fixture" >/dev/null
  done
}

start() {
  [ -n "$bin" ] || { echo "postgres.sh: PostgreSQL 15 is not installed" >&2; exit 1; }
  write_odbc_files
  local started=0
  if ! running; then
    rm -rf "$data" "$run"
    mkdir -p "$base" "$run"
    # postgres must reach the cluster through every parent folder.
    chmod 0755 "$base" "$(dirname "$base")"
    mkdir -p "$data"
    chmod 0700 "$data"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$run" "$data"
    as_owner "$bin/initdb" -D "$data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
      -E UTF8 --locale=C.UTF-8 >/dev/null
    as_owner "$bin/pg_ctl" -D "$data" -l "$run/server.log" -w \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $run -c fsync=off" start >/dev/null
    started=1
    superuser_sql <<'EOF'
CREATE ROLE db2inst1 LOGIN PASSWORD 'secret';
CREATE ROLE db2v6 LOGIN PASSWORD 'secret';
CREATE ROLE db2bare LOGIN PASSWORD 'secret';
CREATE ROLE db2limited LOGIN PASSWORD 'secret';
CREATE DATABASE sample OWNER db2inst1;
EOF
  fi
  # A role whose tests change its own password (a logon that can no longer reconnect); made
  # here too for clusters started before it existed.
  superuser_sql -c "DO \$\$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'db2gone') THEN CREATE ROLE db2gone LOGIN PASSWORD 'secret'; END IF; END \$\$;"
  # A role whose schema catalog fails part way through its rows (made here for the same reason).
  superuser_sql -c "DO \$\$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'db2partial') THEN CREATE ROLE db2partial LOGIN PASSWORD 'secret'; END IF; END \$\$;"
  load_fixtures
  print_env
  [ "$started" -eq 1 ] && echo "export BRANNOCH_PG_STARTED=1"
  return 0
}

stop() {
  # A cluster that another run started (and still uses) is left alone.
  [ "${BRANNOCH_PG_STARTED:-0}" = 1 ] || return 0
  running && as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null
  return 0
}

# For tests of a server that goes away and comes back: on a cluster of their own (their own
# BRANNOCH_TEST_PGPORT and BRANNOCH_SERVICE_DIR), never on the one other tests share.
halt() {
  running && as_owner "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null
  return 0
}

resume() {
  [ -f "$data/PG_VERSION" ] || { echo "postgres.sh: no cluster in $data to resume" >&2; exit 1; }
  running || as_owner "$bin/pg_ctl" -D "$data" -l "$run/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $run -c fsync=off" start >/dev/null
  return 0
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) print_env ;;
  halt) halt ;;
  resume) resume ;;
  *) echo "usage: postgres.sh start|stop|env|halt|resume" >&2; exit 2 ;;
esac
