#!/usr/bin/env bash
# Speed and memory of the chart data classes against Python's ElementTree, in one run: a c:val
# whose number cache holds POINTS points (1,000,000 by default, about 40 MB) is read and written
# back by `sstool fragment xpgParseChart:CT_NumDataSource` (release build) and, as the peer, parsed
# and written by ElementTree. Wall time and peak RSS of each whole process from /usr/bin/time -v;
# the goals are at least twice ElementTree's speed and a lower peak.
#   bench-chart-cache.sh [POINTS]
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-1000000}
sstool=$PWD/build/release/bin/sstool
[ -x "$sstool" ] || BRANNOCH_JOBS=${BRANNOCH_JOBS:-2} ./scripts/build.sh release sstool >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 - "$points" "$out/val.xml" <<'PY'
import random
import sys
points, path = int(sys.argv[1]), sys.argv[2]
random.seed(7)
with open(path, "w", encoding="utf-8") as out:
    out.write('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<c:val xmlns:c='
              '"http://schemas.openxmlformats.org/drawingml/2006/chart"><c:numRef>'
              '<c:f>Sheet1!$B$2:$B$%d</c:f><c:numCache><c:formatCode>General</c:formatCode>'
              '<c:ptCount val="%d"/>' % (points + 1, points))
    for i in range(points):
        out.write('<c:pt idx="%d"><c:v>%.6f</c:v></c:pt>' % (i, random.uniform(-1e4, 1e4)))
    out.write('</c:numCache></c:numRef></c:val>')
PY
cat >"$out/peer.py" <<'PY'
import sys
import xml.etree.ElementTree as ET
ET.register_namespace("c", "http://schemas.openxmlformats.org/drawingml/2006/chart")
ET.parse(sys.argv[1]).write(sys.argv[2], xml_declaration=True, encoding="UTF-8")
PY

# measure NAME COMMAND...: wall seconds and peak RSS (KB) from /usr/bin/time -v.
declare -A seconds rss
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$out/time" "$@" >/dev/null
  seconds[$name]=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$out/time")
  rss[$name]=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/time")
  printf '%-34s %7.2f s  peak RSS %8.1f MB\n' "$name" "${seconds[$name]}" \
    "$(awk "BEGIN {print ${rss[$name]} / 1024}")"
}

size=$(stat -c %s "$out/val.xml")
printf 'c:val with %d points, %.1f MB\n' "$points" "$(awk "BEGIN {print $size / 1048576}")"
measure "ElementTree parse + write" /usr/bin/python3 "$out/peer.py" "$out/val.xml" "$out/peer.xml"
measure "sstool fragment CT_NumDataSource" "$sstool" fragment xpgParseChart:CT_NumDataSource \
  "$out/val.xml" "$out/ours.xml"
/usr/bin/python3 - "$out/val.xml" "$out/ours.xml" <<'PY'
import sys
import xml.etree.ElementTree as ET
C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
given = ET.parse(sys.argv[1]).getroot().iter(C + "pt")
written = ET.parse(sys.argv[2]).getroot().iter(C + "pt")
for a, b in zip(given, written, strict=True):
    assert a.get("idx") == b.get("idx") and a.find(C + "v").text == b.find(C + "v").text
print("points written back unchanged")
PY
awk "BEGIN {printf \"speed vs ElementTree: %.2fx (goal >= 2)\\npeak RSS vs ElementTree: %.2f (goal < 1)\\n\",
  ${seconds[ElementTree parse + write]} / ${seconds[sstool fragment CT_NumDataSource]},
  ${rss[sstool fragment CT_NumDataSource]} / ${rss[ElementTree parse + write]}}"
