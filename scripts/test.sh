#!/usr/bin/env bash
# Installs what the project needs, checks that every program, module and file the build and the
# tests call is there (scripts/peers.txt), builds the sanitizer configuration, starts the
# services the tests use and runs every test.
#   test.sh               all of it
#   test.sh --check-only  only the check: one line "missing: NAME (Debian package P)" for each
#                         one that is not there, exit status 1 then
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--check-only" ]; then
  exec ./scripts/check-peers.sh
fi
./scripts/install-deps.sh
# A list that lacks a package stops here, before the build, instead of failing tests mid-run.
if ! ./scripts/check-peers.sh; then
  echo "test.sh: install the packages above (and list them in scripts/install-deps.sh)" >&2
  exit 1
fi
./scripts/build.sh asan

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
services=(scripts/services/*.sh)
stop_services() {
  for service in "${services[@]}"; do [ -e "$service" ] && "$service" stop || true; done
}
trap stop_services EXIT
for service in "${services[@]}"; do
  [ -e "$service" ] || continue
  # Each service script starts its server and prints the environment the tests need.
  eval "$("$service" start)"
done

ctest --test-dir build/asan --output-on-failure -j "${BRANNOCH_JOBS:-$(nproc)}"
