#!/usr/bin/env bash
# Checks that every program, Python module and file in scripts/peers.txt is there, and that
# scripts/install-deps.sh installs its package. Prints one line per one that is not:
#   missing: NAME (Debian package P)
#   not installed by scripts/install-deps.sh: P (for NAME)
# and exits 1 then; prints nothing and exits 0 when all is there. It needs bash and coreutils
# only, so that it runs before anything is installed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
peers=$root/scripts/peers.txt
python=/usr/bin/python3

mapfile -t installed < <("$root/scripts/install-deps.sh" --list)
status=0
modules=()
module_packages=()
while read -r kind name package rest; do
  case "$kind" in ''|'#'*) continue ;; esac
  if [ -n "$rest" ] || [ -z "$package" ]; then
    echo "scripts/peers.txt: a line needs a kind, a name and a package: $kind $name" >&2
    status=1
    continue
  fi
  listed=0
  for known in "${installed[@]}"; do [ "$known" = "$package" ] && listed=1 && break; done
  if [ "$listed" -eq 0 ]; then
    echo "not installed by scripts/install-deps.sh: $package (for $name)"
    status=1
  fi
  case "$kind" in
    program) command -v "$name" >/dev/null 2>&1 || { echo "missing: $name (Debian package $package)"; status=1; } ;;
    file) [ -e "$name" ] || { echo "missing: $name (Debian package $package)"; status=1; } ;;
    module) modules+=("$name"); module_packages+=("$package") ;;
    *) echo "scripts/peers.txt: unknown kind \"$kind\" of $name" >&2; status=1 ;;
  esac
done <"$peers"

# The modules in one interpreter start; without the interpreter its own line says why.
if [ ${#modules[@]} -gt 0 ] && [ -x "$python" ]; then
  mapfile -t absent < <("$python" -c '
import importlib.util, sys
for name in sys.argv[1:]:
    if importlib.util.find_spec(name) is None:
        print(name)' "${modules[@]}")
  for name in "${absent[@]}"; do
    for i in "${!modules[@]}"; do
      [ "${modules[$i]}" = "$name" ] && echo "missing: $name (Debian package ${module_packages[$i]})"
    done
    status=1
  done
fi
exit "$status"
