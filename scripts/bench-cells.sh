#!/usr/bin/env bash
# Speed and memory of the cell store against libxlsxwriter, in one run: the peer program
# (scripts/bench/cells_peer.c, built here against Debian's libxlsxwriter-dev) writes the
# benchmark rows in constant_memory mode and in its default mode, then `sstool cells bench`
# (release build) stores and walks the same rows. Wall time of each whole process, data
# generation included; peak RSS from /usr/bin/time.
#   bench-cells.sh [ROWS]     (default 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
source ./scripts/bench-common.sh
rows=${1:-1000000}
sstool=$PWD/build/release/bin/sstool
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cc -O2 -o "$out/cells_peer" scripts/bench/cells_peer.c -lxlsxwriter -lnettle

bench_measure_in "$out" "$rows" 28

measure "peer constant_memory" "$out/cells_peer" "$out/constant.xlsx" "$rows" constant
measure "peer default" "$out/cells_peer" "$out/default.xlsx" "$rows" default
measure "brannoch cell store" "$sstool" cells bench --rows "$rows"
read -r _ _ _ store_bytes <"$out/stdout"
python3 - "$rows" "$store_bytes" "${seconds[peer constant_memory]}" "${seconds[brannoch cell store]}" \
  "${rss[peer default]}" "${rss[brannoch cell store]}" <<'PY'
import sys
rows, store, peer_s, ours_s, peer_rss, ours_rss = (float(v) for v in sys.argv[1:])
cells = (rows + 1) * 10
print(f"store bytes {store:,.0f} = {store / cells:.2f} bytes per cell (goal <= 8)")
print(f"speed vs peer constant_memory: {peer_s / ours_s:.1f}x (goal >= 6)")
print(f"peak RSS vs peer default: {ours_rss / peer_rss:.3f} (goal <= 0.25)")
PY
